#include "kzfilesystem.h"

#include "kzlogcapture.h"
#include "kztestcache.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace
{
    namespace fs = std::filesystem;

    class KZFileSystemTest : public testing::Test
    {
    protected:
        void SetUp() override { kztest::freshTestCache(); }

        static std::string pathOf(const KZUUID& id) { return KZDiskCache::metaDataToFilepath(id, kType); }

        static void put(const KZUUID& id, const std::string& contents)
        {
            std::ofstream(pathOf(id), std::ios::binary | std::ios::trunc) << contents;
        }

        static std::string contentsOf(const KZUUID& id)
        {
            std::ifstream in(pathOf(id), std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }

        static bool write(KZFileSystem& file, const std::string& text)
        {
            return file.write(reinterpret_cast<const U8*>(text.data()), static_cast<S32>(text.size()));
        }

        static time_t modified(const KZUUID& id)
        {
            struct stat status;
            ::stat(pathOf(id).c_str(), &status);
            return status.st_mtime;
        }

        static void setModified(const KZUUID& id, time_t when)
        {
            const struct timespec times[2] = {{when, 0}, {when, 0}};
            ::utimensat(AT_FDCWD, pathOf(id).c_str(), times, 0);
        }

        static constexpr KZAssetType::EType kType = KZAssetType::AT_NOTECARD;
        const KZUUID id{"11111111-2222-3333-4444-555555555555"};
        const KZUUID other{"66666666-7777-8888-9999-000000000000"};
    };
}

TEST_F(KZFileSystemTest, AnEmptyFileCountsAsAbsent)
{
    put(id, "");
    EXPECT_FALSE(KZFileSystem::getExists(id, kType));
    EXPECT_EQ(KZFileSystem::getFileSize(id, kType), 0);
    KZFileSystem file(id, kType);
    EXPECT_TRUE(file.eof());

    put(id, "abc");
    EXPECT_TRUE(KZFileSystem::getExists(id, kType));
    EXPECT_EQ(KZFileSystem::getFileSize(id, kType), 3);
    EXPECT_EQ(file.getSize(), 3);
}

TEST_F(KZFileSystemTest, WritesByMode)
{
    struct Case
    {
        const char* shows;
        S32 mode;
        const char* before; // null: no file
        S32 seekTo;
        std::string first, second, after;
        S32 position;
    };
    const std::vector<Case> cases = {
        {"write replaces the whole file each time", KZFileSystem::WRITE, "old contents", 0, "abc", "de", "de", 5},
        {"read-write changes the file at the position", KZFileSystem::READ_WRITE, "abcdef", 2, "XY", "Z", "abXYZf",
         5},
        {"read-write makes a missing file from the buffer", KZFileSystem::READ_WRITE, nullptr, 0, "xy", "z", "xyz",
         3},
        {"append writes at the end", KZFileSystem::APPEND, "abc", 0, "de", "f", "abcdef", 6},
        {"append makes a missing file", KZFileSystem::APPEND, nullptr, 0, "de", "f", "def", 3},
    };
    for (const Case& c : cases)
    {
        fs::remove(pathOf(id));
        if (c.before) put(id, c.before);
        KZFileSystem file(id, kType, c.mode);
        if (c.seekTo)
        {
            ASSERT_TRUE(file.seek(c.seekTo, 0)) << c.shows;
        }
        EXPECT_TRUE(write(file, c.first)) << c.shows;
        EXPECT_TRUE(write(file, c.second)) << c.shows;
        EXPECT_EQ(contentsOf(id), c.after) << c.shows;
        EXPECT_EQ(file.tell(), c.position) << c.shows;
    }
}

TEST_F(KZFileSystemTest, ReadWriteOnAFileThatWentAwayStartsAtZero)
{
    put(id, "abcdef");
    KZFileSystem file(id, kType, KZFileSystem::READ_WRITE);
    ASSERT_TRUE(file.seek(4, 0));
    fs::remove(pathOf(id));
    EXPECT_TRUE(write(file, "xy"));
    EXPECT_EQ(contentsOf(id), "xy");
    EXPECT_EQ(file.tell(), 6);
}

TEST_F(KZFileSystemTest, WritesReplaceTheFileWhole)
{
    put(id, "old");
    std::ifstream reader(pathOf(id), std::ios::binary);
    KZFileSystem file(id, kType, KZFileSystem::APPEND);
    ASSERT_TRUE(write(file, "+new"));
    // A reader that opened the file before keeps the old file, whole.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()), "old");
    EXPECT_EQ(contentsOf(id), "old+new");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(KZDiskCache::getCacheDir()))
        ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file is left behind";
}

