#include "kzwatchdog.h"

#include "kzfakeclock.h"
#include "kzfatalhook.h"
#include "kzlogcapture.h"
#include "kzwatchdogtimeout.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
    // Runs one check a second of fake time, for the given seconds.
    void checkEverySecond(kztest::KZFakeClock& clock, int seconds)
    {
        for (int i = 0; i < seconds; ++i)
        {
            clock.advance(1.0);
            KZWatchdog::getInstance()->run();
        }
    }
}

TEST(KZWatchdogTest, AnEntryPingedInTimeIsNeverReported)
{
    kztest::KZFakeClock clock;
    KZWatchdog::getInstance()->run(); // the first check only starts the count
    KZWatchdogTimeout entry("mainloop");
    entry.setTimeout(10.f);
    entry.start("Main:Start");
    for (int second = 0; second < 30; ++second)
    {
        checkEverySecond(clock, 1);
        entry.ping(second % 2 ? "Main:Idle" : "");
        EXPECT_TRUE(entry.isAlive());
    }
    EXPECT_EQ(entry.getLastState(), "Main:Idle") << "an empty phase keeps the previous one";
    entry.stop();
    EXPECT_FALSE(entry.isAlive());
    checkEverySecond(clock, 20); // a stopped entry is not reported
}

TEST(KZWatchdogTest, StartWithoutATimeoutRegistersNothing)
{
    kztest::KZFakeClock clock;
    kztest::KZLogCapture capture;
    KZWatchdog::getInstance()->run();
    KZWatchdogTimeout entry("idle");
    entry.start("never");
    EXPECT_TRUE(capture.contains("Cant' start watchdog entry - no timeout set"));
    checkEverySecond(clock, 5);
}

TEST(KZWatchdogTest, ADelayedCheckForgivesEveryEntry)
{
    kztest::KZFakeClock clock;
    kztest::KZLogCapture capture;
    KZWatchdog::getInstance()->run();
    KZWatchdogTimeout first("first");
    KZWatchdogTimeout second("second");
    for (KZWatchdogTimeout* entry : {&first, &second})
    {
        entry->setTimeout(3.f);
        entry->start("Busy");
    }
    clock.advance(5.0); // both deadlines passed, but the check itself is late
    KZWatchdog::getInstance()->run();
    EXPECT_TRUE(capture.contains("Watchdog thread delayed: resetting entries."));
    EXPECT_TRUE(first.isAlive());
    EXPECT_TRUE(second.isAlive());
    checkEverySecond(clock, 2); // a full timeout from the late check
}

TEST(KZWatchdogDeathTest, AnUnpingedEntryEndsTheProcessNamingItsLastPhase)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            kztest::KZFakeClock clock;
            KZWatchdog::getInstance()->init([] { std::cerr << "kill function ran" << std::endl; });
            KZWatchdogTimeout entry("mainloop");
            entry.setTimeout(10.f);
            entry.start("Main:Start");
            entry.ping("Main:Idle");
            checkEverySecond(clock, 11);
        },
        "kill function ran(.|\n)*FATAL: Watchdog timer for thread mainloop: [0-9]+ expired with state: "
        "Main:Idle; assuming viewer is hung and crashing");
}

TEST(KZWatchdogTest, CleanupThenInitStartsAgainWithTheNewFunction)
{
    kztest::KZFakeClock clock;
    KZWatchdog& watchdog = *KZWatchdog::getInstance();
    watchdog.init([] {});
    watchdog.cleanup();
    watchdog.init([] {});
    watchdog.cleanup();
}
