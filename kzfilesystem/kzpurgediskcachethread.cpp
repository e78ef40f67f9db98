#include "kzpurgediskcachethread.h"

#include "kzdiskcache.h"

#include <string>

#include <pthread.h>

KZPurgeDiskCacheThread::KZPurgeDiskCacheThread(KZDiskCache& cache) : mCache(cache)
{
}

KZPurgeDiskCacheThread::~KZPurgeDiskCacheThread()
{
    join();
}

void KZPurgeDiskCacheThread::start()
{
    if (mThread.joinable()) return;
    mThread = std::thread([this] { run(); });
    // The system keeps 15 characters of a thread name.
    ::pthread_setname_np(mThread.native_handle(), std::string(NAME).substr(0, 15).c_str());
}

void KZPurgeDiskCacheThread::join()
{
    if (mThread.joinable()) mThread.join();
}

void KZPurgeDiskCacheThread::run()
{
    while (!mCache.waitForStop(PURGE_INTERVAL))
    {
        mCache.purge();
    }
}
