#include "kzaprfile.h"

#include "kzapr.h"
#include "kzaprfilepoolscope.h"
#include "kzfatalhook.h"
#include "kzlogcapture.h"
#include "kztempdir.h"
#include "kzvolatileaprpool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
    class KZAPRFileTest : public testing::Test
    {
    protected:
        void SetUp() override { kz_init_apr(); }
        void TearDown() override
        {
            KZAPRFile::setOutOfDiskSpaceCallback(nullptr);
            kz_cleanup_apr();
        }

        std::string make(const std::string& name, const std::string& contents)
        {
            const std::string path = dir.file(name);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
            return path;
        }

        static std::string contentsOf(const std::string& path)
        {
            std::ifstream in(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }

        kztest::KZTempDir dir;
    };

    const std::string kDigits = "0123456789";

    // The text after " : " of each captured line.
    std::vector<std::string> messages(const kztest::KZLogCapture& capture)
    {
        std::vector<std::string> texts;
        for (const std::string& line : capture.lines())
            texts.push_back(line.substr(line.find(" : ") + 3));
        return texts;
    }

    // A pool is destroyed when it is given back for the 1025th time with no
    // other user, so after 1024 uses whether it is gone tells whether the
    // next user gave it back.
    void primeForRelease(KZVolatileAPRPool& pool)
    {
        for (int i = 0; i < 1024; ++i)
        {
            pool.getVolatileAPRPool();
            pool.clearVolatileAPRPool();
        }
    }
}

TEST_F(KZAPRFileTest, OpenWithASizeStartsAtTheBeginning)
{
    const std::string path = make("hundred", std::string(100, 'x'));
    KZAPRFile file;
    S32 size = -1;
    EXPECT_EQ(APR_SUCCESS, file.open(path, APR_FOPEN_READ, nullptr, &size));
    EXPECT_EQ(100, size);
    EXPECT_EQ(0, file.seek(APR_CUR, 0));
    EXPECT_EQ(APR_SUCCESS, file.close());
    EXPECT_EQ(APR_SUCCESS, file.close());

    KZAPRFile missing;
    size = -1;
    EXPECT_TRUE(APR_STATUS_IS_ENOENT(missing.open(dir.file("missing"), APR_FOPEN_READ, nullptr, &size)));
    EXPECT_EQ(0, size);
}

// Every open is paired with exactly one release of its pool.
TEST_F(KZAPRFileTest, EveryOpenGivesItsPoolBack)
{
    const std::string path = make("file", "abc");
    struct Case
    {
        const char* shows;
        std::function<void(KZVolatileAPRPool&)> use;
    };
    const std::vector<Case> cases = {
        {"failed open", [&](KZVolatileAPRPool& pool) { KZAPRFile().open(dir.file("missing"), APR_FOPEN_READ, &pool); }},
        {"open and close", [&](KZVolatileAPRPool& pool) { KZAPRFile file; file.open(path, APR_FOPEN_READ, &pool); file.close(); }},
        {"open and destruction", [&](KZVolatileAPRPool& pool) { KZAPRFile file(path, APR_FOPEN_READ, &pool); }},
        {"readEx", [&](KZVolatileAPRPool& pool) { char c; KZAPRFile::readEx(path, &c, 0, 1, &pool); }},
        {"readEx of a missing file", [&](KZVolatileAPRPool& pool) { char c; KZAPRFile::readEx(dir.file("missing"), &c, 0, 1, &pool); }},
        {"writeEx", [&](KZVolatileAPRPool& pool) { KZAPRFile::writeEx(path, "d", -1, 1, &pool); }},
        {"isExist", [&](KZVolatileAPRPool& pool) { KZAPRFile::isExist(path, &pool); }},
        {"size", [&](KZVolatileAPRPool& pool) { KZAPRFile::size(path, &pool); }},
    };
    kztest::KZLogCapture quiet;
    for (const Case& c : cases)
    {
        KZVolatileAPRPool pool;
        primeForRelease(pool);
        c.use(pool);
        EXPECT_EQ(nullptr, pool.KZAPRPool::getAPRPool()) << c.shows;
    }
}

