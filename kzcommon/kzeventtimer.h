// Timers that the main loop checks once per idle pass.
//
//   doAfterInterval([] { showTip(); }, 0.5f);             // once, after 0.5 s
//   doPeriodically([&] { return pollDone(); }, 2.f);      // every 2 s until true
//
// A subclass overrides tick(); returning true hands the timer to updateClass,
// which deletes it. Until then the timer belongs to whoever created it, who
// may delete it at any time, even from another timer's tick().
//
// Thread rule: main thread. A timer is visible to the pass from the moment it
// registers, before its own members are built, so timers are built on the
// main thread too; other threads use KZMainThreadTask.
#pragma once

#include "kzinstancetracker.h"
#include "kzstdtypes.h"
#include "kztimer.h"

#include <functional>

class KZEventTimer : public KZInstanceTracker<KZEventTimer>
{
public:
    // Period in seconds, counted from construction and then from each firing.
    explicit KZEventTimer(F32 period);
    ~KZEventTimer() override;

    // True asks updateClass to delete this timer; tick never deletes it itself.
    virtual bool tick() = 0;

    // The main loop's per-pass check: first the main-thread tasks queued by
    // other threads, then every timer that existed when the pass began and
    // still does, each firing at most once.
    static void updateClass();

protected:
    KZTimer mEventTimer;
    F32 mPeriod;
};

// Calls the callable once, on the first pass after 'seconds'.
void doAfterInterval(std::function<void()> callable, F32 seconds);
// Calls the callable every 'seconds' until it returns true.
void doPeriodically(std::function<bool()> callable, F32 seconds);
