// Drives frames as the main loop does, on a fake clock:
//
//   kztest::KZFakeClock clock;
//   kztest::KZFrameDriver frames(clock);
//   frames.addFrameHook([&] { idle.run(); });
//   frames.run(10, 0.1);   // ten frames of 100 ms each
//   frames.addCoroutineHook();   // coroutines wake and run as on the main loop
#pragma once

#include "kzstdtypes.h"

#include <functional>
#include <vector>

namespace kztest
{
    class KZFakeClock;

    class KZFrameDriver
    {
    public:
        explicit KZFrameDriver(KZFakeClock& clock);

        // One frame: advances the clock, updates the frame time, counts the
        // frame, runs the event-timer pass (KZEventTimer::updateClass, which
        // also runs tasks queued for the main thread), then runs the frame
        // hooks in the order they were added.
        void step(F64 seconds);
        void run(U32 frames, F64 secondsPerFrame);

        // A hook may add further hooks; they run from the same frame on.
        void addFrameHook(std::function<void()> hook);

        // Adds the main loop's coroutine work as a frame hook: one post on
        // "mainloop", one yield of the main coroutine so that every ready
        // coroutine runs, then KZCoros::rethrow, whose failure leaves step().
        void addCoroutineHook();

    private:
        KZFakeClock& mClock;
        std::vector<std::function<void()>> mFrameHooks;
    };
}
