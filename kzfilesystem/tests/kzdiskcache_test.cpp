#include "kzdiskcache.h"

#include "kzdir.h"
#include "kzdirlinux.h"
#include "kzlogcapture.h"
#include "kzpurgediskcachethread.h"
#include "kztestcache.h"
#include "kztestlayout.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    namespace fs = std::filesystem;

    // A file of the size, last modified at the time (seconds since the epoch).
    std::string makeFile(const std::string& path, size_t size, time_t modified = 1700000000)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        const struct timespec times[2] = {{modified, 0}, {modified, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        return path;
    }

    std::string cacheFile(int n)
    {
        KZUUID id;
        id.mData[15] = static_cast<U8>(n);
        return KZDiskCache::metaDataToFilepath(id, KZAssetType::AT_TEXTURE);
    }

    std::set<std::string> remaining(const std::vector<std::string>& paths)
    {
        std::set<std::string> left;
        for (const std::string& path : paths)
        {
            if (fs::exists(fs::symlink_status(path))) left.insert(path);
        }
        return left;
    }
}

TEST(KZDiskCacheTest, FileNamesFollowThePattern)
{
    kztest::freshTestCache();
    const KZUUID id("0123abcd-4567-89ef-0123-456789abcdef");
    const std::string expected = KZDiskCache::getCacheDir() + "/zv_cache_0123abcd-4567-89ef-0123-456789abcdef_0.asset";
    EXPECT_EQ(KZDiskCache::metaDataToFilepath(id, KZAssetType::AT_TEXTURE), expected);
    EXPECT_EQ(KZDiskCache::metaDataToFilepath(id, KZAssetType::AT_MESH), expected) << "the type is not in the name";

    struct Case
    {
        std::string name;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"zv_cache_0123abcd-4567-89ef-0123-456789abcdef_0.asset", true},
        {"zv_cache_0123ABCD-4567-89ef-0123-456789abcdef_0.asset", false},
        {"my_zv_cache_0123abcd-4567-89ef-0123-456789abcdef_0.asset", false},
        {"zv_cache_0123abcd-4567-89ef-0123-456789abcdef_0.asset.tmp-Ab12Cd", false},
        {"zv_cache_0123abcd-4567-89ef-0123-456789abcdefX0.asset", false},
        {"zv_cache_0123abcd-4567-89ef-0123-456789abcdeg_0.asset", false},
        {"zv_cache_not-a-uuid_0.asset", false},
        {"notes_zv_cache.txt", false},
        {"zv_cache", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KZDiskCache::isCacheFileName(c.name), c.matches) << c.name;
}

TEST(KZDiskCacheTest, PurgeKeepsTheNewestFilesWithinTheLimit)
{
    struct File
    {
        int id;
        size_t size;
        time_t modified;
    };
    struct Case
    {
        const char* shows;
        std::vector<File> files;
        std::set<int> kept;
    };
    // The limit is kTestCacheLimit (1000 bytes).
    const std::vector<Case> cases = {
        {"exactly the limit loses nothing", {{1, 400, 300}, {2, 600, 200}}, {1, 2}},
        {"one byte more loses the oldest", {{1, 401, 300}, {2, 600, 200}}, {1}},
        {"everything from the first file over the limit goes",
         {{1, 600, 400}, {2, 500, 300}, {3, 100, 200}},
         {1}},
        {"the order is by time, not by name", {{3, 600, 400}, {2, 500, 300}, {1, 100, 200}}, {3}},
        {"an empty cache", {}, {}},
    };
    for (const Case& c : cases)
    {
        KZDiskCache& cache = kztest::freshTestCache();
        std::vector<std::string> paths;
        std::set<std::string> expected;
        for (const File& file : c.files)
        {
            paths.push_back(makeFile(cacheFile(file.id), file.size, file.modified));
            if (c.kept.count(file.id)) expected.insert(paths.back());
        }
        cache.purge();
        EXPECT_EQ(remaining(paths), expected) << c.shows;
    }
}

