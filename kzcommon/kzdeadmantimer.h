// Measures a burst of activity that ends once no event has arrived for a
// quiet period (the horizon):
//   idle -> start() -> active -> horizon passes without ringBell() -> done
//   -> isExpired() reports it once -> idle until the next start().
// Clock counts are those of get_clock_count(); a count of 0 means now.
#pragma once

#include "kzstdtypes.h"

class KZDeadmanTimer
{
public:
    // A negative horizon counts as 0. With 'includeCPU' the process's CPU
    // times are sampled at the start and at each event.
    KZDeadmanTimer(F64 horizonSeconds, bool includeCPU);

    void start(U64 now);
    // Counts 'count' events and re-arms the horizon; an event arriving after
    // the horizon has passed ends the activity instead and is not counted.
    void ringBell(U64 now, U32 count);
    // True exactly once per ended activity, filling in its start and last
    // event (seconds on the clock-count scale), event count and the CPU
    // microseconds used between them.
    bool isExpired(U64 now, F64& startedSeconds, F64& stoppedSeconds, U64& eventCount, U64& userCPU,
                   U64& systemCPU);

private:
    U64 mHorizon = 0; // clock counts
    bool mActive = false;
    bool mDone = false;
    U64 mStartedAt = 0;
    U64 mExpires = 0;
    U64 mLastEvent = 0;
    U64 mEventCount = 0;
    bool mIncCPU = false;
    U64 mUStartCPU = 0; // microseconds
    U64 mUEndCPU = 0;
    U64 mSStartCPU = 0;
    U64 mSEndCPU = 0;
};
