#include "kztracerecording.h"

#include "kzfakeblocktimerclock.h"
#include "kzfakeclock.h"
#include "kztracethreadrecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

using namespace KZTrace;

namespace
{
    CountStatHandle<> sRecordingCount("recording_test_count");
    SampleStatHandle<> sRecordingSample("recording_test_sample");
    EventStatHandle<> sRecordingEvent("recording_test_event");
    BlockTimerStatHandle sRecordingBlock("recording_test_block");

    constexpr F64 INFINITE = std::numeric_limits<F64>::infinity();

    // This thread records on the fake clock.
    class KZTraceRecordingTest : public testing::Test
    {
    protected:
        kztest::KZFakeClock mClock;
        kztest::KZFakeBlockTimerClock mBlockClock{mClock};
        ThreadRecorder mRecorder;
    };

    // A ring moved on once per period, with count i + 1 fed in period i.
    void feedPeriods(PeriodicRecording& ring, int periods, kztest::KZFakeClock& clock)
    {
        for (int i = 0; i < periods; ++i)
        {
            add(sRecordingCount, i + 1);
            clock.advance(1.0);
            ring.nextPeriod();
        }
    }
}

TEST_F(KZTraceRecordingTest, CountsAddUpOverTheStartedTime)
{
    Recording recording(Recording::STARTED);
    add(sRecordingCount, 3);
    EXPECT_EQ(recording.getSum(sRecordingCount), 3.0);
    mClock.advance(2.0);
    add(sRecordingCount, 1);
    recording.stop();
    add(sRecordingCount, 100);
    EXPECT_EQ(recording.getSum(sRecordingCount), 4.0);
    EXPECT_EQ(recording.getSampleCount(sRecordingCount), 2);
    EXPECT_DOUBLE_EQ(recording.getDuration().value(), 2.0);
    EXPECT_DOUBLE_EQ(recording.getPerSec(sRecordingCount), 2.0);
}

TEST_F(KZTraceRecordingTest, ControlsKeepOrClearTheData)
{
    Recording recording(Recording::STARTED);
    add(sRecordingCount, 1);
    recording.start();
    EXPECT_EQ(recording.getSum(sRecordingCount), 1.0);
    recording.stop();
    recording.resume();
    add(sRecordingCount, 1);
    EXPECT_EQ(recording.getSum(sRecordingCount), 2.0);
    recording.restart();
    EXPECT_EQ(recording.getPlayState(), Recording::STARTED);
    EXPECT_EQ(recording.getSum(sRecordingCount), 0.0);
    add(sRecordingCount, 5);
    EXPECT_EQ(recording.getSum(sRecordingCount), 5.0);
}

TEST_F(KZTraceRecordingTest, RestartingARunningRecordingLeavesOlderRecordingsTheirData)
{
    Recording outer(Recording::STARTED);
    Recording inner(Recording::STARTED);
    add(sRecordingCount, 1);
    inner.restart();
    EXPECT_EQ(inner.getSum(sRecordingCount), 0.0);
    add(sRecordingCount, 2);
    EXPECT_EQ(inner.getSum(sRecordingCount), 2.0);
    EXPECT_EQ(outer.getSum(sRecordingCount), 3.0);
}

TEST_F(KZTraceRecordingTest, AllNegativeValuesReportANegativeMaximum)
{
    Recording recording(Recording::STARTED);
    for (F64 value : {-5.0, -3.0, -8.0})
    {
        sample(sRecordingSample, value);
        record(sRecordingEvent, value);
        mClock.advance(1.0);
    }
    // Values only on the active side, then only on the own side.
    for (int side = 0; side < 2; ++side)
    {
        SCOPED_TRACE(side == 0 ? "started" : "stopped");
        EXPECT_EQ(recording.getMax(sRecordingSample), -3.0);
        EXPECT_EQ(recording.getMin(sRecordingSample), -8.0);
        EXPECT_EQ(recording.getMax(sRecordingEvent), -3.0);
        EXPECT_EQ(recording.getMin(sRecordingEvent), -8.0);
        recording.stop();
    }
}

