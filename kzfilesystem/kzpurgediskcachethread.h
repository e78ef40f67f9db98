// The thread that purges the asset disk cache once a minute while the
// application runs; it ends as soon as the application stops running (or the
// cache is being deleted), not at the end of the minute.
//
//   KZPurgeDiskCacheThread thread(*KZDiskCache::getInstance());
//   thread.start();
//   ...                      // "KZApp" posts a status other than "running"
//   thread.join();
//
// The cache must outlive the thread; KZDiskCache::startPurgeThread makes one
// the cache owns.
#pragma once

#include <chrono>
#include <thread>

class KZDiskCache;

class KZPurgeDiskCacheThread
{
public:
    static constexpr const char* NAME = "PurgeDiskCacheThread";
    static constexpr std::chrono::seconds PURGE_INTERVAL{60};

    explicit KZPurgeDiskCacheThread(KZDiskCache& cache);
    // Waits for the thread to end.
    ~KZPurgeDiskCacheThread();
    KZPurgeDiskCacheThread(const KZPurgeDiskCacheThread&) = delete;
    KZPurgeDiskCacheThread& operator=(const KZPurgeDiskCacheThread&) = delete;

    // Once.
    void start();
    // Waits for the thread to end; nothing when it never started.
    void join();

private:
    void run();

    KZDiskCache& mCache;
    std::thread mThread;
};
