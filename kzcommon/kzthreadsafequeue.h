// A bounded, closable first-in-first-out queue shared between threads and
// coroutines.
//
//   KZThreadSafeQueue<Work> queue(1024);
//   queue.pushIfOpen(work);          // waits while full; false once closed
//   Work next = queue.pop();         // waits; KZThreadSafeQueueInterrupt once
//                                    // closed and drained
//
// Every wait is on a fiber-aware condition, so a coroutine waiting here lets
// the other coroutines of its thread run. The lock is released before a
// waiter is woken. tryPush and tryPop never wait, not even for the lock.
#pragma once

#include "kzexception.h"

#include <boost/fiber/condition_variable.hpp>
#include <boost/fiber/timed_mutex.hpp>

#include <cstddef>
#include <mutex>
#include <queue>
#include <utility>

class KZThreadSafeQueueError : public KZException
{
public:
    explicit KZThreadSafeQueueError(const std::string& what) : KZException(what) {}
};

// Thrown by pop() on a closed, empty queue: the normal end of a servicing loop.
class KZThreadSafeQueueInterrupt : public KZThreadSafeQueueError
{
public:
    KZThreadSafeQueueInterrupt() : KZThreadSafeQueueError("queue operation interrupted") {}
};

template <typename ElementT, typename QueueT = std::queue<ElementT>>
class KZThreadSafeQueue
{
public:
    explicit KZThreadSafeQueue(size_t capacity) : mCapacity(capacity) {}
    virtual ~KZThreadSafeQueue() = default;
    KZThreadSafeQueue(const KZThreadSafeQueue&) = delete;
    KZThreadSafeQueue& operator=(const KZThreadSafeQueue&) = delete;

    // Waits while full. True when stored; false when closed, before or while
    // waiting.
    template <typename E>
    bool pushIfOpen(E&& element)
    {
        std::unique_lock<boost::fibers::timed_mutex> lock(mLock);
        while (!mClosed)
        {
            if (push_(lock, std::forward<E>(element))) return true;
            mCapacityCond.wait(lock);
        }
        return false;
    }

    // Never waits: false when the lock is busy, the queue closed or full.
    template <typename E>
    bool tryPush(E&& element)
    {
        std::unique_lock<boost::fibers::timed_mutex> lock(mLock, std::try_to_lock);
        if (!lock.owns_lock() || mClosed) return false;
        return push_(lock, std::forward<E>(element));
    }

    // Waits until an element may be popped.
    ElementT pop()
    {
        std::unique_lock<boost::fibers::timed_mutex> lock(mLock);
        for (;;)
        {
            ElementT element;
            switch (tryPop_(lock, element))
            {
            case POPPED:
                return element;
            case CLOSED:
                KZ_THROW(KZThreadSafeQueueInterrupt());
            case EMPTY:
            case WAITING:
                mEmptyCond.wait(lock);
                break;
            }
        }
    }

    // Never waits: false when the lock is busy or nothing may be popped.
    bool tryPop(ElementT& element)
    {
        std::unique_lock<boost::fibers::timed_mutex> lock(mLock, std::try_to_lock);
        if (!lock.owns_lock()) return false;
        return tryPop_(lock, element) == POPPED;
    }

    // Refuses further pushes and wakes every waiter; what is stored can
    // still be popped.
    void close()
    {
        {
            std::lock_guard<boost::fibers::timed_mutex> lock(mLock);
            mClosed = true;
        }
        mEmptyCond.notify_all();
        mCapacityCond.notify_all();
    }

    size_t size()
    {
        std::lock_guard<boost::fibers::timed_mutex> lock(mLock);
        return mStorage.size();
    }

    bool isClosed()
    {
        std::lock_guard<boost::fibers::timed_mutex> lock(mLock);
        return mClosed;
    }

    // Closed and drained.
    bool done()
    {
        std::lock_guard<boost::fibers::timed_mutex> lock(mLock);
        return mClosed && mStorage.empty();
    }

protected:
    // A derived queue may hold its head back (until a time, say).
    virtual bool canPop(const ElementT&) const { return true; }

private:
    enum PopResult
    {
        EMPTY = 0,
        CLOSED = 1,
        WAITING = 2,
        POPPED = 3
    };

    // lock is held on entry and released on success.
    template <typename E>
    bool push_(std::unique_lock<boost::fibers::timed_mutex>& lock, E&& element)
    {
        if (mStorage.size() >= mCapacity) return false;
        mStorage.push(std::forward<E>(element));
        lock.unlock();
        mEmptyCond.notify_one();
        return true;
    }

    // lock is held on entry and released when an element was popped.
    PopResult tryPop_(std::unique_lock<boost::fibers::timed_mutex>& lock, ElementT& element)
    {
        if (mStorage.empty()) return mClosed ? CLOSED : EMPTY;
        if (!canPop(mStorage.front())) return WAITING;
        element = std::move(mStorage.front());
        mStorage.pop();
        lock.unlock();
        mCapacityCond.notify_one();
        return POPPED;
    }

    boost::fibers::timed_mutex mLock; // guards mStorage, mCapacity and mClosed
    QueueT mStorage;
    size_t mCapacity;
    bool mClosed = false;
    boost::fibers::condition_variable_any mCapacityCond; // pushers wait while full
    boost::fibers::condition_variable_any mEmptyCond;    // poppers wait while nothing pops
};