TEST_F(KZTraceRecordingTest, ARecordingWithoutValuesAnswersNeutrally)
{
    Recording recording(Recording::STARTED);
    EXPECT_EQ(recording.getSum(sRecordingCount), 0.0);
    EXPECT_FALSE(recording.hasValue(sRecordingSample));
    EXPECT_FALSE(recording.hasValue(sRecordingEvent));
    EXPECT_EQ(recording.getMin(sRecordingSample), INFINITE);
    EXPECT_EQ(recording.getMax(sRecordingSample), -INFINITE);
    EXPECT_EQ(recording.getMin(sRecordingEvent), INFINITE);
    EXPECT_EQ(recording.getMax(sRecordingEvent), -INFINITE);
    EXPECT_TRUE(std::isnan(recording.getMean(sRecordingSample)));
    EXPECT_TRUE(std::isnan(recording.getMean(sRecordingEvent)));
    EXPECT_EQ(recording.getSum(sRecordingEvent), 0.0);
}

TEST_F(KZTraceRecordingTest, EventQueriesCombineOwnAndActiveData)
{
    Recording recording(Recording::STARTED);
    record(sRecordingEvent, 2.0);
    record(sRecordingEvent, 4.0);
    // Own data still empty: the active mean stands alone.
    EXPECT_EQ(recording.getMean(sRecordingEvent), 3.0);

    recording.pause();
    recording.restart();
    record(sRecordingEvent, 1.0);
    record(sRecordingEvent, 3.0);
    recording.pause();
    recording.resume();
    record(sRecordingEvent, 5.0);
    EXPECT_EQ(recording.getSum(sRecordingEvent), 9.0);
    EXPECT_EQ(recording.getSampleCount(sRecordingEvent), 3);
    EXPECT_DOUBLE_EQ(recording.getMean(sRecordingEvent), 3.0);
    // The spread of 1, 3 and 5 together.
    EXPECT_DOUBLE_EQ(recording.getStandardDeviation(sRecordingEvent), std::sqrt(8.0 / 3.0));
    EXPECT_EQ(recording.getLastValue(sRecordingEvent), 5.0);
    EXPECT_EQ(recording.getMin(sRecordingEvent), 1.0);
    EXPECT_EQ(recording.getMax(sRecordingEvent), 5.0);
}

TEST_F(KZTraceRecordingTest, SampleQueriesCombineOwnAndActiveData)
{
    Recording recording(Recording::STARTED);
    sample(sRecordingSample, 10.0);
    mClock.advance(2.0);
    sample(sRecordingSample, 20.0);
    mClock.advance(1.0);
    recording.pause();
    EXPECT_DOUBLE_EQ(recording.getMean(sRecordingSample), 40.0 / 3.0);
    recording.resume();
    sample(sRecordingSample, 5.0);
    EXPECT_TRUE(recording.hasValue(sRecordingSample));
    EXPECT_EQ(recording.getSampleCount(sRecordingSample), 3);
    EXPECT_EQ(recording.getLastValue(sRecordingSample), 5.0);
    EXPECT_EQ(recording.getMin(sRecordingSample), 5.0);
    EXPECT_EQ(recording.getMax(sRecordingSample), 20.0);
}

TEST_F(KZTraceRecordingTest, AnOlderRecordingGathersWhatANewerOneTookOver)
{
    Recording older(Recording::STARTED);
    Recording newer(Recording::STARTED);
    add(sRecordingCount, 2);
    EXPECT_EQ(older.getSum(sRecordingCount), 2.0);
    EXPECT_EQ(newer.getSum(sRecordingCount), 2.0);
    add(sRecordingCount, 1);
    EXPECT_EQ(newer.getSum(sRecordingCount), 3.0);
    EXPECT_EQ(older.getSum(sRecordingCount), 3.0);
}

