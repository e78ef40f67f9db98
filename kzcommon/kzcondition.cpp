#include "kzcondition.h"

KZCondition::KZCondition() = default;

KZCondition::~KZCondition() = default;

void KZCondition::wait()
{
    waitUnderMutex([&](std::unique_lock<std::mutex>& lock) { mCond.wait(lock); });
}

// A waiter tests its state and starts waiting without ever letting go of the
// mutex, so notifying under that mutex reaches it either before its test
// (which then sees the new state) or while it waits.
void KZCondition::signal()
{
    if (isSelfLocked())
    {
        mCond.notify_one();
        return;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mCond.notify_one();
}

void KZCondition::broadcast()
{
    if (isSelfLocked())
    {
        mCond.notify_all();
        return;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mCond.notify_all();
}
