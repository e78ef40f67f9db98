#include "kztraceblocktimer.h"

#include "kzfakeblocktimerclock.h"
#include "kzfakeclock.h"
#include "kzlogcapture.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace KZTrace;

namespace
{
    BlockTimerStatHandle sOuter("blocktimer_test_outer");
    BlockTimerStatHandle sInner("blocktimer_test_inner");

    // A thread timer stack set up by hand, as a recorder would, over one
    // current group; the clock is the fake monotonic clock, in microseconds.
    class KZTraceBlockTimerTest : public testing::Test
    {
    protected:
        KZTraceBlockTimerTest()
        {
            mRecord.mTimeBlock = &BlockTimer::getRootTimeBlock();
            KZThreadLocalSingletonPointer<BlockTimerStackRecord>::setInstance(&mRecord);
            mGroup.reset();
            mGroup.makeCurrent();
        }
        ~KZTraceBlockTimerTest() override
        {
            AccumulatorBufferGroup::clearCurrent();
            KZThreadLocalSingletonPointer<BlockTimerStackRecord>::setInstance(nullptr);
        }

        const TimeBlockAccumulator& of(const BlockTimerStatHandle& block)
        {
            return mGroup.mStackTimers[block.getIndex()];
        }

        kztest::KZFakeClock mClock;
        kztest::KZFakeBlockTimerClock mBlockClock{mClock};
        BlockTimerStackRecord mRecord;
        AccumulatorBufferGroup mGroup;
    };

    std::atomic<U64> sSteppingMicros{0};
    U64 steppingClock()
    {
        return sSteppingMicros += 1000;
    }
}

TEST_F(KZTraceBlockTimerTest, InnerBlockIsLeftOutOfTheOuterBlocksSelfTime)
{
    {
        BlockTimer outer(sOuter);
        mClock.advanceMicros(1000);
        {
            BlockTimer inner(sInner);
            mClock.advanceMicros(2000);
        }
        mClock.advanceMicros(3000);
    }
    EXPECT_EQ(of(sOuter).mTotalTimeCounter, 6000u);
    EXPECT_EQ(of(sOuter).mSelfTimeCounter, 4000u);
    EXPECT_EQ(of(sOuter).mCalls, 1);
    EXPECT_EQ(of(sInner).mTotalTimeCounter, 2000u);
    EXPECT_EQ(of(sInner).mSelfTimeCounter, 2000u);
    EXPECT_EQ(of(sInner).mLastCaller, &sOuter);
    EXPECT_EQ(of(sOuter).mLastCaller, &BlockTimer::getRootTimeBlock());
    EXPECT_EQ(of(sOuter).mActiveCount, 0);
    EXPECT_EQ(mRecord.mActiveTimer, nullptr);
    EXPECT_EQ(mRecord.mTimeBlock, &BlockTimer::getRootTimeBlock());
    EXPECT_EQ(mRecord.mChildTime, 6000u);
}

TEST_F(KZTraceBlockTimerTest, UpdateTimesAccountsRunningTimersWithoutACall)
{
    {
        BlockTimer outer(sOuter);
        mClock.advanceMicros(1000);
        {
            BlockTimer inner(sInner);
            mClock.advanceMicros(2000);
            BlockTimer::updateTimes();
            EXPECT_EQ(of(sOuter).mTotalTimeCounter, 3000u);
            EXPECT_EQ(of(sOuter).mSelfTimeCounter, 1000u);
            EXPECT_EQ(of(sInner).mTotalTimeCounter, 2000u);
            EXPECT_EQ(of(sInner).mSelfTimeCounter, 2000u);
            EXPECT_EQ(of(sOuter).mCalls, 0);
            EXPECT_EQ(of(sInner).mCalls, 0);
            EXPECT_EQ(of(sInner).mActiveCount, 1);
            mClock.advanceMicros(1000);
        }
        mClock.advanceMicros(1000);
    }
    // The whole run is counted once, and the inner block's share stays out of
    // the outer block's self time across the update.
    EXPECT_EQ(of(sInner).mTotalTimeCounter, 3000u);
    EXPECT_EQ(of(sInner).mSelfTimeCounter, 3000u);
    EXPECT_EQ(of(sOuter).mTotalTimeCounter, 5000u);
    EXPECT_EQ(of(sOuter).mSelfTimeCounter, 2000u);
    EXPECT_EQ(of(sOuter).mCalls, 1);
}

TEST_F(KZTraceBlockTimerTest, StartingOutsideTheRecordedParentMarksTheBlockToMoveUp)
{
    mGroup.mStackTimers[sInner.getIndex()].mParent = &sOuter;
    {
        BlockTimer outer(sOuter);
        BlockTimer inner(sInner);
    }
    EXPECT_FALSE(of(sInner).mMoveUpTree);
    {
        BlockTimer inner(sInner);
    }
    EXPECT_TRUE(of(sInner).mMoveUpTree);
}

TEST_F(KZTraceBlockTimerTest, TimersOnAThreadWithoutATimerStackRecordNothing)
{
    KZThreadLocalSingletonPointer<BlockTimerStackRecord>::setInstance(nullptr);
    {
        BlockTimer outer(sOuter);
        mClock.advanceMicros(1000);
    }
    EXPECT_EQ(of(sOuter).mCalls, 0);
    EXPECT_EQ(of(sOuter).mActiveCount, 0);
    EXPECT_EQ(of(sOuter).mTotalTimeCounter, 0u);
}

TEST_F(KZTraceBlockTimerTest, AStoppedClockFallsBackToTheMonotonicClock)
{
    kztest::KZLogCapture log;
    BlockTimer::recalibrateForTests();
    EXPECT_EQ(BlockTimer::countsPerSecond(), 1000000u);
    EXPECT_EQ(BlockTimer::getCPUClockCount64(), mClock.monotonicMicros());
    EXPECT_EQ(BlockTimer::getCPUClockCount32(), static_cast<U32>(mClock.monotonicMicros() >> 8));
    EXPECT_TRUE(log.contains("block timers use the monotonic clock"));
}

TEST(KZTraceBlockTimer, CountsPerSecondFromAMeasurement)
{
    struct Case
    {
        const char* what;
        U64 counts;
        U64 micros;
        U64 perSecond;
    };
    const Case cases[] = {
        {"a 2,400 MHz counter over a millisecond", 2400000, 1000, 2400000000ull},
        {"the monotonic clock itself", 20000, 20000, 1000000},
        {"no time passed", 5000, 0, 0},
        {"a long measurement does not overflow", 4000000000000ull, 1000000, 4000000000000ull},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(BlockTimer::countsPerSecondFrom(c.counts, c.micros), c.perSecond) << c.what;
    }
}

TEST(KZTraceBlockTimer, AMovingClockCalibratesTheTimeStampCounter)
{
    BlockTimer::recalibrateForTests();
    kz_set_clock_hooks(&steppingClock, nullptr);
    const U64 perSecond = BlockTimer::countsPerSecond();
    const U64 monotonicAfterCalibration = sSteppingMicros;
    const U64 first = BlockTimer::getCPUClockCount64();
    const U64 second = BlockTimer::getCPUClockCount64();
    const U64 monotonicAfterReadings = sSteppingMicros;
    kz_set_clock_hooks(nullptr, nullptr);
    BlockTimer::recalibrateForTests();

    EXPECT_GT(perSecond, 0u);
    EXPECT_GE(second, first);
    // The readings came from the counter: the monotonic clock was not asked.
    EXPECT_EQ(monotonicAfterReadings, monotonicAfterCalibration);
}
