#include "kzeventtimer.h"

#include "kzmainthreadtask.h"

#include <utility>

namespace
{
    // Fires once.
    class NullaryFuncEventTimer : public KZEventTimer
    {
    public:
        NullaryFuncEventTimer(std::function<void()> callable, F32 period)
            : KZEventTimer(period), mCallable(std::move(callable))
        {
        }

        bool tick() override
        {
            mCallable();
            return true;
        }

    private:
        std::function<void()> mCallable;
    };

    // Fires until the callable answers true.
    class BoolFuncEventTimer : public KZEventTimer
    {
    public:
        BoolFuncEventTimer(std::function<bool()> callable, F32 period)
            : KZEventTimer(period), mCallable(std::move(callable))
        {
        }

        bool tick() override { return mCallable(); }

    private:
        std::function<bool()> mCallable;
    };
}

KZEventTimer::KZEventTimer(F32 period) : mPeriod(period) {}

KZEventTimer::~KZEventTimer() = default;

void KZEventTimer::updateClass()
{
    KZMainThreadTask::runPending();
    // The snapshot lets ticks create and delete timers: new ones wait for the
    // next pass, deleted ones are skipped when reached.
    for (KZEventTimer& timer : instance_snapshot())
    {
        // Measured from the last firing: a late pass fires once and does not
        // make up the periods it missed.
        if (timer.mEventTimer.getElapsedTimeF32() > timer.mPeriod)
        {
            timer.mEventTimer.reset();
            if (timer.tick())
            {
                delete &timer;
            }
        }
    }
}

void doAfterInterval(std::function<void()> callable, F32 seconds)
{
    // Owned by the timer pass: it deletes the timer after its one firing.
    new NullaryFuncEventTimer(std::move(callable), seconds);
}

void doPeriodically(std::function<bool()> callable, F32 seconds)
{
    new BoolFuncEventTimer(std::move(callable), seconds);
}