TEST_F(KZTraceRecordingTest, AssignmentCarriesDataAndPlayState)
{
    Recording started(Recording::STARTED);
    add(sRecordingCount, 2);
    Recording newer(Recording::STARTED);
    Recording copy;
    copy = started;
    EXPECT_EQ(copy.getPlayState(), Recording::STARTED);
    add(sRecordingCount, 1);
    EXPECT_EQ(copy.getSum(sRecordingCount), 3.0);
    EXPECT_EQ(started.getSum(sRecordingCount), 3.0);

    copy.stop();
    Recording stoppedCopy(copy);
    EXPECT_EQ(stoppedCopy.getPlayState(), Recording::STOPPED);
    add(sRecordingCount, 1);
    EXPECT_EQ(stoppedCopy.getSum(sRecordingCount), 3.0);
    EXPECT_EQ(copy.getSum(sRecordingCount), 3.0);
    EXPECT_EQ(started.getSum(sRecordingCount), 4.0);
}

TEST_F(KZTraceRecordingTest, AppendingAddsDataAndDuration)
{
    Recording first(Recording::STARTED);
    add(sRecordingCount, 2);
    mClock.advance(1.0);
    first.stop();
    Recording second(Recording::STARTED);
    add(sRecordingCount, 3);
    mClock.advance(2.0);
    second.stop();
    first.appendRecording(second);
    EXPECT_EQ(first.getSum(sRecordingCount), 5.0);
    EXPECT_DOUBLE_EQ(first.getDuration().value(), 3.0);
    EXPECT_EQ(second.getSum(sRecordingCount), 3.0);
}

TEST_F(KZTraceRecordingTest, RingWrapsOntoItsOldestPeriod)
{
    PeriodicRecording ring(3, PeriodicRecording::STARTED);
    feedPeriods(ring, 4, mClock);
    add(sRecordingCount, 5);
    EXPECT_EQ(ring.getNumRecordedPeriods(), 2u);
    EXPECT_EQ(ring.getCurRecording().getSum(sRecordingCount), 5.0);
    EXPECT_EQ(ring.getLastRecording().getSum(sRecordingCount), 4.0);
    EXPECT_EQ(ring.getPrevRecording(2).getSum(sRecordingCount), 3.0);
    // Offsets at or beyond the ring give the oldest: the period after the current one.
    EXPECT_EQ(&ring.getPrevRecording(3), &ring.getPrevRecording(2));
    EXPECT_EQ(&ring.getPrevRecording(50), &ring.getPrevRecording(2));
    // The current period has not been brought up to date.
    EXPECT_DOUBLE_EQ(ring.getDuration().value(), 2.0);

    ring.stop();
    EXPECT_EQ(ring.getNumRecordedPeriods(), 3u);
}

TEST_F(KZTraceRecordingTest, AutoResizingRingGrowsByOnePeriodPerStep)
{
    PeriodicRecording ring(0, PeriodicRecording::STARTED);
    EXPECT_EQ(&ring.getLastRecording(), &ring.getCurRecording());
    feedPeriods(ring, 5, mClock);
    EXPECT_EQ(ring.getNumRecordedPeriods(), 5u);
    for (size_t back = 1; back <= 5; ++back)
    {
        EXPECT_EQ(ring.getPrevRecording(back).getSum(sRecordingCount), 6.0 - back) << back;
    }
    ring.reset();
    EXPECT_EQ(ring.getNumRecordedPeriods(), 0u);
    EXPECT_EQ(&ring.getLastRecording(), &ring.getCurRecording());
    EXPECT_EQ(ring.getCurRecording().getPlayState(), Recording::STARTED);
}

TEST_F(KZTraceRecordingTest, OnePeriodRingReportsItsCurrentPeriodAsTheLast)
{
    PeriodicRecording ring(1, PeriodicRecording::STARTED);
    EXPECT_EQ(&ring.getLastRecording(), &ring.getCurRecording());
    ring.nextPeriod();
    EXPECT_EQ(&ring.getLastRecording(), &ring.getCurRecording());
    EXPECT_EQ(ring.getNumRecordedPeriods(), 0u);
}

