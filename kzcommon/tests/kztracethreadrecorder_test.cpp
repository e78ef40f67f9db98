#include "kztracethreadrecorder.h"

#include "kzfakeblocktimerclock.h"
#include "kzfakeclock.h"
#include "kzfatalhook.h"
#include "kzlogcapture.h"
#include "kztrace.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace KZTrace;

namespace
{
    CountStatHandle<> sRecorderCount("recorder_test_count");
    SampleStatHandle<> sRecorderSample("recorder_test_sample");
    BlockTimerStatHandle sRecorderOuter("recorder_test_outer");
    BlockTimerStatHandle sRecorderInner("recorder_test_inner");

    // A master recorder on this thread, on the fake clock; two groups A and B
    // emptied for recording.
    class KZTraceThreadRecorderTest : public testing::Test
    {
    protected:
        KZTraceThreadRecorderTest()
        {
            mA.reset();
            mB.reset();
        }

        static F64 sum(const AccumulatorBufferGroup& group) { return group.mCounts[sRecorderCount.getIndex()].mSum; }
        static const SampleAccumulator& held(const AccumulatorBufferGroup& group)
        {
            return group.mSamples[sRecorderSample.getIndex()];
        }

        kztest::KZFakeClock mClock;
        kztest::KZFakeBlockTimerClock mBlockClock{mClock};
        ThreadRecorder mRecorder;
        AccumulatorBufferGroup mA;
        AccumulatorBufferGroup mB;
    };
}

TEST_F(KZTraceThreadRecorderTest, StartsWithTheRootTimerRunningAndEveryBlockUnderTheRoot)
{
    BlockTimerStatHandle& root = BlockTimer::getRootTimeBlock();
    EXPECT_EQ(get_thread_recorder(), &mRecorder);
    EXPECT_EQ(root.getCurrentAccumulator().mActiveCount, 1);
    for (const BlockTimerStatHandle* block : {&sRecorderOuter, &sRecorderInner})
    {
        const TimeBlockTreeNode* node = mRecorder.getTimeBlockTreeNode(block->getIndex());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->mBlock, block);
        EXPECT_EQ(node->mParent, &root);
        EXPECT_EQ(block->getCurrentAccumulator().mParent, &root);
    }
    EXPECT_EQ(mRecorder.getTimeBlockTreeNode(AccumulatorBuffer<TimeBlockAccumulator>::size()), nullptr);
}

TEST_F(KZTraceThreadRecorderTest, StoppingTheNewestRecordingHandsItsDataDown)
{
    AccumulatorBufferGroup* partialA = mRecorder.activate(&mA);
    EXPECT_TRUE(partialA->isCurrent());
    add(sRecorderCount, 2);
    EXPECT_EQ(sum(*partialA), 2.0);

    AccumulatorBufferGroup* partialB = mRecorder.activate(&mB);
    add(sRecorderCount, 3);
    mRecorder.deactivate(&mB);
    EXPECT_EQ(sum(mB), 3.0);
    EXPECT_TRUE(partialA->isCurrent());
    EXPECT_EQ(sum(*partialA), 5.0);
    (void)partialB;

    mRecorder.deactivate(&mA);
    EXPECT_EQ(sum(mA), 5.0);
}

TEST_F(KZTraceThreadRecorderTest, StoppingAnOlderRecordingLeavesTheNewerOneCurrent)
{
    mRecorder.activate(&mA);
    sample(sRecorderSample, 4.0);
    mClock.advance(1.0);
    AccumulatorBufferGroup* partialB = mRecorder.activate(&mB);
    // B continues the sample A held.
    EXPECT_EQ(held(*partialB).mLastValue, 4.0);
    add(sRecorderCount, 7);
    mClock.advance(1.0);

    mRecorder.deactivate(&mA);
    EXPECT_TRUE(partialB->isCurrent());
    EXPECT_EQ(sum(mB), 7.0);
    EXPECT_EQ(sum(mA), 7.0);
    EXPECT_DOUBLE_EQ(held(mA).mSum, 8.0);
    EXPECT_DOUBLE_EQ(held(mB).mSum, 4.0);

    add(sRecorderCount, 1);
    mRecorder.deactivate(&mB);
    EXPECT_EQ(sum(mB), 8.0);
    EXPECT_EQ(sum(mA), 7.0);
}

