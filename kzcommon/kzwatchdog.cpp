#include "kzwatchdog.h"

#include "kzerror.h"
#include "kztimer.h"
#include "kzwatchdogentry.h"
#include "kzwatchdogtimerthread.h"

KZWatchdog::KZWatchdog() = default;

KZWatchdog::~KZWatchdog()
{
    cleanup();
}

void KZWatchdog::add(KZWatchdogEntry* entry)
{
    KZMutexLock lock(mEntriesMutex.get());
    mEntries.insert(entry);
}

void KZWatchdog::remove(KZWatchdogEntry* entry)
{
    KZMutexLock lock(mEntriesMutex.get());
    mEntries.erase(entry);
}

void KZWatchdog::init(std::function<void()> killFunction)
{
    KZ_ASSERT(killFunction);
    if (!mEntriesMutex && !mTimerThread)
    {
        mEntriesMutex = std::make_unique<KZMutex>();
        mTimerThread = std::make_unique<KZWatchdogTimerThread>();
        mTimerThread->setSleepTime(1000);
        mLastCheckTime = KZTimer::getTotalTime();
        mTimerThread->start();
    }
    KZMutexLock lock(mEntriesMutex.get());
    mKillFunction = std::move(killFunction);
}

void KZWatchdog::run()
{
    KZMutexLock lock(mEntriesMutex.get());
    const U64 now = KZTimer::getTotalTime();
    const U64 elapsed = now - mLastCheckTime;
    mLastCheckTime = now;
    if (elapsed > DELAYED_CHECK_MICROS)
    {
        KZ_INFOS() << "Watchdog thread delayed: resetting entries." << KZ_ENDL;
        for (KZWatchdogEntry* entry : mEntries) entry->reset();
        return;
    }
    for (KZWatchdogEntry* entry : mEntries)
    {
        if (entry->isAlive()) continue;
        if (mTimerThread)
        {
            mTimerThread->setSleepTime(1);
            mTimerThread->stop();
        }
        if (mKillFunction) mKillFunction();
        const std::string state = entry->getLastState();
        if (state.empty())
        {
            KZ_ERRS() << "Watchdog timer for thread " << entry->getThreadName()
                      << " expired; assuming viewer is hung and crashing" << KZ_ENDL;
        }
        else
        {
            KZ_ERRS() << "Watchdog timer for thread " << entry->getThreadName() << " expired with state: "
                      << state << "; assuming viewer is hung and crashing" << KZ_ENDL;
        }
        return;
    }
}

void KZWatchdog::cleanup()
{
    if (mTimerThread)
    {
        mTimerThread->setSleepTime(1);
        mTimerThread->stop();
        mTimerThread.reset();
    }
    mEntriesMutex.reset();
    mLastCheckTime = 0;
}