TEST_F(KZTraceRecordingTest, ASampleHeldOverAPeriodChangeIsHeldFromTheNewPeriodsStart)
{
    PeriodicRecording ring(4, PeriodicRecording::STARTED);
    sample(sRecordingSample, 5.0);
    mClock.advance(1.0);
    ring.nextPeriod();
    mClock.advance(2.0);
    sample(sRecordingSample, 15.0);
    mClock.advance(1.0);
    ring.nextPeriod();
    // 5 held for two seconds, 15 for one.
    EXPECT_DOUBLE_EQ(ring.getLastRecording().getMean(sRecordingSample), 25.0 / 3.0);
    EXPECT_EQ(ring.getLastRecording().getMin(sRecordingSample), 5.0);
    EXPECT_EQ(ring.getCurRecording().getLastValue(sRecordingSample), 15.0);
}

TEST_F(KZTraceRecordingTest, AppendingARunningRingCopiesItsCompletedPeriodsInOrder)
{
    PeriodicRecording source(200, PeriodicRecording::STARTED);
    feedPeriods(source, 199, mClock);
    add(sRecordingCount, 1000); // the running period: not taken

    PeriodicRecording target(200);
    target.reset();
    target.appendPeriodicRecording(source);
    EXPECT_EQ(target.getLastRecording().getSum(sRecordingCount), 199.0);
    EXPECT_EQ(&target.getLastRecording(), &target.getPrevRecording(1));
    for (size_t back = 1; back <= 199; ++back)
    {
        ASSERT_EQ(target.getPrevRecording(back).getSum(sRecordingCount), 200.0 - back) << back;
    }
    EXPECT_EQ(target.getCurRecording().getSum(sRecordingCount), 0.0);
    EXPECT_EQ(target.getNumRecordedPeriods(), 200u);
    EXPECT_EQ(source.getCurRecording().getSum(sRecordingCount), 1000.0);
}

TEST_F(KZTraceRecordingTest, ExtendingAcceptsTheTentativePeriods)
{
    ExtendablePeriodicRecording extendable;
    extendable.start();
    add(sRecordingCount, 1);
    extendable.getPotentialRecording().nextPeriod();
    add(sRecordingCount, 2);
    extendable.getPotentialRecording().nextPeriod();
    add(sRecordingCount, 4);
    extendable.pause();
    extendable.extend();
    extendable.resume();

    PeriodicRecording& accepted = extendable.getAcceptedRecording();
    EXPECT_EQ(accepted.getPrevRecording(1).getSum(sRecordingCount), 4.0);
    EXPECT_EQ(accepted.getPrevRecording(2).getSum(sRecordingCount), 2.0);
    EXPECT_EQ(accepted.getPrevRecording(3).getSum(sRecordingCount), 1.0);
    EXPECT_EQ(accepted.getCurRecording().getPlayState(), Recording::STOPPED);
    EXPECT_EQ(extendable.getPotentialRecording().getNumRecordedPeriods(), 0u);
    EXPECT_EQ(extendable.getPotentialRecording().getCurRecording().getPlayState(), Recording::STARTED);
    add(sRecordingCount, 8);
    EXPECT_EQ(extendable.getPotentialRecording().getCurRecording().getSum(sRecordingCount), 8.0);
}

