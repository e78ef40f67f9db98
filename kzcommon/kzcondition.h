// A condition variable with its own recursive mutex.
//
// Waiting on state is sound in two forms:
//
//   cond.wait([&] { return ready; });      // tests and waits under cond's mutex
//
//   cond.lock();                           // or hold the condition itself
//   while (!ready) cond.wait();
//   cond.unlock();
//
// and the state is changed either under cond.lock() or before signal() /
// broadcast(), which notify under the same mutex. Either way a wake-up sent
// between a waiter's test and its wait cannot be lost. A plain wait() by a
// thread that does not hold the condition waits once with no such guarantee.
#pragma once

#include "kzmutex.h"

#include <chrono>
#include <condition_variable>

class KZCondition : public KZMutex
{
public:
    KZCondition();
    ~KZCondition() override;

    // Waits once; may return spuriously. When the caller holds the condition
    // through lock(), every level is given up while waiting and taken back
    // before returning; otherwise the condition's mutex is taken for the wait
    // only.
    void wait();

    // Returns once pred() is true. pred runs with the condition's mutex held
    // and must not lock the condition itself.
    template <class Pred>
    void wait(Pred pred);

    // Like wait(pred), giving up after timeout; returns pred()'s last answer.
    template <class Rep, class Period, class Pred>
    bool waitFor(const std::chrono::duration<Rep, Period>& timeout, Pred pred);

    // Wake one waiter / every waiter.
    void signal();
    void broadcast();

private:
    // Runs waitOn(lock) with a unique_lock on mMutex. When the caller owns the
    // condition, the held mutex is adopted and the ownership record (owner and
    // levels) is cleared for the wait, so that other threads can lock() it,
    // then restored.
    template <class WaitOn>
    auto waitUnderMutex(WaitOn waitOn);

    std::condition_variable mCond;
};

template <class WaitOn>
auto KZCondition::waitUnderMutex(WaitOn waitOn)
{
    if (!isSelfLocked())
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return waitOn(lock);
    }

    struct HeldOwnership
    {
        explicit HeldOwnership(KZCondition& condition)
            : condition(condition), levels(condition.mCount),
              lock(condition.mMutex, std::adopt_lock)
        {
            condition.mCount = 0;
            condition.mLockingThread.store(KZThread::id_t(), std::memory_order_relaxed);
        }
        // Also runs when pred throws: the mutex is held again at that point.
        ~HeldOwnership()
        {
            lock.release();
            condition.mLockingThread.store(KZThread::currentID(), std::memory_order_relaxed);
            condition.mCount = levels;
        }
        KZCondition& condition;
        const U32 levels;
        std::unique_lock<std::mutex> lock;
    };
    HeldOwnership held(*this);
    return waitOn(held.lock);
}

template <class Pred>
void KZCondition::wait(Pred pred)
{
    waitUnderMutex([&](std::unique_lock<std::mutex>& lock) { mCond.wait(lock, pred); });
}

template <class Rep, class Period, class Pred>
bool KZCondition::waitFor(const std::chrono::duration<Rep, Period>& timeout, Pred pred)
{
    return waitUnderMutex([&](std::unique_lock<std::mutex>& lock)
                          { return mCond.wait_for(lock, timeout, pred); });
}
