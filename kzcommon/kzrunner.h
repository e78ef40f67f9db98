// Calls targets at times on the frame clock, once or repeatedly.
//
//   KZRunner runner;
//   runner.addRunnable(target, 2.0, KZRunner::RUN_EVERY);
//   ... each frame: runner.run();
//
// Main thread (times come from KZFrameTimer, updated once per frame).
#pragma once

#include "kzstdtypes.h"

#include <cstddef>
#include <memory>
#include <vector>

class KZRunner
{
public:
    using run_handle_t = S64;

    // What a runner calls: the runner itself and the handle of the entry.
    class KZRunnable
    {
    public:
        virtual ~KZRunnable() = default;
        virtual void run(KZRunner* runner, run_handle_t handle) = 0;
    };

    enum ERunSchedule
    {
        RUN_IN,   // once
        RUN_EVERY // every interval
    };

    struct KZRunInfo
    {
        run_handle_t mHandle;
        std::shared_ptr<KZRunnable> mRunnable;
        F64 mNextTime;  // frame-clock seconds since the epoch
        F64 mIncrement; // seconds
    };

    KZRunner() = default;
    KZRunner(const KZRunner&) = delete;
    KZRunner& operator=(const KZRunner&) = delete;

    // Schedules the target 'seconds' after the current frame; answers the
    // entry's handle, counted from 1.
    run_handle_t addRunnable(std::shared_ptr<KZRunnable> runnable, ERunSchedule schedule, F64 seconds);

    // Calls every target whose time has passed (strictly) and answers how many.
    // Both lists are settled before the first call, so targets may change this
    // runner without disturbing the run.
    size_t run();

private:
    std::vector<KZRunInfo> mRunOnce;
    std::vector<KZRunInfo> mRunEvery;
    run_handle_t mNextHandle = 1;
};
