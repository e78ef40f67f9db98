#include "kzwatchdogtimeout.h"

#include "kzerror.h"
#include "kztimer.h"

KZWatchdogTimeout::KZWatchdogTimeout(const std::string& threadName) : KZWatchdogEntry(threadName)
{
}

void KZWatchdogTimeout::setTimeout(F32 seconds)
{
    mTimeout = seconds;
}

void KZWatchdogTimeout::start(std::string_view phase)
{
    if (mTimeout == 0.f)
    {
        KZ_WARNS() << "Cant' start watchdog entry - no timeout set" << KZ_ENDL;
        return;
    }
    setPhase(phase);
    reset();
    mStarted = true;
    KZWatchdogEntry::start();
}

void KZWatchdogTimeout::ping(std::string_view phase)
{
    setPhase(phase);
    reset();
}

void KZWatchdogTimeout::reset()
{
    mDeadline = KZTimer::getTotalTime() + static_cast<U64>(mTimeout * 1000000.0);
}

void KZWatchdogTimeout::stop()
{
    KZWatchdogEntry::stop();
    mStarted = false;
}

bool KZWatchdogTimeout::isAlive() const
{
    return mStarted && KZTimer::getTotalTime() < mDeadline;
}

std::string KZWatchdogTimeout::getLastState() const
{
    std::lock_guard<std::mutex> lock(mPhaseMutex);
    return mPhaseName;
}

void KZWatchdogTimeout::setPhase(std::string_view phase)
{
    if (phase.empty()) return;
    std::lock_guard<std::mutex> lock(mPhaseMutex);
    mPhaseName = phase;
}