TEST(KZDiskCacheTest, PurgeAndClearTouchOnlyCacheFiles)
{
    KZDiskCache& cache = kztest::freshTestCache();
    const std::string dir = KZDiskCache::getCacheDir();
    kztest::KZTempDir outside;
    const std::string userFile = makeFile(outside.file("zv_cache_0123abcd-4567-89ef-0123-456789abcdef_0.asset"), 5000);
    const std::vector<std::string> others = {
        makeFile(dir + "/notes_zv_cache.txt", 5000, 1),
        makeFile(dir + "/zv_cache_folder/" + fs::path(cacheFile(7)).filename().string(), 5000, 1),
        makeFile(cacheFile(8) + ".tmp-Ab12Cd", 5000, 1),
        userFile,
    };
    const std::string link = cacheFile(9);
    ASSERT_EQ(::symlink(userFile.c_str(), link.c_str()), 0);
    const std::string old = makeFile(cacheFile(1), 2000, 1);

    EXPECT_EQ(KZDiskCache::dirFileSize(dir), 2000u);
    cache.purge();
    EXPECT_FALSE(fs::exists(old));
    EXPECT_EQ(remaining(others).size(), others.size());

    makeFile(cacheFile(2), 10);
    cache.clearCache();
    EXPECT_FALSE(fs::exists(cacheFile(2)));
    EXPECT_EQ(remaining(others).size(), others.size());
    EXPECT_TRUE(fs::is_symlink(link)) << "a link is not a cache file";
}

TEST(KZDiskCacheTest, DebugListing)
{
    KZDiskCache& cache = kztest::freshTestCache();
    const std::string newer = makeFile(cacheFile(1), 700, 2000);
    const std::string older = makeFile(cacheFile(2), 400, 1000);
    kztest::KZLogCapture capture;
    cache.purge();
    EXPECT_TRUE(capture.contains("Total dir size before purge is 1100"));
    EXPECT_TRUE(capture.contains("Purging cache to a maximum of 1000 bytes"));
    EXPECT_TRUE(capture.contains("KEEP:  2000  700  " + newer + " (1100/1000)"));
    EXPECT_TRUE(capture.contains("DELETE:  1000  400  " + older + " (1100/1000)"));
    EXPECT_TRUE(capture.contains("Total dir size after purge is 700"));
    EXPECT_TRUE(capture.contains(" ms to execute for 2 files"));
}

TEST(KZDiskCacheTest, NoPurgeOnceTheApplicationStops)
{
    KZDiskCache& cache = kztest::freshTestCache();
    const std::string file = makeFile(cacheFile(1), 5000);
    kztest::postAppStatus("quitting");
    EXPECT_FALSE(cache.isAppRunning());
    kztest::KZLogCapture capture;
    cache.purge();
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(capture.contains("Purging cache"));

    kztest::postAppStatus("running");
    EXPECT_TRUE(cache.isAppRunning());
}

TEST(KZDiskCacheTest, PurgeThreadEndsWhenTheApplicationStops)
{
    KZDiskCache& cache = kztest::freshTestCache();
    KZPurgeDiskCacheThread thread(cache);
    thread.start();
    kztest::postAppStatus("quitting");
    // Ends at once: the thread waits on the status, not for the minute.
    thread.join();
    EXPECT_TRUE(cache.waitForStop(std::chrono::steady_clock::duration::zero()));
}

TEST(KZDiskCacheTest, WaitingForStopTimesOutWhileRunning)
{
    KZDiskCache& cache = kztest::freshTestCache();
    EXPECT_FALSE(cache.waitForStop(std::chrono::steady_clock::duration::zero()));
}

TEST(KZDiskCacheTest, CacheInfo)
{
    KZDiskCache& cache = kztest::freshTestCache();
    makeFile(cacheFile(1), 125);
    makeFile(KZDiskCache::getCacheDir() + "/other", 500);
    EXPECT_EQ(cache.getCacheInfo(), "Max size 0.0 MB (12.5% used)");
}

TEST(KZDiskCacheTest, OldLayoutFilesAreRemovedByName)
{
    KZDiskCache& cache = kztest::freshTestCache();
    kztest::KZTestLayout layout;
    // A top cache folder whose own path holds a marker.
    layout.env.set("XDG_CACHE_HOME", layout.root("db2.x"));
    KZDirLinux dir(layout.executable());
    KZDir* const saved = gDirUtilp;
    gDirUtilp = &dir;
    const std::string top = layout.root("db2.x/kzviewer");
    const std::vector<std::string> old = {makeFile(top + "/1234.inv.kzsd.gz", 1), makeFile(top + "/data.db2.x.1", 1)};
    const std::vector<std::string> kept = {makeFile(top + "/keep.txt", 1), makeFile(top + "/sub/x.inv.kzsd", 1)};
    cache.removeOldVFSFiles();
    gDirUtilp = saved;
    EXPECT_TRUE(remaining(old).empty());
    EXPECT_EQ(remaining(kept).size(), kept.size());
}
