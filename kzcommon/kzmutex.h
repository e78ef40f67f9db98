// A recursive mutex that knows its owning thread, and three scoped holders.
//
//   KZMutex dataMutex;
//   {
//       KZMutexLock lock(&dataMutex);   // may be taken again on this thread
//       ...
//   }
//
// KZScopedLock holds a plain std::mutex; KZMutexLock and KZMutexTrylock hold a
// KZMutex. All three accept a null pointer and then do nothing.
#pragma once

#include "kzstdtypes.h"
#include "kzthread.h"

#include <atomic>
#include <mutex>

class KZMutex
{
public:
    KZMutex();
    virtual ~KZMutex();
    KZMutex(const KZMutex&) = delete;
    KZMutex& operator=(const KZMutex&) = delete;

    // Waits for the mutex unless the caller owns it already, in which case it
    // only counts one more level.
    void lock();
    // Gives back one level; the last one frees the mutex. Only the owner may
    // call it (not checked).
    void unlock();
    // Like lock() without waiting: false when another thread owns the mutex.
    bool trylock();
    // True when any thread holds the mutex, the caller included.
    bool isLocked();
    // True when the calling thread owns the mutex.
    bool isSelfLocked() const;

protected:
    std::mutex mMutex;
    // Levels taken by the owner beyond the first; touched only by the owner.
    U32 mCount = 0;
    // The owner while held, a default id while free. Read by other threads in
    // lock() and trylock() to learn whether they own it, hence atomic.
    std::atomic<KZThread::id_t> mLockingThread;
};

// Locks a KZMutex for the lifetime of the holder.
class KZMutexLock
{
public:
    explicit KZMutexLock(KZMutex* mutex);
    ~KZMutexLock();
    KZMutexLock(const KZMutexLock&) = delete;
    KZMutexLock& operator=(const KZMutexLock&) = delete;

private:
    KZMutex* mMutex;
};

// Tries a KZMutex once without waiting; gives the level back at its end only
// when it got it.
class KZMutexTrylock
{
public:
    explicit KZMutexTrylock(KZMutex* mutex);
    ~KZMutexTrylock();
    KZMutexTrylock(const KZMutexTrylock&) = delete;
    KZMutexTrylock& operator=(const KZMutexTrylock&) = delete;

    bool isLocked() const { return mLocked; }

private:
    KZMutex* mMutex;
    bool mLocked = false;
};

// Locks a std::mutex until unlock() or the end of the holder.
class KZScopedLock
{
public:
    explicit KZScopedLock(std::mutex* mutex);
    ~KZScopedLock();
    KZScopedLock(const KZScopedLock&) = delete;
    KZScopedLock& operator=(const KZScopedLock&) = delete;

    bool isLocked() const { return mLocked; }
    // Releases the mutex early; the destructor then does nothing.
    void unlock();

private:
    bool mLocked = false;
    std::mutex* mMutex;
};
