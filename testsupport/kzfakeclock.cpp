#include "kzfakeclock.h"

#include "kzerror.h"
#include "kzframetimer.h"
#include "kztimer.h"

#include <cmath>

namespace kztest
{
    namespace
    {
        U64 secondsToMicros(F64 seconds)
        {
            KZ_ASSERT(seconds >= 0.0);
            return static_cast<U64>(std::llround(seconds * 1000000.0));
        }

        // Timer state as the program has it at start-up, on whatever clock is
        // installed now.
        void resetTimerState()
        {
            kz_reset_timer_info_for_tests();
            KZFrameTimer::resetClassForTests();
            if (KZTimer::sTimer) KZTimer::sTimer->reset();
        }
    }

    std::atomic<KZFakeClock*> KZFakeClock::sInstalled{nullptr};

    KZFakeClock::KZFakeClock()
    {
        KZFakeClock* expected = nullptr;
        const bool noOtherFakeClock = sInstalled.compare_exchange_strong(expected, this);
        KZ_ASSERT(noOtherFakeClock);
        kz_set_clock_hooks(&readMonotonic, &readWall);
        resetTimerState();
    }

    KZFakeClock::~KZFakeClock()
    {
        kz_set_clock_hooks(nullptr, nullptr);
        sInstalled.store(nullptr);
        resetTimerState();
    }

    void KZFakeClock::advance(F64 seconds)
    {
        advanceMicros(secondsToMicros(seconds));
    }

    void KZFakeClock::advanceMicros(U64 micros)
    {
        mMonotonicMicros += micros;
        mWallMicros += micros;
    }

    void KZFakeClock::setWallBack(F64 seconds)
    {
        mWallMicros -= secondsToMicros(seconds);
    }

    U64 KZFakeClock::monotonicMicros() const
    {
        return mMonotonicMicros.load();
    }

    U64 KZFakeClock::wallMicros() const
    {
        return mWallMicros.load();
    }

    F64 KZFakeClock::wallSeconds() const
    {
        return static_cast<F64>(wallMicros()) / 1000000.0;
    }

    U64 KZFakeClock::readMonotonic()
    {
        return sInstalled.load()->monotonicMicros();
    }

    U64 KZFakeClock::readWall()
    {
        return sInstalled.load()->wallMicros();
    }
}
