// A fake clock for tests: while one exists, every timer reads it instead of
// the system clocks. Time moves only when the test says so.
//
//   kztest::KZFakeClock clock;   // 2024-05-01T12:00:00Z, fresh timer state
//   KZTimer timer;
//   clock.advance(1.5);
//   EXPECT_DOUBLE_EQ(timer.getElapsedTimeF64(), 1.5);
#pragma once

#include "kzstdtypes.h"

#include <atomic>

namespace kztest
{
    class KZFakeClock
    {
    public:
        static constexpr U64 START_WALL_MICROS = 1714564800ull * 1000000ull; // 2024-05-01T12:00:00Z
        static constexpr U64 START_MONOTONIC_MICROS = 1000ull * 1000000ull;

        // Installs the clock and resets the timer information and the frame
        // state, so the test starts as the program would. One at a time.
        KZFakeClock();
        // Restores the real clocks and resets the timer state again.
        ~KZFakeClock();
        KZFakeClock(const KZFakeClock&) = delete;
        KZFakeClock& operator=(const KZFakeClock&) = delete;

        // Both clocks move forward.
        void advance(F64 seconds);
        void advanceMicros(U64 micros);
        // The wall clock is set back (as by a user or a time server); the
        // monotonic clock is untouched.
        void setWallBack(F64 seconds);

        U64 monotonicMicros() const;
        U64 wallMicros() const;
        F64 wallSeconds() const;

    private:
        static U64 readMonotonic();
        static U64 readWall();

        // Read by timers on any thread.
        std::atomic<U64> mMonotonicMicros{START_MONOTONIC_MICROS};
        std::atomic<U64> mWallMicros{START_WALL_MICROS};

        static std::atomic<KZFakeClock*> sInstalled;
    };
}