TEST_F(KZFileSystemTest, Reads)
{
    put(id, "abcde");
    KZFileSystem file(id, kType);
    U8 buffer[8] = {};
    EXPECT_TRUE(file.read(buffer, 3));
    EXPECT_EQ(file.getLastBytesRead(), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "abc");
    EXPECT_TRUE(file.read(buffer, 8)) << "a short read is a read";
    EXPECT_EQ(file.getLastBytesRead(), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "de");
    EXPECT_TRUE(file.eof());
    EXPECT_FALSE(file.read(buffer, 8));
    EXPECT_EQ(file.getLastBytesRead(), 0);

    fs::remove(pathOf(id));
    ASSERT_TRUE(file.seek(0, 0));
    EXPECT_FALSE(file.read(buffer, 1)) << "a missing file";
    EXPECT_EQ(file.getLastBytesRead(), 0);
    EXPECT_EQ(file.getSize(), 0);
}

TEST_F(KZFileSystemTest, Seeks)
{
    put(id, "abcde");
    KZFileSystem file(id, kType);
    kztest::KZLogCapture capture;
    struct Case
    {
        S32 offset, origin;
        bool inside;
        S32 position;
    };
    const std::vector<Case> cases = {
        {5, 0, true, 5},   // to the end
        {0, -1, true, 5},  // by nothing at the end
        {1, -1, false, 5}, // past the end: clamped
        {-2, -1, true, 3}, // back from the position
        {-4, -1, false, 0},
        {2, 1, true, 3}, // from an absolute base
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(file.seek(c.offset, c.origin), c.inside) << c.offset << " from " << c.origin;
        EXPECT_EQ(file.tell(), c.position) << c.offset << " from " << c.origin;
    }
    EXPECT_EQ(capture.count("Attempt to seek past end of file"), 1u);
    EXPECT_EQ(capture.count("Attempt to seek past beginning of file"), 1u);
}

TEST_F(KZFileSystemTest, ReadingMarksOldFilesAsUsed)
{
    const time_t now = std::time(nullptr);
    struct Case
    {
        const char* shows;
        time_t age;
        S32 mode;
        bool touched;
    };
    const std::vector<Case> cases = {
        {"two hours old", 7200, KZFileSystem::READ, true},
        {"59 minutes old", 59 * 60, KZFileSystem::READ, false},
        {"not opened for reading", 7200, KZFileSystem::WRITE, false},
    };
    for (const Case& c : cases)
    {
        put(id, "x");
        setModified(id, now - c.age);
        KZFileSystem file(id, kType, c.mode);
        if (c.touched)
            EXPECT_GE(modified(id), now) << c.shows;
        else
            EXPECT_EQ(modified(id), now - c.age) << c.shows;
    }
}

TEST_F(KZFileSystemTest, RenameAndRemoveReportWhatHappened)
{
    put(id, "abc");
    KZFileSystem file(id, kType);
    EXPECT_TRUE(file.rename(other, kType));
    EXPECT_FALSE(fs::exists(pathOf(id)));
    EXPECT_EQ(contentsOf(other), "abc");
    EXPECT_EQ(file.getSize(), 3) << "the handle names the new asset";
    EXPECT_TRUE(file.rename(other, KZAssetType::AT_TEXTURE)) << "the type is not in the name";

    {
        kztest::KZLogCapture capture;
        EXPECT_FALSE(KZFileSystem::renameFile(id, kType, other, kType));
        EXPECT_TRUE(capture.contains("Failed to rename " + id.asString() + " to " + other.asString() +
                                     " reason: No such file or directory"));
    }

    EXPECT_TRUE(file.remove());
    EXPECT_FALSE(fs::exists(pathOf(other)));
    EXPECT_FALSE(file.remove()) << "nothing left to remove";
    kztest::KZLogCapture capture;
    EXPECT_FALSE(KZFileSystem::removeFile(other, kType, ENOENT));
    EXPECT_FALSE(capture.contains("Couldn't remove")) << "the accepted error is quiet";
}
