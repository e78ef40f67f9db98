#include "kzframetimer.h"

#include "kzfakeclock.h"
#include "kzframedriver.h"
#include "kztimer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kztest::KZFakeClock;
using kztest::KZFrameDriver;

namespace
{
    // A fresh program start on a fake clock, and a main loop to drive it.
    class KZFrameTimerTest : public testing::Test
    {
    protected:
        KZFakeClock clock;
        KZFrameDriver frames{clock};
    };
}

TEST_F(KZFrameTimerTest, UpdateFrameTimeTakesOneClockReadingPerFrame)
{
    EXPECT_EQ(KZFrameTimer::sStartTotalTime, KZFakeClock::START_WALL_MICROS);
    EXPECT_EQ(KZFrameTimer::sFrameTime, 0.0);

    frames.step(0.5);
    EXPECT_EQ(KZFrameTimer::sTotalTime, KZFakeClock::START_WALL_MICROS + 500000);
    EXPECT_DOUBLE_EQ(KZFrameTimer::sTotalSeconds, KZFakeClock::START_WALL_MICROS * 0.000001 + 0.5);
    EXPECT_DOUBLE_EQ(KZFrameTimer::sFrameTime, 0.5);
    // The first frame's delta is the time since start-up.
    EXPECT_EQ(KZFrameTimer::sFrameDeltaTime, 500000u);
    EXPECT_EQ(KZFrameTimer::sFrameCount, 1u);

    frames.step(0.25);
    EXPECT_FLOAT_EQ(KZFrameTimer::getFrameDeltaTimeF32(), 0.25f);
    EXPECT_DOUBLE_EQ(KZFrameTimer::sFrameTime, 0.75);
    EXPECT_EQ(KZFrameTimer::sFrameCount, 2u);

    // Between frames the frame state stands still.
    clock.advance(10.0);
    EXPECT_DOUBLE_EQ(KZFrameTimer::sFrameTime, 0.75);
}

TEST_F(KZFrameTimerTest, SteppingTheWallClockBackKeepsFrameTimeGoing)
{
    frames.step(1.0);
    clock.setWallBack(3600.0);
    frames.step(1.0);
    EXPECT_EQ(KZFrameTimer::sFrameDeltaTime, 1000000u);
    EXPECT_DOUBLE_EQ(KZFrameTimer::sFrameTime, 2.0);
}

TEST_F(KZFrameTimerTest, ElapsedAndExpiryFollowTheFrames)
{
    KZFrameTimer timer;
    EXPECT_FALSE(timer.getStarted());
    frames.step(1.0);
    timer.start();
    EXPECT_TRUE(timer.getStarted());
    EXPECT_TRUE(timer.hasExpired()); // expiry is the start until set
    frames.step(2.0);
    EXPECT_FLOAT_EQ(timer.getElapsedTimeF32(), 2.f);

    timer.resetWithExpiry(1.5f);
    EXPECT_FLOAT_EQ(timer.getElapsedTimeF32(), 0.f);
    frames.step(1.4);
    EXPECT_FALSE(timer.hasExpired());
    frames.step(0.2);
    EXPECT_TRUE(timer.hasExpired());

    timer.reset();
    EXPECT_FLOAT_EQ(timer.getElapsedTimeF32(), 0.f);
    EXPECT_TRUE(timer.hasExpired());

    // A stopped timer reports its raw start time, the frame time of the reset.
    timer.stop();
    frames.step(5.0);
    EXPECT_FLOAT_EQ(timer.getElapsedTimeF32(), 4.6f);
}

