// A reader-writer mutex that counts per thread.
//
// A thread holding it exclusively may take it again in either mode; a thread
// holding it shared may take it shared again (taking it exclusively then is
// fatal); several threads may hold it shared at once. Each take needs its
// unlock, and a thread's last unlock must be of the mode it first took.
// Unlocking without holding is ignored.
#pragma once

#include "kzstdtypes.h"
#include "kzthread.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

class KZSharedMutex
{
public:
    KZSharedMutex();
    ~KZSharedMutex();
    KZSharedMutex(const KZSharedMutex&) = delete;
    KZSharedMutex& operator=(const KZSharedMutex&) = delete;

    void lockShared();
    void lockExclusive();
    void unlockShared();
    void unlockExclusive();

    // True when any thread holds the lock, in either mode.
    bool isLocked();
    // True when the calling thread holds the lock, in either mode.
    bool isThreadLocked();

private:
    // Gives back one of the caller's levels; true when that was its last one,
    // in which case the caller must release mSharedMutex.
    bool releaseLevel();

    std::shared_mutex mSharedMutex;
    // Guards mLockingThreads and mIsShared; never held while waiting for
    // mSharedMutex.
    std::mutex mLockMutex;
    // Each holding thread with the number of times it took the lock.
    std::unordered_map<KZThread::id_t, U32> mLockingThreads;
    // The mode of the lock while anyone holds it.
    bool mIsShared = false;
};
