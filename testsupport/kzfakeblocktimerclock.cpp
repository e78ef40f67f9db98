#include "kzfakeblocktimerclock.h"

#include "kzerror.h"
#include "kztraceblocktimer.h"

namespace kztest
{
    KZFakeBlockTimerClock::KZFakeBlockTimerClock(KZFakeClock&)
    {
        // Calibrating on a clock that stands still falls back to that clock.
        KZTrace::BlockTimer::recalibrateForTests();
        KZ_ASSERT(KZTrace::BlockTimer::countsPerSecond() == 1000000);
    }

    KZFakeBlockTimerClock::~KZFakeBlockTimerClock()
    {
        KZTrace::BlockTimer::recalibrateForTests();
    }
}