TEST_F(KZAPRFileTest, SeekAnswersTheNewPosition)
{
    KZAPRFile file(make("hundred", std::string(100, 'x')), APR_FOPEN_READ);
    struct Case
    {
        apr_seek_where_t where;
        S32 offset;
        S32 position;
    };
    const Case cases[] = {
        {APR_SET, 10, 10}, {APR_CUR, 5, 15}, {APR_END, 0, 100}, {APR_SET, -5, 100}, {APR_CUR, -1, 100}, {APR_SET, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.position, file.seek(c.where, c.offset)) << c.where << " " << c.offset;
    EXPECT_EQ(-1, KZAPRFile::seek(nullptr, APR_SET, 0));
}

TEST_F(KZAPRFileTest, ReadsAndWritesThroughAnOpenFile)
{
    const std::string path = dir.file("new");
    KZAPRFile file(path, APR_FOPEN_READ | APR_FOPEN_WRITE | APR_FOPEN_CREATE);
    EXPECT_EQ(5, file.write("hello", 5));
    EXPECT_EQ(0, file.seek(APR_SET, 0));
    char text[8] = {};
    EXPECT_EQ(5, file.read(text, sizeof(text)));
    EXPECT_STREQ("hello", text);

    kztest::KZLogCapture capture;
    EXPECT_EQ(0, file.read(text, sizeof(text)));
    file.close();
    EXPECT_EQ(0, file.read(text, sizeof(text)));
    EXPECT_EQ(0, file.write("x", 1));
    const std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find(" WARNING #APR# "));
    EXPECT_NE(std::string::npos, lines[0].find(" End of file found"));
    // The two about a closed file carry no tag.
    for (size_t i : {1, 2}) EXPECT_NE(std::string::npos, lines[i].find(" WARNING # ")) << lines[i];
    const std::vector<std::string> texts = messages(capture);
    EXPECT_EQ("apr mFile is removed by somebody else. Can not read.", texts[1]);
    EXPECT_EQ("apr mFile is removed by somebody else. Can not write.", texts[2]);
    EXPECT_EQ("hello", contentsOf(path));
}

