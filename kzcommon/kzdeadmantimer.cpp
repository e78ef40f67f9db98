#include "kzdeadmantimer.h"

#include "kzprocinfo.h"
#include "kztimer.h"

#include <limits>

KZDeadmanTimer::KZDeadmanTimer(F64 horizonSeconds, bool includeCPU) : mIncCPU(includeCPU)
{
    // Deadman timers are often static, built before any KZTimer has set the
    // clock frequency.
    kz_init_timer_frequencies();
    const F64 counts = horizonSeconds * get_timer_info().mCountsPerSecond;
    // Capped far beyond any real horizon so that now + mHorizon cannot wrap.
    constexpr U64 maxHorizon = std::numeric_limits<U64>::max() / 2;
    if (counts > 0.0) mHorizon = counts < static_cast<F64>(maxHorizon) ? static_cast<U64>(counts) : maxHorizon;
}

void KZDeadmanTimer::start(U64 now)
{
    if (now == 0) now = get_clock_count();
    mActive = true;
    mDone = false;
    mStartedAt = mLastEvent = now;
    mExpires = now + mHorizon;
    mEventCount = 0;
    if (mIncCPU)
    {
        KZProcInfo::getCPUUsage(mUStartCPU, mSStartCPU);
        // An activity without events then reports no CPU time, not the
        // difference to an older activity's end.
        mUEndCPU = mUStartCPU;
        mSEndCPU = mSStartCPU;
    }
}

void KZDeadmanTimer::ringBell(U64 now, U32 count)
{
    if (!mActive) return;
    if (now == 0) now = get_clock_count();
    if (now >= mExpires)
    {
        mActive = false;
        mDone = true;
        return;
    }
    mLastEvent = now;
    mExpires = now + mHorizon;
    mEventCount += count;
    if (mIncCPU) KZProcInfo::getCPUUsage(mUEndCPU, mSEndCPU);
}

bool KZDeadmanTimer::isExpired(U64 now, F64& startedSeconds, F64& stoppedSeconds, U64& eventCount, U64& userCPU,
                               U64& systemCPU)
{
    if (mActive && !mDone)
    {
        if (now == 0) now = get_clock_count();
        if (now >= mExpires)
        {
            mActive = false;
            mDone = true;
        }
    }
    if (!mDone) return false;

    const F64 secondsPerCount = get_timer_info().mSecondsPerCount;
    startedSeconds = static_cast<F64>(mStartedAt) * secondsPerCount;
    stoppedSeconds = static_cast<F64>(mLastEvent) * secondsPerCount;
    eventCount = mEventCount;
    userCPU = mUEndCPU - mUStartCPU;
    systemCPU = mSEndCPU - mSStartCPU;
    mDone = false;
    return true;
}
