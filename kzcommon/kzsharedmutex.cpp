#include "kzsharedmutex.h"

#include "kzerror.h"

KZSharedMutex::KZSharedMutex() = default;

KZSharedMutex::~KZSharedMutex() = default;

void KZSharedMutex::lockShared()
{
    const KZThread::id_t caller = KZThread::currentID();
    {
        std::lock_guard<std::mutex> lock(mLockMutex);
        auto it = mLockingThreads.find(caller);
        if (it != mLockingThreads.end())
        {
            ++it->second;
            return;
        }
    }
    mSharedMutex.lock_shared();
    std::lock_guard<std::mutex> lock(mLockMutex);
    mLockingThreads.emplace(caller, 1);
    mIsShared = true;
}

void KZSharedMutex::lockExclusive()
{
    const KZThread::id_t caller = KZThread::currentID();
    bool heldShared = false;
    {
        std::lock_guard<std::mutex> lock(mLockMutex);
        auto it = mLockingThreads.find(caller);
        if (it != mLockingThreads.end())
        {
            if (!mIsShared)
            {
                ++it->second;
                return;
            }
            heldShared = true;
        }
    }
    if (heldShared)
    {
        // Upgrading would wait on this thread's own shared hold for ever.
        KZ_ASSERT(!"The current thread is already locked SHARED and can't be locked EXCLUSIVE");
    }
    mSharedMutex.lock();
    std::lock_guard<std::mutex> lock(mLockMutex);
    mLockingThreads.emplace(caller, 1);
    mIsShared = false;
}

bool KZSharedMutex::releaseLevel()
{
    auto it = mLockingThreads.find(KZThread::currentID());
    if (it == mLockingThreads.end())
    {
        return false;
    }
    if (it->second > 1)
    {
        --it->second;
        return false;
    }
    mLockingThreads.erase(it);
    return true;
}

void KZSharedMutex::unlockShared()
{
    std::lock_guard<std::mutex> lock(mLockMutex);
    if (releaseLevel())
    {
        mSharedMutex.unlock_shared();
    }
}

void KZSharedMutex::unlockExclusive()
{
    std::lock_guard<std::mutex> lock(mLockMutex);
    if (releaseLevel())
    {
        mSharedMutex.unlock();
    }
}

bool KZSharedMutex::isLocked()
{
    std::lock_guard<std::mutex> lock(mLockMutex);
    return !mLockingThreads.empty();
}

bool KZSharedMutex::isThreadLocked()
{
    std::lock_guard<std::mutex> lock(mLockMutex);
    return mLockingThreads.contains(KZThread::currentID());
}
