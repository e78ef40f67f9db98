#include "kzmutex.h"

// Only the owner ever stores its own id in mLockingThread, so a relaxed load
// that sees the caller's id means the caller owns the mutex; any other value
// means it does not, whatever other threads are doing.

KZMutex::KZMutex() = default;

KZMutex::~KZMutex() = default;

void KZMutex::lock()
{
    if (isSelfLocked())
    {
        ++mCount;
        return;
    }
    mMutex.lock();
    mLockingThread.store(KZThread::currentID(), std::memory_order_relaxed);
}

void KZMutex::unlock()
{
    if (mCount > 0)
    {
        --mCount;
        return;
    }
    mLockingThread.store(KZThread::id_t(), std::memory_order_relaxed);
    mMutex.unlock();
}

bool KZMutex::trylock()
{
    if (isSelfLocked())
    {
        ++mCount;
        return true;
    }
    if (!mMutex.try_lock())
    {
        return false;
    }
    mLockingThread.store(KZThread::currentID(), std::memory_order_relaxed);
    return true;
}

bool KZMutex::isLocked()
{
    // try_lock on a std::mutex its caller already holds is undefined, so the
    // owner answers from its own record.
    if (isSelfLocked())
    {
        return true;
    }
    if (!mMutex.try_lock())
    {
        return true;
    }
    mMutex.unlock();
    return false;
}

bool KZMutex::isSelfLocked() const
{
    return mLockingThread.load(std::memory_order_relaxed) == KZThread::currentID();
}

KZMutexLock::KZMutexLock(KZMutex* mutex) : mMutex(mutex)
{
    if (mMutex)
    {
        mMutex->lock();
    }
}

KZMutexLock::~KZMutexLock()
{
    if (mMutex)
    {
        mMutex->unlock();
    }
}

KZMutexTrylock::KZMutexTrylock(KZMutex* mutex) : mMutex(mutex)
{
    if (mMutex)
    {
        mLocked = mMutex->trylock();
    }
}

KZMutexTrylock::~KZMutexTrylock()
{
    if (mMutex && mLocked)
    {
        mMutex->unlock();
    }
}

KZScopedLock::KZScopedLock(std::mutex* mutex) : mMutex(mutex)
{
    if (mMutex)
    {
        mMutex->lock();
        mLocked = true;
    }
}

KZScopedLock::~KZScopedLock()
{
    unlock();
}

void KZScopedLock::unlock()
{
    if (mLocked)
    {
        mMutex->unlock();
        mLocked = false;
    }
}
