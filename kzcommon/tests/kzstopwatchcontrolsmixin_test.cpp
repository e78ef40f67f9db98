#include "kzstopwatchcontrolsmixin.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
    // Writes the handlers it is asked to run: S(tart), T (stop), R(eset), P (split).
    class Probe : public KZStopWatchControlsMixin<Probe>
    {
    public:
        std::string mCalls;

    protected:
        void handleStart() override { mCalls += 'S'; }
        void handleStop() override { mCalls += 'T'; }
        void handleReset() override { mCalls += 'R'; }
        void handleSplitTo(Probe& other) override
        {
            mCalls += 'P';
            other.mCalls += 'p';
        }
    };

    using State = KZStopWatchControlsMixinCommon::EPlayState;
    constexpr State STOPPED = KZStopWatchControlsMixinCommon::STOPPED;
    constexpr State PAUSED = KZStopWatchControlsMixinCommon::PAUSED;
    constexpr State STARTED = KZStopWatchControlsMixinCommon::STARTED;

    void putInState(Probe& probe, State state)
    {
        if (state == STARTED) probe.start();
        if (state == PAUSED)
        {
            probe.start();
            probe.pause();
        }
        probe.mCalls.clear();
    }
}

TEST(KZStopWatchControlsMixin, EachControlRunsTheHandlersOfItsState)
{
    struct Case
    {
        const char* control;
        std::function<void(Probe&)> apply;
        State from;
        const char* calls;
        State to;
    };
    const std::vector<Case> cases = {
        {"start", [](Probe& p) { p.start(); }, STOPPED, "RS", STARTED},
        {"start", [](Probe& p) { p.start(); }, PAUSED, "S", STARTED},
        {"start", [](Probe& p) { p.start(); }, STARTED, "", STARTED},
        {"stop", [](Probe& p) { p.stop(); }, STOPPED, "", STOPPED},
        {"stop", [](Probe& p) { p.stop(); }, PAUSED, "", STOPPED},
        {"stop", [](Probe& p) { p.stop(); }, STARTED, "T", STOPPED},
        {"pause", [](Probe& p) { p.pause(); }, STOPPED, "", STOPPED},
        {"pause", [](Probe& p) { p.pause(); }, PAUSED, "", PAUSED},
        {"pause", [](Probe& p) { p.pause(); }, STARTED, "T", PAUSED},
        {"resume", [](Probe& p) { p.resume(); }, STOPPED, "S", STARTED},
        {"resume", [](Probe& p) { p.resume(); }, PAUSED, "S", STARTED},
        {"resume", [](Probe& p) { p.resume(); }, STARTED, "", STARTED},
        {"restart", [](Probe& p) { p.restart(); }, STOPPED, "RS", STARTED},
        {"restart", [](Probe& p) { p.restart(); }, PAUSED, "RS", STARTED},
        {"restart", [](Probe& p) { p.restart(); }, STARTED, "R", STARTED},
        {"reset", [](Probe& p) { p.reset(); }, STOPPED, "R", STOPPED},
        {"reset", [](Probe& p) { p.reset(); }, PAUSED, "R", PAUSED},
        {"reset", [](Probe& p) { p.reset(); }, STARTED, "R", STARTED},
        {"set stopped", [](Probe& p) { p.setPlayState(STOPPED); }, PAUSED, "", STOPPED},
        {"set stopped", [](Probe& p) { p.setPlayState(STOPPED); }, STARTED, "T", STOPPED},
        {"set paused", [](Probe& p) { p.setPlayState(PAUSED); }, STOPPED, "", PAUSED},
        {"set paused", [](Probe& p) { p.setPlayState(PAUSED); }, STARTED, "T", PAUSED},
        {"set started", [](Probe& p) { p.setPlayState(STARTED); }, STOPPED, "RS", STARTED},
        {"set started", [](Probe& p) { p.setPlayState(STARTED); }, PAUSED, "S", STARTED},
        {"set started", [](Probe& p) { p.setPlayState(STARTED); }, STARTED, "", STARTED},
    };
    for (const Case& c : cases)
    {
        Probe probe;
        putInState(probe, c.from);
        c.apply(probe);
        EXPECT_EQ(probe.mCalls, c.calls) << c.control << " from " << c.from;
        EXPECT_EQ(probe.getPlayState(), c.to) << c.control << " from " << c.from;
    }
}

TEST(KZStopWatchControlsMixin, SplitStopsThisAndStartsTheOtherInItsState)
{
    for (State state : {STOPPED, PAUSED, STARTED})
    {
        Probe from;
        Probe to;
        putInState(from, state);
        putInState(to, STARTED);
        from.splitTo(to);
        EXPECT_EQ(from.getPlayState(), STOPPED);
        EXPECT_EQ(to.getPlayState(), state);
        EXPECT_EQ(from.mCalls, state == STARTED ? "TP" : "P");
        EXPECT_EQ(to.mCalls, state == STARTED ? "Rp" : "RpT");
    }

    Probe receiver;
    Probe giver;
    receiver.splitFrom(giver);
    EXPECT_EQ(giver.mCalls, "P");
    EXPECT_EQ(receiver.mCalls, "p");
}
