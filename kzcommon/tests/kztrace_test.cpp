#include "kztrace.h"

#include "kzfakeclock.h"
#include "kzfatalhook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KZTrace;

namespace
{
    CountStatHandle<> sPlain("trace_test_plain", "a plain count");
    CountStatHandle<F64Percent> sPercent("trace_test_percent");
    CountStatHandle<F64Seconds> sSeconds("trace_test_seconds");
    SampleStatHandle<F64Milliseconds> sMilliseconds("trace_test_milliseconds");
    SampleStatHandle<F64Bytes> sBytes("trace_test_bytes");
    SampleStatHandle<F64Kilobytes> sKilobytes("trace_test_kilobytes");
    EventStatHandle<F64Megabytes> sMegabytes("trace_test_megabytes");
    EventStatHandle<F64Kilotriangles> sKilotriangles("trace_test_kilotriangles");
    EventStatHandle<F64Meters> sMeters("trace_test_meters");
    EventStatHandle<S32> sInteger("trace_test_integer");
    CountStatHandle<bool> sFlag("trace_test_flag");

    // Feeds one group made current for the test, then leaves the thread
    // without a current group.
    class KZTraceStatTest : public testing::Test
    {
    protected:
        KZTraceStatTest()
        {
            mGroup.reset();
            mGroup.makeCurrent();
        }
        ~KZTraceStatTest() override { AccumulatorBufferGroup::clearCurrent(); }

        kztest::KZFakeClock mClock;
        AccumulatorBufferGroup mGroup;
    };
}

TEST(KZTraceStat, UnitLabelsFollowTheValueType)
{
    const std::vector<std::pair<const StatBase*, std::string>> cases = {
        {&sPlain, ""},        {&sPercent, "%"},     {&sSeconds, "s"},     {&sMilliseconds, "ms"},
        {&sBytes, "B"},       {&sKilobytes, "KB"},  {&sMegabytes, "MB"},  {&sKilotriangles, "ktris"},
        {&sMeters, "m"},      {&sInteger, ""},      {&sFlag, ""},
    };
    for (const auto& [stat, label] : cases)
    {
        EXPECT_EQ(stat->getUnitLabel(), label) << stat->getName();
    }
}

TEST(KZTraceStat, StatsAreFoundByNameWithinTheirKind)
{
    EXPECT_EQ(StatType<CountAccumulator>::getInstance("trace_test_plain").get(), &sPlain);
    EXPECT_EQ(StatType<EventAccumulator>::getInstance("trace_test_plain"), nullptr);
    EXPECT_EQ(sPlain.getDescription(), "a plain count");
    EXPECT_EQ(sPercent.getDescription(), "");
    EXPECT_NE(sPlain.getIndex(), sPercent.getIndex());
}

TEST_F(KZTraceStatTest, ValuesInAnotherUnitAreConvertedIntoTheStatsUnit)
{
    add(sPercent, F64Ratio(0.25));
    add(sSeconds, 2.5);
    add(sFlag, true);
    sample(sMilliseconds, F64Seconds(1.5));
    sample(sKilobytes, F64Bytes(2048));
    record(sMegabytes, F64Kilobytes(512));
    record(sInteger, 7);

    EXPECT_DOUBLE_EQ(mGroup.mCounts[sPercent.getIndex()].mSum, 25.0);
    EXPECT_DOUBLE_EQ(mGroup.mCounts[sSeconds.getIndex()].mSum, 2.5);
    EXPECT_DOUBLE_EQ(mGroup.mCounts[sFlag.getIndex()].mSum, 1.0);
    EXPECT_DOUBLE_EQ(mGroup.mSamples[sMilliseconds.getIndex()].mLastValue, 1500.0);
    EXPECT_DOUBLE_EQ(mGroup.mSamples[sKilobytes.getIndex()].mLastValue, 2.0);
    EXPECT_DOUBLE_EQ(mGroup.mEvents[sMegabytes.getIndex()].mLastValue, 0.5);
    EXPECT_DOUBLE_EQ(mGroup.mEvents[sInteger.getIndex()].mLastValue, 7.0);
}

TEST_F(KZTraceStatTest, SamplesAreTimedByTheClock)
{
    sample(sBytes, 10);
    mClock.advance(2.0);
    sample(sBytes, 20);
    mClock.advance(1.0);
    mGroup.sync();
    const SampleAccumulator& bytes = mGroup.mSamples[sBytes.getIndex()];
    EXPECT_DOUBLE_EQ(bytes.mSum, 40.0);
    EXPECT_DOUBLE_EQ(bytes.mTotalSamplingTime, 3.0);
}

TEST(KZTraceStatDeathTest, TwoStatsOfOneKindCannotShareAName)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            EventStatHandle<> again("trace_test_megabytes");
        },
        "instance with key 'trace_test_megabytes' already exists!");
}
