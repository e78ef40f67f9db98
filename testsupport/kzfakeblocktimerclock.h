// Puts block timers on the fake clock: while one exists, block-timer counts
// are the fake monotonic clock's microseconds (a million per second).
//
//   kztest::KZFakeClock clock;
//   kztest::KZFakeBlockTimerClock blockClock(clock);
#pragma once

namespace kztest
{
    class KZFakeClock;

    class KZFakeBlockTimerClock
    {
    public:
        // The fake clock must outlive this object.
        explicit KZFakeBlockTimerClock(KZFakeClock& clock);
        // Block timers calibrate again at their next use.
        ~KZFakeBlockTimerClock();
        KZFakeBlockTimerClock(const KZFakeBlockTimerClock&) = delete;
        KZFakeBlockTimerClock& operator=(const KZFakeBlockTimerClock&) = delete;
    };
}
