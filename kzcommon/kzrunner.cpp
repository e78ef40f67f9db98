#include "kzrunner.h"

#include "kzframetimer.h"

#include <utility>

KZRunner::run_handle_t KZRunner::addRunnable(std::shared_ptr<KZRunnable> runnable, ERunSchedule schedule,
                                             F64 seconds)
{
    const run_handle_t handle = mNextHandle++;
    KZRunInfo info{handle, std::move(runnable), KZFrameTimer::sTotalSeconds + seconds, seconds};
    (schedule == RUN_EVERY ? mRunEvery : mRunOnce).push_back(std::move(info));
    return handle;
}

size_t KZRunner::run()
{
    const F64 now = KZFrameTimer::sTotalSeconds;
    std::vector<KZRunInfo> due;

    std::vector<KZRunInfo> waiting;
    for (KZRunInfo& info : mRunOnce)
    {
        (info.mNextTime < now ? due : waiting).push_back(std::move(info));
    }
    mRunOnce.swap(waiting);
    for (KZRunInfo& info : mRunEvery)
    {
        if (info.mNextTime < now)
        {
            info.mNextTime = now + info.mIncrement;
            due.push_back(info);
        }
    }

    for (const KZRunInfo& info : due)
    {
        info.mRunnable->run(this, info.mHandle);
    }
    return due.size();
}
