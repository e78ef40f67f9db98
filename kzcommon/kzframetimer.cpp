#include "kzframetimer.h"

#include "kztimer.h"

// Taken while static data is initialised, before main. The frame total starts
// there too, so the first frame's delta is the time since start-up rather than
// the whole time since the epoch.
U64 KZFrameTimer::sStartTotalTime = totalTime();
U64 KZFrameTimer::sTotalTime = KZFrameTimer::sStartTotalTime;
F64 KZFrameTimer::sTotalSeconds = static_cast<F64>(KZFrameTimer::sStartTotalTime) * 0.000001;
F64 KZFrameTimer::sFrameTime = 0.0;
U64 KZFrameTimer::sFrameDeltaTime = 0;
U32 KZFrameTimer::sFrameCount = 0;

void KZFrameTimer::updateFrameTime()
{
    const U64 now = totalTime();
    sFrameDeltaTime = now - sTotalTime;
    sTotalTime = now;
    sTotalSeconds = static_cast<F64>(now) * 0.000001;
    sFrameTime = static_cast<F64>(sTotalTime - sStartTotalTime) * 0.000001;
}

void KZFrameTimer::resetClassForTests()
{
    sStartTotalTime = totalTime();
    sTotalTime = sStartTotalTime;
    sTotalSeconds = static_cast<F64>(sStartTotalTime) * 0.000001;
    sFrameTime = 0.0;
    sFrameDeltaTime = 0;
    sFrameCount = 0;
}

void KZFrameTimer::start()
{
    mStartTime = mExpiry = sFrameTime;
    mStarted = true;
}

void KZFrameTimer::reset()
{
    mStartTime = mExpiry = sFrameTime;
}

void KZFrameTimer::stop()
{
    mStarted = false;
}

void KZFrameTimer::resetWithExpiry(F32 seconds)
{
    mStartTime = sFrameTime;
    mExpiry = sFrameTime + seconds;
}

void KZFrameTimer::setTimerExpirySec(F32 seconds)
{
    mExpiry = mStartTime + seconds;
}

void KZFrameTimer::setExpiryAt(F64 secondsSinceEpoch)
{
    mStartTime = sFrameTime;
    mExpiry = secondsSinceEpoch - static_cast<F64>(sStartTotalTime) * 0.000001;
}

void KZFrameTimer::pause()
{
    if (mStarted) mStartTime = sFrameTime - mStartTime;
    mStarted = false;
}

void KZFrameTimer::unpause()
{
    if (!mStarted) mStartTime = sFrameTime - mStartTime;
    mStarted = true;
}

bool KZFrameTimer::checkExpirationAndReset(F32 seconds)
{
    if (sFrameTime < mExpiry) return false;
    mStartTime = sFrameTime;
    mExpiry = sFrameTime + seconds;
    return true;
}

F32 KZFrameTimer::getFrameDeltaTimeF32()
{
    return static_cast<F32>(static_cast<F64>(sFrameDeltaTime) * 0.000001);
}
