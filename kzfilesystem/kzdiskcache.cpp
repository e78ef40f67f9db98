#include "kzdiskcache.h"

#include "kzdir.h"
#include "kzeventpumps.h"
#include "kzfile.h"
#include "kzpurgediskcachethread.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <system_error>
#include <vector>

#include <sys/stat.h>

std::string KZDiskCache::sCacheDir;

namespace
{
    namespace fs = std::filesystem;

    // Old-layout leftovers carry these in their file names.
    constexpr std::string_view kOldLayoutMarkers[] = {"inv.kzsd", "db2.x"};

    // One regular file directly inside the folder, with its size and last
    // modification time (seconds since the epoch).
    struct CacheFile
    {
        S64 modified = 0;
        U64 size = 0;
        std::string path;
    };

    // lstat, so that a link named like a cache file never counts as one.
    bool statRegular(const std::string& path, struct stat& status, bool& regular)
    {
        if (::lstat(path.c_str(), &status) != 0) return false;
        regular = S_ISREG(status.st_mode);
        return true;
    }

    // Deletes the regular files directly inside the folder whose names the
    // predicate accepts; failures are logged with the path quoted.
    template <typename Predicate>
    void deleteFilesIn(const std::string& dir, Predicate accepts)
    {
        std::error_code error;
        for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
        {
            const std::string name = it->path().filename().string();
            if (!accepts(name)) continue;
            const std::string path = it->path().string();
            struct stat status;
            bool regular = false;
            if (!statRegular(path, status, regular) || !regular) continue;
            std::error_code removeError;
            if (!fs::remove(path, removeError) && removeError && removeError != std::errc::no_such_file_or_directory)
            {
                KZ_WARNS() << "Failed to delete cache file " << std::quoted(path, '"', '&') << ": "
                           << removeError.message() << KZ_ENDL;
            }
        }
    }
}

KZDiskCache::KZDiskCache(const std::string& cacheDir, U64 maxSizeBytes, bool enableCacheDebugInfo)
    : mMaxSizeBytes(maxSizeBytes), mEnableCacheDebugInfo(enableCacheDebugInfo)
{
    sCacheDir = cacheDir;
    KZFile::mkdir(sCacheDir, 0700);
}

KZDiskCache::~KZDiskCache() = default;

void KZDiskCache::initSingleton()
{
    KZEventPumps::getInstance()->obtain("KZApp").listen(
        STATUS_LISTENER,
        [this](const KZSD& event)
        {
            if (event.isMap() && event.has("status")) setAppRunning(event["status"].asString() == "running");
            return false;
        });
}

void KZDiskCache::cleanupSingleton()
{
    {
        std::lock_guard lock(mStatusMutex);
        mShuttingDown = true;
    }
    mStatusChanged.notify_all();
    mPurgeThread.reset();
    if (!KZEventPumps::wasDeleted()) KZEventPumps::getInstance()->obtain("KZApp").stopListening(STATUS_LISTENER);
}

void KZDiskCache::setAppRunning(bool running)
{
    {
        std::lock_guard lock(mStatusMutex);
        mAppRunning = running;
    }
    mStatusChanged.notify_all();
}

bool KZDiskCache::isAppRunning() const
{
    std::lock_guard lock(mStatusMutex);
    return mAppRunning && !mShuttingDown;
}

bool KZDiskCache::waitForStop(std::chrono::steady_clock::duration timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mStatusMutex);
    return mStatusChanged.wait_until(lock, deadline, [this] { return !mAppRunning || mShuttingDown; });
}

void KZDiskCache::startPurgeThread()
{
    if (mPurgeThread) return;
    mPurgeThread = std::make_unique<KZPurgeDiskCacheThread>(*this);
    mPurgeThread->start();
}

std::string KZDiskCache::metaDataToFilepath(const KZUUID& id, KZAssetType::EType)
{
    return sCacheDir + gDirUtilp->getDirDelimiter() + std::string(CACHE_FILE_PREFIX) + "_" + id.asString() +
           std::string(CACHE_FILE_SUFFIX);
}

bool KZDiskCache::isCacheFileName(std::string_view filename)
{
    const size_t prefixLength = CACHE_FILE_PREFIX.size() + 1;
    if (filename.size() != prefixLength + KZUUID::UUID_STR_LENGTH + CACHE_FILE_SUFFIX.size()) return false;
    if (filename.substr(0, CACHE_FILE_PREFIX.size()) != CACHE_FILE_PREFIX || filename[CACHE_FILE_PREFIX.size()] != '_')
        return false;
    if (filename.substr(filename.size() - CACHE_FILE_SUFFIX.size()) != CACHE_FILE_SUFFIX) return false;
    const std::string_view id = filename.substr(prefixLength, KZUUID::UUID_STR_LENGTH);
    KZUUID parsed;
    // Only the form metaDataToFilepath writes.
    return parsed.set(std::string(id), false) && parsed.asString() == id;
}

