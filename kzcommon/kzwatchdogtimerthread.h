// The watchdog's thread: runs the check every mSleepTime milliseconds until
// stopped.
#pragma once

#include "kzcondition.h"
#include "kzthread.h"

#include <atomic>

class KZWatchdogTimerThread : public KZThread
{
public:
    KZWatchdogTimerThread();
    ~KZWatchdogTimerThread() override;

    void setSleepTime(S32 ms) { mSleepTime = ms; }
    // Ends the loop at once, even in the middle of its wait.
    void stop();

protected:
    void run() override;

private:
    std::atomic<S32> mSleepTime{1000};
    std::atomic<bool> mStopping{false};
    KZCondition mWake; // signalled by stop()
};
