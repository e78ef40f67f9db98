#include "kzframedriver.h"

#include "kzcoros.h"
#include "kzeventpumps.h"
#include "kzeventtimer.h"
#include "kzfakeclock.h"
#include "kzframetimer.h"

#include <boost/fiber/operations.hpp>

#include <utility>

namespace kztest
{
    KZFrameDriver::KZFrameDriver(KZFakeClock& clock) : mClock(clock) {}

    void KZFrameDriver::step(F64 seconds)
    {
        mClock.advance(seconds);
        KZFrameTimer::updateFrameTime();
        ++KZFrameTimer::sFrameCount;
        // As the idle pass does: event timers, and the main-thread tasks that
        // blocked worker threads wait for.
        KZEventTimer::updateClass();
        // By index: a hook may add hooks, which would invalidate iterators.
        for (size_t i = 0; i < mFrameHooks.size(); ++i)
        {
            // A copy, for the same reason.
            const std::function<void()> hook = mFrameHooks[i];
            hook();
        }
    }

    void KZFrameDriver::run(U32 frames, F64 secondsPerFrame)
    {
        for (U32 i = 0; i < frames; ++i) step(secondsPerFrame);
    }

    void KZFrameDriver::addFrameHook(std::function<void()> hook)
    {
        mFrameHooks.push_back(std::move(hook));
    }

    void KZFrameDriver::addCoroutineHook()
    {
        addFrameHook(
            []
            {
                KZEventPumps::getInstance()->obtain("mainloop").post(KZSD());
                boost::this_fiber::yield();
                if (KZCoros::instanceExists()) KZCoros::getInstance()->rethrow();
            });
    }
}