U64 KZDiskCache::dirFileSize(const std::string& dir)
{
    U64 total = 0;
    std::error_code error;
    if (!fs::is_directory(dir, error)) return 0;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
    {
        if (!isCacheFileName(it->path().filename().string())) continue;
        struct stat status;
        bool regular = false;
        if (statRegular(it->path().string(), status, regular) && regular) total += static_cast<U64>(status.st_size);
    }
    return total;
}

void KZDiskCache::purge()
{
    if (mEnableCacheDebugInfo)
    {
        KZ_INFOS() << "Total dir size before purge is " << dirFileSize(sCacheDir) << KZ_ENDL;
    }
    const auto started = std::chrono::steady_clock::now();

    std::vector<CacheFile> files;
    std::error_code error;
    if (fs::is_directory(sCacheDir, error))
    {
        for (fs::directory_iterator it(sCacheDir, error), end; !error && it != end; it.increment(error))
        {
            if (!isAppRunning()) return;
            if (!isCacheFileName(it->path().filename().string())) continue;
            CacheFile file;
            file.path = it->path().string();
            struct stat status;
            bool regular = false;
            // A file we cannot examine ends the gathering; what was gathered
            // is still purged.
            if (!statRegular(file.path, status, regular)) break;
            if (!regular) continue;
            file.modified = static_cast<S64>(status.st_mtime);
            file.size = static_cast<U64>(status.st_size);
            files.push_back(std::move(file));
        }
    }

    std::sort(files.begin(), files.end(),
              [](const CacheFile& a, const CacheFile& b) { return a.modified > b.modified; });
    KZ_INFOS() << "Purging cache to a maximum of " << mMaxSizeBytes << " bytes" << KZ_ENDL;

    std::vector<bool> deleted(files.size(), false);
    U64 total = 0;
    for (size_t index = 0; index < files.size(); ++index)
    {
        if (!isAppRunning()) return;
        total += files[index].size;
        if (total <= mMaxSizeBytes) continue;
        // Everything from the first file that crosses the limit goes, even a
        // smaller, older one that would still have fitted.
        deleted[index] = true;
        std::error_code removeError;
        if (!fs::remove(files[index].path, removeError) && removeError &&
            removeError != std::errc::no_such_file_or_directory)
        {
            KZ_WARNS() << "Failed to delete cache file " << files[index].path << ": " << removeError.message()
                       << KZ_ENDL;
        }
    }

    if (!mEnableCacheDebugInfo) return;
    for (size_t index = 0; index < files.size(); ++index)
    {
        if (!isAppRunning()) return;
        const CacheFile& file = files[index];
        KZ_INFOS() << (deleted[index] ? "DELETE:" : "KEEP:") << "  " << file.modified << "  " << file.size << "  "
                   << file.path << " (" << total << "/" << mMaxSizeBytes << ")" << KZ_ENDL;
    }
    KZ_INFOS() << "Total dir size after purge is " << dirFileSize(sCacheDir) << KZ_ENDL;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    KZ_INFOS() << "Cache purge took " << elapsed.count() << " ms to execute for " << files.size() << " files"
               << KZ_ENDL;
}

std::string KZDiskCache::getCacheInfo() const
{
    const F32 maxSize = static_cast<F32>(mMaxSizeBytes);
    const F32 used = maxSize > 0.f ? static_cast<F32>(dirFileSize(sCacheDir)) / maxSize * 100.f : 0.f;
    std::ostringstream info;
    info << std::fixed << std::setprecision(1) << "Max size " << maxSize * (1.f / 1048576.f) << " MB "
         << "(" << used << "% used)";
    return info.str();
}

void KZDiskCache::clearCache()
{
    deleteFilesIn(sCacheDir, isCacheFileName);
}

void KZDiskCache::removeOldVFSFiles()
{
    deleteFilesIn(gDirUtilp->getExpandedFilename(KZ_PATH_CACHE, std::string()),
                  [](const std::string& name)
                  {
                      return std::any_of(std::begin(kOldLayoutMarkers), std::end(kOldLayoutMarkers),
                                         [&](std::string_view marker)
                                         { return name.find(marker) != std::string::npos; });
                  });
}