TEST_F(KZFrameTimerTest, PauseKeepsTheElapsedTimeUntilUnpaused)
{
    KZFrameTimer timer;
    timer.start();
    frames.step(3.0);
    timer.pause();
    EXPECT_FALSE(timer.getStarted());
    EXPECT_FLOAT_EQ(timer.getElapsedTimeF32(), 3.f);
    timer.pause(); // pausing twice changes nothing
    frames.step(5.0);
    EXPECT_FLOAT_EQ(timer.getElapsedTimeF32(), 3.f);

    timer.unpause();
    EXPECT_TRUE(timer.getStarted());
    EXPECT_FLOAT_EQ(timer.getElapsedTimeF32(), 3.f);
    timer.unpause(); // and so does unpausing twice
    frames.step(1.0);
    EXPECT_FLOAT_EQ(timer.getElapsedTimeF32(), 4.f);
}

TEST_F(KZFrameTimerTest, SetTimerExpirySecCountsFromTheStart)
{
    KZFrameTimer timer;
    frames.step(1.0);
    timer.start();
    frames.step(4.0);
    timer.setTimerExpirySec(5.f); // started 4 s ago: 1 s left
    frames.step(0.9);
    EXPECT_FALSE(timer.hasExpired());
    frames.step(0.2);
    EXPECT_TRUE(timer.hasExpired());
}

TEST_F(KZFrameTimerTest, CheckExpirationAndResetRearmsFromTheCurrentFrame)
{
    KZFrameTimer timer;
    timer.start();
    timer.resetWithExpiry(2.f);
    frames.step(1.0);
    EXPECT_FALSE(timer.checkExpirationAndReset(2.f));
    frames.step(1.5);
    EXPECT_TRUE(timer.checkExpirationAndReset(2.f));
    EXPECT_FLOAT_EQ(timer.getElapsedTimeF32(), 0.f);
    frames.step(1.9);
    EXPECT_FALSE(timer.checkExpirationAndReset(2.f));
    frames.step(0.2);
    EXPECT_TRUE(timer.checkExpirationAndReset(2.f));
}

TEST_F(KZFrameTimerTest, SetExpiryAtTakesSecondsSinceTheEpoch)
{
    frames.step(3.0);
    KZFrameTimer timer;
    timer.start();
    timer.setExpiryAt(clock.wallSeconds() + 10.0);
    EXPECT_FLOAT_EQ(timer.getElapsedTimeF32(), 0.f);
    frames.step(9.9);
    EXPECT_FALSE(timer.hasExpired());
    frames.step(0.2);
    EXPECT_TRUE(timer.hasExpired());
}

TEST_F(KZFrameTimerTest, DriverRunsHooksInOrderAfterTheFrameUpdate)
{
    std::vector<std::string> calls;
    frames.addFrameHook(
        [&]
        {
            calls.push_back("first@" + std::to_string(KZFrameTimer::sFrameCount));
            if (KZFrameTimer::sFrameCount == 2)
                frames.addFrameHook([&] { calls.push_back("late@" + std::to_string(KZFrameTimer::sFrameCount)); });
        });
    frames.addFrameHook([&] { calls.push_back("second@" + std::to_string(KZFrameTimer::sFrameCount)); });

    frames.run(3, 0.1);
    const std::vector<std::string> expected = {"first@1", "second@1", "first@2", "second@2",
                                               "late@2",  "first@3",  "second@3", "late@3"};
    EXPECT_EQ(calls, expected);
    EXPECT_NEAR(KZFrameTimer::sFrameTime, 0.3, 1e-9);
    EXPECT_EQ(clock.monotonicMicros(), KZFakeClock::START_MONOTONIC_MICROS + 300000);
}

TEST(KZFrameDriver, EachFakeClockStartsTheFramesAfresh)
{
    {
        KZFakeClock clock;
        KZFrameDriver frames(clock);
        frames.run(5, 1.0);
    }
    KZFakeClock clock;
    EXPECT_EQ(KZFrameTimer::sFrameCount, 0u);
    EXPECT_EQ(KZFrameTimer::sFrameTime, 0.0);
    EXPECT_EQ(KZFrameTimer::sStartTotalTime, KZFakeClock::START_WALL_MICROS);
    EXPECT_EQ(totalTime(), KZFakeClock::START_WALL_MICROS);
}
