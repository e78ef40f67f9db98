#include "kzwatchdogtimerthread.h"

#include "kzwatchdog.h"

#include <chrono>

KZWatchdogTimerThread::KZWatchdogTimerThread() : KZThread("Watchdog")
{
}

KZWatchdogTimerThread::~KZWatchdogTimerThread()
{
    stop();
    shutdown();
}

void KZWatchdogTimerThread::stop()
{
    mWake.lock();
    mStopping = true;
    mWake.unlock();
    mWake.broadcast();
}

void KZWatchdogTimerThread::run()
{
    while (!mStopping)
    {
        KZWatchdog::getInstance()->run();
        mWake.waitFor(std::chrono::milliseconds(mSleepTime.load()), [this] { return mStopping.load(); });
    }
}
