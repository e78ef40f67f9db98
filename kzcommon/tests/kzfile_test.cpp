#include "kzfile.h"

#include "kzlogcapture.h"
#include "kztempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    void writeFile(const std::string& path, const std::string& contents)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << contents;
    }

    std::string readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::vector<std::string> namesIn(const std::string& dir)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    bool endsWith(const std::string& text, const std::string& tail)
    {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    }

    const std::string kNoEntry = "(errno 2): No such file or directory";
}

TEST(KZFile, FopenOpensAndFailsQuietly)
{
    kztest::KZTempDir dir;
    kztest::KZLogCapture capture;
    EXPECT_EQ(nullptr, KZFile::fopen(dir.file("missing"), "rb"));
    EXPECT_TRUE(capture.lines().empty());

    std::FILE* file = KZFile::fopen(dir.file("new"), "wb");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(3u, std::fwrite("abc", 1, 3, file));
    EXPECT_EQ(0, KZFile::close(file));
    file = KZFile::fopen(dir.file("new"), "rb");
    ASSERT_NE(nullptr, file);
    char text[4] = {};
    EXPECT_EQ(3u, std::fread(text, 1, 3, file));
    KZFile::close(file);
    EXPECT_STREQ("abc", text);
    EXPECT_EQ(0, KZFile::close(nullptr));
}

// Each call's result and its one warning line (the text after " : "), or no
// line at all when the failure is the accepted one.
TEST(KZFile, FailedCallsWarnInOneFormatExceptForTheAcceptedErrno)
{
    kztest::KZTempDir dir;
    const std::string file = dir.file("file");
    const std::string sub = dir.file("sub");
    const std::string full = dir.file("full");
    const std::string missing = dir.file("missing");
    const std::string orphan = dir.file("missing/child");
    writeFile(file, "x");
    ASSERT_EQ(0, ::mkdir(sub.c_str(), 0700));
    ASSERT_EQ(0, ::mkdir(full.c_str(), 0700));
    writeFile(full + "/inside", "y");
    struct stat status;

    struct Case
    {
        const char* shows;
        std::function<int()> call;
        int result;
        std::string warning; // empty: nothing logged
    };
    const std::vector<Case> cases = {
        {"mkdir of an existing directory", [&] { return KZFile::mkdir(sub); }, 0, ""},
        {"mkdir of an existing file", [&] { return KZFile::mkdir(file); }, 0, ""},
        {"mkdir under a missing parent", [&] { return KZFile::mkdir(orphan); }, -1,
         "Couldn't mkdir '" + orphan + "' " + kNoEntry},
        {"remove of a missing file, ENOENT accepted", [&] { return KZFile::remove(missing, ENOENT); }, -1, ""},
        {"remove of a missing file, nothing accepted", [&] { return KZFile::remove(missing); }, -1,
         "Couldn't remove '" + missing + "' " + kNoEntry},
        {"rmdir of a missing directory, ENOENT accepted", [&] { return KZFile::rmdir(missing, ENOENT); }, -1, ""},
        {"rmdir of a full directory warns despite ENOENT accepted", [&] { return KZFile::rmdir(full, ENOENT); },
         -1, "Couldn't rmdir '" + full + "' (errno 39): Directory not empty"},
        {"rename of a missing file", [&] { return KZFile::rename(missing, dir.file("new")); }, -1,
         "Couldn't rename to '" + dir.file("new") + "' from '" + missing + "' " + kNoEntry},
        {"rename of a missing file, ENOENT accepted",
         [&] { return KZFile::rename(missing, dir.file("new"), ENOENT); }, -1, ""},
        {"stat of a missing file", [&] { return KZFile::stat(missing, &status); }, -1,
         "Couldn't stat '" + missing + "' " + kNoEntry},
        {"stat of a missing file, ENOENT accepted", [&] { return KZFile::stat(missing, &status, ENOENT); }, -1,
         ""},
        {"stat of a file", [&] { return KZFile::stat(file, &status); }, 0, ""},
        {"isdir of a missing path", [&] { return int(KZFile::isdir(missing)); }, 0, ""},
        {"isdir of a file", [&] { return int(KZFile::isdir(file)); }, 0, ""},
        {"isdir of a directory", [&] { return int(KZFile::isdir(sub)); }, 1, ""},
        {"isfile of a missing path", [&] { return int(KZFile::isfile(missing)); }, 0, ""},
        {"isfile of a directory", [&] { return int(KZFile::isfile(sub)); }, 0, ""},
        {"isfile of a file", [&] { return int(KZFile::isfile(file)); }, 1, ""},
        {"isdir below a file warns: not a missing path",
         [&] { return int(KZFile::isdir(file + "/below")); }, 0,
         "Couldn't getattr '" + file + "/below' (errno 20): Not a directory"},
    };
    for (const Case& c : cases)
    {
        kztest::KZLogCapture capture;
        EXPECT_EQ(c.result, c.call()) << c.shows;
        const std::vector<std::string> lines = capture.lines();
        if (c.warning.empty())
        {
            EXPECT_TRUE(lines.empty()) << c.shows;
            continue;
        }
        ASSERT_EQ(1u, lines.size()) << c.shows;
        EXPECT_NE(std::string::npos, lines[0].find(" WARNING #KZFile# ")) << lines[0];
        EXPECT_TRUE(endsWith(lines[0], " : " + c.warning)) << c.shows << "\n" << lines[0];
    }
}

