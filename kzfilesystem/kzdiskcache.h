// The asset disk cache: one plain file per asset in one folder, kept under a
// size limit by deleting the files used longest ago (cached asset files
// refresh their modification time when read, so it serves as the time of
// last use).
//
//   KZDiskCache::initParamSingleton(cacheDir, maxBytes, debugInfo);
//   KZDiskCache::getInstance()->startPurgeThread();   // a purge every minute
//
// Only files named exactly like a cache file (CACHE_FILE_PREFIX, "_", a UUID,
// "_0.asset") directly inside the folder are counted, purged or cleared;
// anything else there is left alone.
//
// The application's run status comes from the "KZApp" pump: a map whose
// "status" is not "running" stops purges in progress and ends the purge
// thread.
//
// Threads: purge, clearCache, dirFileSize and the status may be used from any
// thread; the singleton is built, and the purge thread started, on the main
// thread.
#pragma once

#include "kzassettype.h"
#include "kzerror.h"
#include "kzsingleton.h"
#include "kzstdtypes.h"
#include "kzuuid.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class KZPurgeDiskCacheThread;

class KZDiskCache : public KZParamSingleton<KZDiskCache>
{
    KZSINGLETON(KZDiskCache, const std::string& cacheDir, U64 maxSizeBytes, bool enableCacheDebugInfo);
    KZ_LOG_CLASS(KZDiskCache);

public:
    // Earlier runs left files under this name; later runs must find them.
    static constexpr std::string_view CACHE_FILE_PREFIX = "zv_cache";
    static constexpr std::string_view CACHE_FILE_SUFFIX = "_0.asset";
    // The name of the listener on the "KZApp" pump.
    static constexpr const char* STATUS_LISTENER = "KZDiskCache";

    ~KZDiskCache() override;

    // The cache file of an asset; the type takes no part in the name.
    static std::string metaDataToFilepath(const KZUUID& id, KZAssetType::EType type);
    // True for a file name (no folder) of the cache's pattern.
    static bool isCacheFileName(std::string_view filename);
    // The bytes of the cache files directly inside the folder; 0 for a path
    // that is not a folder.
    static U64 dirFileSize(const std::string& dir);
    static const std::string& getCacheDir() { return sCacheDir; }

    // Deletes the oldest cache files until the rest fit the limit.
    void purge();
    // "Max size <MB> MB (<percent>% used)", one decimal each.
    std::string getCacheInfo() const;
    // Deletes every cache file.
    void clearCache();
    // Deletes the files of the old cache layout in the top cache folder.
    void removeOldVFSFiles();

    // Starts the purge thread; nothing when it runs already.
    void startPurgeThread();

    bool isAppRunning() const;
    // Waits until the application stops running (or the cache is being
    // deleted), at most for the timeout; answers whether it has stopped.
    bool waitForStop(std::chrono::steady_clock::duration timeout) const;

private:
    void initSingleton() override;
    // Ends the purge thread and stops listening for the status.
    void cleanupSingleton() override;
    void setAppRunning(bool running);

    // Set by the constructor; the static functions need no instance.
    static std::string sCacheDir;
    const U64 mMaxSizeBytes;
    const bool mEnableCacheDebugInfo;

    mutable std::mutex mStatusMutex; // guards mAppRunning and mShuttingDown
    mutable std::condition_variable mStatusChanged;
    bool mAppRunning = true;
    bool mShuttingDown = false;

    std::unique_ptr<KZPurgeDiskCacheThread> mPurgeThread; // main thread only
};