TEST_F(KZAPRFileTest, ReadExReadsFromTheOffsetWhatIsThere)
{
    const std::string path = make("digits", kDigits);
    struct Case
    {
        const char* shows;
        S32 offset;
        S32 count;
        std::string expected;
    };
    const Case cases[] = {
        {"from the start", 0, 4, "0123"},
        {"a negative offset reads from the start", -3, 2, "01"},
        {"from the middle", 6, 3, "678"},
        {"past the end reads what is there", 7, 20, "789"},
        {"the whole file", 0, 10, kDigits},
    };
    kztest::KZLogCapture capture;
    for (const Case& c : cases)
    {
        std::string buffer(static_cast<size_t>(c.count), '\0');
        const S32 got = KZAPRFile::readEx(path, buffer.data(), c.offset, c.count);
        EXPECT_EQ(c.expected, buffer.substr(0, static_cast<size_t>(got))) << c.shows;
    }
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(KZAPRFileTest, ReadExAtTheEndOrOfAMissingFileReadsNothingAndWarns)
{
    const std::string path = make("digits", kDigits);
    const std::string missing = dir.file("missing");
    char buffer[4];
    kztest::KZLogCapture capture;
    EXPECT_EQ(0, KZAPRFile::readEx(path, buffer, 10, 4));
    EXPECT_EQ(0, KZAPRFile::readEx(path, buffer, 50, 4));
    EXPECT_EQ(0, KZAPRFile::readEx(missing, buffer, 0, 4));
    const std::vector<std::string> texts = messages(capture);
    ASSERT_EQ(6u, texts.size());
    for (int i : {0, 2}) EXPECT_EQ(" Attempting to read filename: " + path, texts[i]);
    for (int i : {1, 3}) EXPECT_TRUE(texts[i].ends_with(" End of file found")) << texts[i];
    EXPECT_TRUE(texts[4].ends_with(" No such file or directory")) << texts[4];
    EXPECT_EQ(" Attempting to open filename: " + missing, texts[5]);
}

TEST_F(KZAPRFileTest, WriteExWritesAtTheOffsetOrAppends)
{
    struct Case
    {
        const char* shows;
        const char* before; // null: no file
        S32 offset;
        std::string data;
        std::string after;
    };
    const Case cases[] = {
        {"offset 0 overwrites the start and keeps the rest", "0123456789", 0, "ab", "ab23456789"},
        {"an offset in the middle", "0123456789", 4, "xyz", "0123xyz789"},
        {"across the end", "0123", 2, "abcd", "01abcd"},
        {"-1 appends", "0123", -1, "ab", "0123ab"},
        {"-1 creates a missing file", nullptr, -1, "ab", "ab"},
        {"0 creates a missing file", nullptr, 0, "ab", "ab"},
    };
    kztest::KZLogCapture capture;
    int index = 0;
    for (const Case& c : cases)
    {
        const std::string path = dir.file("file" + std::to_string(index++));
        if (c.before) make(path.substr(dir.path().size() + 1), c.before);
        EXPECT_EQ(static_cast<S32>(c.data.size()), KZAPRFile::writeEx(path, c.data.data(), c.offset, static_cast<S32>(c.data.size())))
            << c.shows;
        EXPECT_EQ(c.after, contentsOf(path)) << c.shows;
    }
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(KZAPRFileTest, FullDiskIsReported)
{
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    static int notices = 0;
    notices = 0;
    KZAPRFile::setOutOfDiskSpaceCallback([] { ++notices; });
    kztest::KZLogCapture capture;
    EXPECT_EQ(0, KZAPRFile::writeEx("/dev/full", "data", 0, 4));
    EXPECT_EQ(1, notices);
    const std::vector<std::string> texts = messages(capture);
    ASSERT_EQ(2u, texts.size());
    EXPECT_EQ("Attempting to write filename: /dev/full", texts[0]);
    EXPECT_TRUE(texts[1].ends_with(" No space left on device")) << texts[1];
}

TEST_F(KZAPRFileTest, ExistenceSizeAndRemoval)
{
    const std::string path = make("digits", kDigits);
    const std::string missing = dir.file("missing");
    kztest::KZLogCapture capture;
    EXPECT_TRUE(KZAPRFile::isExist(path));
    EXPECT_TRUE(KZAPRFile::isExist(path, nullptr, APR_FOPEN_READ | APR_FOPEN_BINARY));
    EXPECT_EQ(10, KZAPRFile::size(path));
    EXPECT_FALSE(KZAPRFile::isExist(missing));
    EXPECT_EQ(0, KZAPRFile::size(missing));
    EXPECT_TRUE(capture.lines().empty());

    EXPECT_TRUE(KZAPRFile::remove(path));
    EXPECT_FALSE(KZAPRFile::isExist(path));
    EXPECT_FALSE(KZAPRFile::remove(missing));
    const std::vector<std::string> texts = messages(capture);
    ASSERT_EQ(2u, texts.size());
    EXPECT_TRUE(texts[0].starts_with("APR: kzcommon/kzaprfile.cpp:")) << texts[0];
    EXPECT_TRUE(texts[0].ends_with(" No such file or directory")) << texts[0];
    EXPECT_EQ(" Attempting to remove filename: " + missing, texts[1]);
}

// Positions are 32-bit: a larger file is refused rather than misreported.
TEST_F(KZAPRFileTest, FileBeyondTheThirtyTwoBitRangeIsRefused)
{
    const std::string path = make("huge", "");
    // Sparse: it takes no room.
    if (::truncate(path.c_str(), 0x80000000LL + 10) != 0) GTEST_SKIP() << "no large files here";
    kztest::KZLogCapture capture;
    KZAPRFile file;
    S32 size = -1;
    EXPECT_EQ(APR_FROM_OS_ERROR(EFBIG), file.open(path, APR_FOPEN_READ, nullptr, &size));
    EXPECT_EQ(0, size);
    EXPECT_EQ(0, KZAPRFile::size(path));
    EXPECT_EQ(APR_SUCCESS, file.open(path, APR_FOPEN_READ));
    EXPECT_EQ(-1, file.seek(APR_END, 0));
    EXPECT_EQ(2u, capture.count(" File too large"));
}

TEST_F(KZAPRFileTest, FileKeptInTheRootPool)
{
    KZAPRFile file;
    EXPECT_EQ(APR_SUCCESS, file.open(make("kept", "abc"), APR_FOPEN_READ, true));
    char text[4] = {};
    EXPECT_EQ(3, file.read(text, 3));
    EXPECT_STREQ("abc", text);
    EXPECT_EQ(APR_SUCCESS, file.close());
    EXPECT_TRUE(APR_STATUS_IS_ENOENT(file.open(dir.file("missing"), APR_FOPEN_READ, true)));
}

// Threads share the shared file pool; each sees its own file whole.
TEST_F(KZAPRFileTest, SharedPoolServesSeveralThreads)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                const std::string path = dir.file("thread" + std::to_string(t));
                const std::string data(64, static_cast<char>('a' + t));
                for (int round = 0; round < kRounds; ++round)
                {
                    KZAPRFile::writeEx(path, data.data(), 0, 64);
                    std::string back(64, '\0');
                    if (KZAPRFile::readEx(path, back.data(), 0, 64) != 64 || back != data ||
                        KZAPRFile::size(path) != 64)
                        ++mismatches[t];
                }
            });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(std::vector<int>(kThreads, 0), mismatches);
}

TEST(KZAPRFileDeathTest, MisuseIsFatal)
{
    struct Case
    {
        const char* assertion;
        std::function<void(const std::string&)> misuse;
    };
    const std::vector<Case> cases = {
        {"ASSERT (!mFile)",
         [](const std::string& path)
         {
             KZAPRFile file(path, APR_FOPEN_READ);
             file.open(path, APR_FOPEN_READ);
         }},
        {"ASSERT (use_global_pool)", [](const std::string& path) { KZAPRFile().open(path, APR_FOPEN_READ, false); }},
        {"KZAPRFilePoolScope is not supposed to be initialized twice",
         [](const std::string&)
         {
             KZAPRFilePoolScope scope;
             scope.getVolatileAPRPool();
             scope.getVolatileAPRPool();
         }},
    };
    kztest::KZTempDir dir;
    const std::string path = dir.file("file");
    std::ofstream(path) << "x";
    for (const Case& c : cases)
    {
        EXPECT_DEATH(
            {
                kztest::installFatalHook();
                kz_init_apr();
                c.misuse(path);
            },
            kztest::exactFatalPattern(c.assertion));
    }
}