TEST(KZFile, SuccessfulCallsChangeTheFileSystem)
{
    kztest::KZTempDir dir;
    kztest::KZLogCapture capture;
    const std::string sub = dir.file("sub");
    EXPECT_EQ(0, KZFile::mkdir(sub));
    EXPECT_TRUE(KZFile::isdir(sub));
    writeFile(sub + "/a", "text");
    EXPECT_EQ(0, KZFile::rename(sub + "/a", sub + "/b"));
    EXPECT_EQ("text", readFile(sub + "/b"));
    EXPECT_EQ(0, KZFile::remove(sub + "/b"));
    EXPECT_EQ(0, KZFile::rmdir(sub));
    EXPECT_FALSE(KZFile::isdir(sub));
    EXPECT_TRUE(capture.lines().empty());
}

TEST(KZFile, GetContentsReadsEverythingOrNothing)
{
    kztest::KZTempDir dir;
    std::string binary(50000, '\0');
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7);
    writeFile(dir.file("binary"), binary);
    writeFile(dir.file("empty"), "");

    kztest::KZLogCapture capture;
    EXPECT_EQ(binary, KZFile::getContents(dir.file("binary")));
    EXPECT_EQ("", KZFile::getContents(dir.file("empty")));
    EXPECT_EQ("", KZFile::getContents(dir.file("missing")));
    EXPECT_TRUE(capture.lines().empty());
    // Opens, but reading fails.
    EXPECT_EQ("", KZFile::getContents(dir.path()));
    EXPECT_EQ(1u, capture.count("Couldn't read '" + dir.path() + "' (errno 21): Is a directory"));
}

TEST(KZFile, GetContentsRefusesAFileAboveTheCap)
{
    kztest::KZTempDir dir;
    const std::string huge = dir.file("huge");
    writeFile(huge, "");
    // Sparse: nothing of it is written, and nothing of it is read.
    ASSERT_EQ(0, ::truncate(huge.c_str(), KZFile::MAX_CONTENTS_SIZE + 1));
    kztest::KZLogCapture capture;
    EXPECT_EQ("", KZFile::getContents(huge));
    EXPECT_EQ(1u, capture.count("Couldn't read '" + huge + "': larger than 268435456 bytes"));
}

TEST(KZFile, CopyCopiesAndReplacesWithoutLeavingATemporary)
{
    kztest::KZTempDir dir;
    std::string contents(40000, 'a'); // more than two copy blocks
    for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>('a' + i % 26);
    writeFile(dir.file("from"), contents);
    writeFile(dir.file("to"), "old contents, longer than nothing");
    ASSERT_EQ(0, ::chmod(dir.file("to").c_str(), 0600));

    kztest::KZLogCapture capture;
    EXPECT_TRUE(KZFile::copy(dir.file("from"), dir.file("to")));
    EXPECT_EQ(contents, readFile(dir.file("to")));
    struct stat status;
    ASSERT_EQ(0, ::stat(dir.file("to").c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 07777);

    EXPECT_TRUE(KZFile::copy(dir.file("to"), dir.file("fresh")));
    EXPECT_EQ(contents, readFile(dir.file("fresh")));
    EXPECT_EQ((std::vector<std::string>{"fresh", "from", "to"}), namesIn(dir.path()));
    EXPECT_TRUE(capture.lines().empty());
}

TEST(KZFile, FailedCopyLeavesTheDestinationAsItWas)
{
    kztest::KZTempDir dir;
    writeFile(dir.file("from"), "new");
    writeFile(dir.file("to"), "old");

    kztest::KZLogCapture capture;
    EXPECT_FALSE(KZFile::copy(dir.file("missing"), dir.file("created")));
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_FALSE(KZFile::copy(dir.file("from"), dir.file("missing/to")));
    // A source that opens but cannot be read is a failure, not an empty copy.
    EXPECT_FALSE(KZFile::copy(dir.path(), dir.file("to")));
    EXPECT_EQ(1u, capture.count("Couldn't read '" + dir.path() + "' (errno 21): Is a directory"));
    EXPECT_EQ("old", readFile(dir.file("to")));
    EXPECT_EQ((std::vector<std::string>{"from", "to"}), namesIn(dir.path()));
}

// tmpdir() reads the environment once per process, so each case runs in a
// fresh child process.
TEST(KZFileDeathTest, TmpdirEndsInASlash)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        const char* value; // null: unset
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "/tmp/"},
        {"/var/scratch", "/var/scratch/"},
        {"/var/scratch/", "/var/scratch/"},
        {"", "/"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EXIT(
            {
                if (c.value) ::setenv("TMPDIR", c.value, 1);
                else ::unsetenv("TMPDIR");
                const std::string first = KZFile::tmpdir();
                ::setenv("TMPDIR", "/elsewhere", 1);
                std::exit(first == c.expected && first == KZFile::tmpdir() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << (c.value ? c.value : "(unset)");
    }
}

// deleteFilesInDir and others report the error number after a failed call:
// the warning in between must not change it, even when a recorder does.
TEST(KZFile, FailedCallLeavesErrnoAsTheCallSetIt)
{
    kztest::KZTempDir dir;
    kztest::KZLogCapture capture;
    KZError::RecorderPtr clobber = KZError::addGenericRecorder(
        [](KZError::ELevel, const std::string&) { errno = EBADF; });
    errno = 0;
    EXPECT_EQ(-1, KZFile::remove(dir.file("missing")));
    EXPECT_EQ(ENOENT, errno);
    KZError::removeRecorder(clobber);
    EXPECT_EQ(1u, capture.count("Couldn't remove"));
}