TEST_F(KZTraceThreadRecorderTest, BringingUpToDateStopsAtTheGivenRecording)
{
    mRecorder.activate(&mA);
    mRecorder.activate(&mB);
    add(sRecorderCount, 1);
    mRecorder.bringUpToDate(&mB);
    EXPECT_EQ(sum(mB), 1.0);
    EXPECT_EQ(sum(mA), 0.0);

    add(sRecorderCount, 2);
    mRecorder.bringUpToDate(&mA);
    EXPECT_EQ(sum(mB), 3.0);
    EXPECT_EQ(sum(mA), 3.0);

    mRecorder.deactivate(&mB);
    mRecorder.deactivate(&mA);
}

TEST_F(KZTraceThreadRecorderTest, BringingUpToDateAccountsRunningTimers)
{
    mRecorder.activate(&mA);
    {
        BlockTimer outer(sRecorderOuter);
        mClock.advanceMicros(250);
        mRecorder.bringUpToDate(&mA);
        EXPECT_EQ(mA.mStackTimers[sRecorderOuter.getIndex()].mTotalTimeCounter, 250u);
        mClock.advanceMicros(100);
    }
    mRecorder.deactivate(&mA);
    EXPECT_EQ(mA.mStackTimers[sRecorderOuter.getIndex()].mTotalTimeCounter, 350u);
    EXPECT_EQ(mA.mStackTimers[sRecorderOuter.getIndex()].mCalls, 1);
}

TEST_F(KZTraceThreadRecorderTest, ActivationTakesTimerParentsFromTheTree)
{
    mRecorder.getTimeBlockTreeNode(sRecorderInner.getIndex())->mParent = &sRecorderOuter;
    AccumulatorBufferGroup* partial = mRecorder.activate(&mA);
    EXPECT_EQ(partial->mStackTimers[sRecorderInner.getIndex()].mParent, &sRecorderOuter);
    mRecorder.deactivate(&mA);
}

TEST_F(KZTraceThreadRecorderTest, BringingUpAnInactiveRecordingWarns)
{
    kztest::KZLogCapture log;
    EXPECT_EQ(mRecorder.bringUpToDate(&mA), mRecorder.bringUpToDate(nullptr));
    EXPECT_EQ(log.count("Recording not active on this thread"), 2u);
}

TEST(KZTraceThreadRecorderDeathTest, DeactivatingAnInactiveRecordingIsFatal)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            kztest::KZFakeClock clock;
            kztest::KZFakeBlockTimerClock blockClock(clock);
            ThreadRecorder recorder;
            AccumulatorBufferGroup group;
            recorder.deactivate(&group);
        },
        kztest::exactFatalPattern("ASSERT (recording_it != mActiveRecordings.end())"));
}

TEST_F(KZTraceThreadRecorderTest, DestroyingARecorderLeavesTheThreadWithoutRecording)
{
    {
        ThreadRecorder inner;
        EXPECT_EQ(get_thread_recorder(), &inner);
    }
    EXPECT_EQ(get_thread_recorder(), nullptr);
    EXPECT_EQ(KZThreadLocalSingletonPointer<BlockTimerStackRecord>::getInstance(), nullptr);
    EXPECT_EQ(KZThreadLocalSingletonPointer<CountAccumulator>::getInstance(), nullptr);
}

TEST_F(KZTraceThreadRecorderTest, MasterMergesWhatAChildOffersOnceAndForgetsItWhenItGoes)
{
    set_master_thread_recorder(&mRecorder);
    AccumulatorBufferGroup* partial = mRecorder.activate(&mA);
    std::promise<F64> offered;
    std::promise<void> pulled;
    std::thread worker(
        [&]
        {
            // Fed before the thread records: part of what the child offers.
            add(sRecorderCount, 11);
            const F64 image = AccumulatorBuffer<CountAccumulator>()[sRecorderCount.getIndex()].mSum;
            {
                ThreadRecorder child(*get_master_thread_recorder());
                offered.set_value(image);
                pulled.get_future().wait();
            }
        });
    const F64 image = offered.get_future().get();
    mRecorder.pullFromChildren();
    EXPECT_EQ(sum(*partial), image);
    mRecorder.pullFromChildren();
    EXPECT_EQ(sum(*partial), image);
    pulled.set_value();
    worker.join();

    // A destroyed child is no longer visited.
    mRecorder.pullFromChildren();
    EXPECT_EQ(sum(*partial), image);
    mRecorder.deactivate(&mA);
    set_master_thread_recorder(nullptr);
}