TEST_F(KZTraceRecordingTest, PeriodStatisticsLookOnlyAtCompletedPeriodsWithValues)
{
    PeriodicRecording ring(5, PeriodicRecording::STARTED);
    const struct
    {
        F64 value;   // recorded and sampled at the period's start
        bool fed;    // a sample is held on into a period without one
        F64 seconds;
        F64 count;
    } periods[] = {{4.0, true, 1.0, 1.0}, {0.0, false, 2.0, 0.0}, {12.0, true, 1.0, 1.0}, {-2.0, true, 3.0, 3.0}};
    for (const auto& period : periods)
    {
        if (period.fed)
        {
            record(sRecordingEvent, period.value);
            sample(sRecordingSample, period.value);
        }
        add(sRecordingCount, period.count);
        mClock.advance(period.seconds);
        ring.nextPeriod();
    }
    // The current period never counts.
    record(sRecordingEvent, 1000.0);
    add(sRecordingCount, 1000.0);

    EXPECT_EQ(ring.getPeriodMin(sRecordingEvent), -2.0);
    EXPECT_EQ(ring.getPeriodMax(sRecordingEvent), 12.0);
    EXPECT_DOUBLE_EQ(ring.getPeriodMean(sRecordingEvent), 14.0 / 3.0);
    EXPECT_EQ(ring.getPeriodMax(sRecordingEvent, 1), -2.0);
    EXPECT_EQ(ring.getPeriodMax(sRecordingEvent, 2), 12.0);
    EXPECT_TRUE(std::isnan(ring.getPeriodMean(sRecordingEvent, 0)));
    EXPECT_TRUE(std::isnan(ring.getPeriodMin(sRecordingEvent, 0)));

    // Period means 4, 4 (held on), 12, -2.
    EXPECT_DOUBLE_EQ(ring.getPeriodMedian(sRecordingSample), 4.0);
    EXPECT_DOUBLE_EQ(ring.getPeriodMedian(sRecordingSample, 2), 5.0);
    EXPECT_DOUBLE_EQ(ring.getPeriodMean(sRecordingSample), 4.5);
    EXPECT_EQ(ring.getPeriodMedian(sRecordingSample, 0), 0.0);

    // Rates 1, 0, 1 and 1 per second.
    EXPECT_DOUBLE_EQ(ring.getPeriodMinPerSec(sRecordingCount), 0.0);
    EXPECT_DOUBLE_EQ(ring.getPeriodMaxPerSec(sRecordingCount), 1.0);
    EXPECT_DOUBLE_EQ(ring.getPeriodMeanPerSec(sRecordingCount), 0.75);
    EXPECT_DOUBLE_EQ(ring.getPeriodMedianPerSec(sRecordingCount), 1.0);
    EXPECT_DOUBLE_EQ(ring.getPeriodMaxPerSec(sRecordingCount, 2), 1.0);
    EXPECT_TRUE(std::isnan(ring.getPeriodMeanPerSec(sRecordingCount, 0)));
}

TEST(KZTraceFrameRecording, TheRootBlockSpendsTheWholeFrame)
{
    kztest::KZFakeClock clock;
    kztest::KZFakeBlockTimerClock blockClock(clock);
    std::thread(
        [&]
        {
            ThreadRecorder recorder;
            PeriodicRecording& frames = get_frame_recording();
            EXPECT_EQ(frames.getPlayState(), PeriodicRecording::STARTED);
            EXPECT_EQ(&frames, &get_frame_recording());
            for (U64 micros : {16000u, 33000u})
            {
                {
                    BlockTimer block(sRecordingBlock);
                    clock.advanceMicros(micros / 4);
                }
                clock.advanceMicros(micros - micros / 4);
                frames.nextPeriod();
                Recording& last = frames.getLastRecording();
                EXPECT_DOUBLE_EQ(last.getSum(BlockTimer::getRootTimeBlock()).value(), micros / 1e6);
                EXPECT_DOUBLE_EQ(last.getSum(BlockTimer::getRootTimeBlock().selfTime()).value(),
                                 (micros - micros / 4) / 1e6);
                EXPECT_DOUBLE_EQ(last.getSum(sRecordingBlock).value(), (micros / 4) / 1e6);
                EXPECT_EQ(last.getSum(sRecordingBlock.callCount()), 1);
                EXPECT_DOUBLE_EQ(last.getDuration().value(), micros / 1e6);
            }
        })
        .join();
}

TEST_F(KZTraceRecordingTest, StatDeclaredAfterTheBuffersExistIsFedSafely)
{
    Recording recording(Recording::STARTED);
    // Enough late stats to outgrow every slot the current buffer was made with.
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i)
        names.push_back("recording_test_late_" + std::to_string(i));
    std::vector<std::unique_ptr<CountStatHandle<>>> late;
    for (const std::string& name : names)
    {
        late.push_back(std::make_unique<CountStatHandle<>>(name.c_str()));
        add(*late.back(), 1);
    }
    add(sRecordingCount, 2);
    EXPECT_EQ(recording.getSum(sRecordingCount), 2.0);
}
