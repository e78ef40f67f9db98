#include "kztraceaccumulators.h"

#include "kzfakeclock.h"
#include "kztrace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

using namespace KZTrace;

namespace
{
    CountStatHandle<> sFedCount("accumulators_test_count");
    SampleStatHandle<> sFedSample("accumulators_test_sample");
    EventStatHandle<> sFedEvent("accumulators_test_event");

    void runOnNewThread(const std::function<void()>& body)
    {
        std::thread(body).join();
    }

    EventAccumulator recorded(const std::vector<F64>& values)
    {
        EventAccumulator accumulator;
        for (F64 value : values) accumulator.record(value);
        return accumulator;
    }

    template <typename T>
    void expectSameFigures(const T& actual, const T& expected)
    {
        EXPECT_DOUBLE_EQ(actual.mSum, expected.mSum);
        EXPECT_DOUBLE_EQ(actual.mMean, expected.mMean);
        EXPECT_NEAR(actual.mSumOfSquares, expected.mSumOfSquares, 1e-9);
        EXPECT_EQ(actual.mMin, expected.mMin);
        EXPECT_EQ(actual.mMax, expected.mMax);
        EXPECT_EQ(actual.mNumSamples, expected.mNumSamples);
        EXPECT_EQ(actual.mLastValue, expected.mLastValue);
        if constexpr (std::is_same_v<T, SampleAccumulator>)
        {
            EXPECT_DOUBLE_EQ(actual.mTotalSamplingTime, expected.mTotalSamplingTime);
            EXPECT_EQ(actual.mLastSampleTimeStamp, expected.mLastSampleTimeStamp);
        }
    }

    // Samples (value, time) in order, then accounts the last one up to syncTime.
    SampleAccumulator sampled(const std::vector<std::pair<F64, F64>>& samples, F64 syncTime)
    {
        SampleAccumulator accumulator;
        for (const auto& [value, time] : samples) accumulator.sample(value, time);
        accumulator.sync(syncTime);
        return accumulator;
    }
}

TEST(KZTraceAccumulators, FirstSampleSetsTheFiguresButHoldsNoTimeYet)
{
    const SampleAccumulator accumulator = sampled({{10.0, 100.0}}, 100.0);
    EXPECT_EQ(accumulator.mMin, 10.0);
    EXPECT_EQ(accumulator.mMax, 10.0);
    EXPECT_EQ(accumulator.mMean, 10.0);
    EXPECT_EQ(accumulator.mNumSamples, 1);
    EXPECT_EQ(accumulator.mSum, 0.0);
    EXPECT_EQ(accumulator.mTotalSamplingTime, 0.0);
    EXPECT_TRUE(accumulator.hasValue());
}

TEST(KZTraceAccumulators, SamplesAreWeightedByTheTimeTheyWereHeld)
{
    // 10 held for two seconds, then 20 for one.
    SampleAccumulator accumulator = sampled({{10.0, 100.0}, {20.0, 102.0}}, 103.0);
    EXPECT_DOUBLE_EQ(accumulator.mSum, 40.0);
    EXPECT_DOUBLE_EQ(accumulator.mTotalSamplingTime, 3.0);
    EXPECT_DOUBLE_EQ(accumulator.mMean, 40.0 / 3.0);
    EXPECT_DOUBLE_EQ(accumulator.mSumOfSquares, 2.0 * std::pow(10.0 - 40.0 / 3.0, 2) + std::pow(20.0 - 40.0 / 3.0, 2));
    EXPECT_EQ(accumulator.mMin, 10.0);
    EXPECT_EQ(accumulator.mMax, 20.0);
    EXPECT_EQ(accumulator.mNumSamples, 2);

    const SampleAccumulator before = accumulator;
    accumulator.sync(103.0);
    expectSameFigures(accumulator, before);
}

TEST(KZTraceAccumulators, EventsKeepTheirMeanAndSumOfSquaredDeviations)
{
    const EventAccumulator accumulator = recorded({1.0, 3.0});
    EXPECT_EQ(accumulator.mMean, 2.0);
    EXPECT_EQ(accumulator.mSum, 4.0);
    EXPECT_EQ(accumulator.mSumOfSquares, 2.0);
    EXPECT_EQ(accumulator.mMin, 1.0);
    EXPECT_EQ(accumulator.mMax, 3.0);
    EXPECT_EQ(accumulator.mNumSamples, 2);
    EXPECT_EQ(accumulator.mLastValue, 3.0);
}

TEST(KZTraceAccumulators, AllNegativeValuesGiveANegativeMaximum)
{
    const EventAccumulator events = recorded({-7.0, -3.0, -5.0});
    EXPECT_EQ(events.mMax, -3.0);
    EXPECT_EQ(events.mMin, -7.0);
    const SampleAccumulator samples = sampled({{-7.0, 0.0}, {-3.0, 1.0}, {-5.0, 2.0}}, 3.0);
    EXPECT_EQ(samples.mMax, -3.0);
    EXPECT_EQ(samples.mMin, -7.0);
}

TEST(KZTraceAccumulators, AppendedEventsEqualRecordingThemAllInOne)
{
    struct Case
    {
        const char* what;
        std::vector<F64> first;
        std::vector<F64> second;
    };
    const std::vector<Case> cases = {
        {"one value after two", {1.0, 3.0}, {5.0}},
        {"unequal halves", {2.0, 4.0, 4.0, 4.0}, {5.0, 5.0, 7.0, 9.0}},
        {"negative values", {-1.0, -8.0}, {-2.0, -3.0, -4.0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<F64> all = c.first;
        all.insert(all.end(), c.second.begin(), c.second.end());
        const EventAccumulator whole = recorded(all);
        EventAccumulator appended = recorded(c.first);
        appended.addSamples(recorded(c.second), SEQUENTIAL);
        expectSameFigures(appended, whole);
    }
}

TEST(KZTraceAccumulators, AppendingKeepsOrTakesTheLastEventValueByAppendType)
{
    EventAccumulator sequential = recorded({1.0});
    sequential.addSamples(recorded({2.0}), SEQUENTIAL);
    EXPECT_EQ(sequential.mLastValue, 2.0);
    EventAccumulator alongside = recorded({1.0});
    alongside.addSamples(recorded({2.0}), NON_SEQUENTIAL);
    EXPECT_EQ(alongside.mLastValue, 1.0);
    // An empty receiver becomes a whole copy, whatever the type.
    EventAccumulator empty;
    empty.addSamples(recorded({4.0, 6.0}), NON_SEQUENTIAL);
    EXPECT_EQ(empty.mLastValue, 6.0);
    EXPECT_EQ(empty.mNumSamples, 2);
    EXPECT_EQ(empty.mMean, 5.0);
}

TEST(KZTraceAccumulators, AppendedSampleStretchesEqualSamplingThemAllInOne)
{
    // 10 from 0 s, 20 from 2 s, 5 from 3 s, accounted up to 6 s; the second
    // stretch starts at 3 s holding 20 on, as a handed-off buffer does.
    const SampleAccumulator whole = sampled({{10.0, 0.0}, {20.0, 2.0}, {5.0, 3.0}}, 6.0);
    SampleAccumulator first = sampled({{10.0, 0.0}, {20.0, 2.0}}, 3.0);
    SampleAccumulator second;
    second.reset(&first, 3.0);
    second.sample(5.0, 3.0);
    second.sync(6.0);

    first.addSamples(second, SEQUENTIAL);
    expectSameFigures(first, whole);
}

TEST(KZTraceAccumulators, SamplesAppendedAlongsideChangeNothing)
{
    SampleAccumulator receiver = sampled({{1.0, 0.0}}, 1.0);
    const SampleAccumulator before = receiver;
    receiver.addSamples(sampled({{9.0, 0.0}, {3.0, 0.5}}, 1.0), NON_SEQUENTIAL);
    expectSameFigures(receiver, before);
}

TEST(KZTraceAccumulators, ResetKeepsTheHeldValue)
{
    SampleAccumulator held = sampled({{5.0, 0.0}}, 4.0);
    held.reset(&held, 4.0);
    EXPECT_EQ(held.mLastValue, 5.0);
    EXPECT_EQ(held.mMin, 5.0);
    EXPECT_EQ(held.mMax, 5.0);
    EXPECT_EQ(held.mMean, 5.0);
    EXPECT_TRUE(held.mHasValue);
    EXPECT_EQ(held.mNumSamples, 0);
    EXPECT_EQ(held.mSum, 0.0);
    // Held from the reset on.
    held.sync(6.0);
    EXPECT_EQ(held.mSum, 10.0);

    SampleAccumulator dropped = sampled({{5.0, 0.0}}, 4.0);
    dropped.reset(nullptr, 4.0);
    EXPECT_FALSE(dropped.mHasValue);
    EXPECT_TRUE(std::isnan(dropped.mLastValue));

    EventAccumulator events = recorded({1.0, 2.0});
    events.reset(&events);
    EXPECT_EQ(events.mNumSamples, 0);
    EXPECT_TRUE(std::isnan(events.mMean));
    EXPECT_EQ(events.mLastValue, 2.0);
}

TEST(KZTraceAccumulators, TimeBlocksAddCountersAndTakeTheTreeState)
{
    TimeBlockAccumulator held;
    held.mTotalTimeCounter = 100;
    held.mSelfTimeCounter = 60;
    held.mCalls = 2;
    TimeBlockAccumulator later;
    later.mTotalTimeCounter = 10;
    later.mSelfTimeCounter = 5;
    later.mCalls = 1;
    later.mActiveCount = 3;
    later.mMoveUpTree = true;
    held.addSamples(later, NON_SEQUENTIAL);
    EXPECT_EQ(held.mTotalTimeCounter, 110u);
    EXPECT_EQ(held.mSelfTimeCounter, 65u);
    EXPECT_EQ(held.mCalls, 3);
    EXPECT_EQ(held.mActiveCount, 3);
    EXPECT_TRUE(held.mMoveUpTree);

    held.reset(nullptr);
    EXPECT_EQ(held.mTotalTimeCounter, 0u);
    EXPECT_EQ(held.mCalls, 0);
    EXPECT_EQ(held.mActiveCount, 3);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&held) % 32, 0u);
}

TEST(KZTraceAccumulatorBuffer, DefaultBufferGrowsByHalfWhenAStatOutrunsIt)
{
    using Buffer = AccumulatorBuffer<EventAccumulator>;
    ASSERT_LT(Buffer::size(), 32u);
    std::vector<std::unique_ptr<EventStatHandle<>>> stats;
    std::vector<std::pair<size_t, size_t>> growths; // (index of the stat, new size)
    while (Buffer::size() < 110)
    {
        const size_t before = Buffer::getDefaultBuffer().getStorageSize();
        stats.push_back(std::make_unique<EventStatHandle<>>(("growth_" + std::to_string(stats.size())).c_str()));
        const size_t after = Buffer::getDefaultBuffer().getStorageSize();
        if (after != before) growths.emplace_back(stats.back()->getIndex(), after);
    }
    const std::vector<std::pair<size_t, size_t>> expected = {{32, 48}, {48, 72}, {72, 108}, {108, 162}};
    EXPECT_EQ(growths, expected);
}

TEST(KZTraceAccumulatorBuffer, NewBuffersStartFromTheValuesFedWithoutACurrentBuffer)
{
    const size_t slot = sFedCount.getIndex();
    runOnNewThread(
        [&]
        {
            const F64 before = AccumulatorBuffer<CountAccumulator>()[slot].mSum;
            add(sFedCount, 5);
            EXPECT_EQ(AccumulatorBuffer<CountAccumulator>()[slot].mSum, before + 5.0);
            // Another fresh thread sees them only once this one has ended.
            runOnNewThread([&] { EXPECT_EQ(AccumulatorBuffer<CountAccumulator>()[slot].mSum, before); });
        });
    const F64 afterThread = AccumulatorBuffer<CountAccumulator>::getDefaultBuffer()[slot].mSum;
    runOnNewThread([&] { EXPECT_EQ(AccumulatorBuffer<CountAccumulator>()[slot].mSum, afterThread); });
}

TEST(KZTraceAccumulatorBuffer, SeveralThreadsFeedingOneStatLoseNothing)
{
    constexpr int THREADS = 8;
    constexpr int VALUES_PER_THREAD = 5000;
    AccumulatorBuffer<CountAccumulator> countsBefore;
    AccumulatorBuffer<EventAccumulator> eventsBefore;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
    {
        threads.emplace_back(
            []
            {
                for (int i = 0; i < VALUES_PER_THREAD; ++i)
                {
                    add(sFedCount, 1);
                    record(sFedEvent, 2.0);
                }
            });
    }
    for (std::thread& thread : threads) thread.join();

    AccumulatorBuffer<CountAccumulator> countsAfter;
    AccumulatorBuffer<EventAccumulator> eventsAfter;
    const size_t countSlot = sFedCount.getIndex();
    const size_t eventSlot = sFedEvent.getIndex();
    EXPECT_EQ(countsAfter[countSlot].mSum - countsBefore[countSlot].mSum, THREADS * VALUES_PER_THREAD);
    EXPECT_EQ(countsAfter[countSlot].mNumSamples - countsBefore[countSlot].mNumSamples, THREADS * VALUES_PER_THREAD);
    EXPECT_EQ(eventsAfter[eventSlot].mNumSamples - eventsBefore[eventSlot].mNumSamples, THREADS * VALUES_PER_THREAD);
    EXPECT_EQ(eventsAfter[eventSlot].mSum - eventsBefore[eventSlot].mSum, 2.0 * THREADS * VALUES_PER_THREAD);
}

TEST(KZTraceAccumulatorBuffer, CurrentPointerFollowsTheBufferAndDiesWithIt)
{
    const size_t slot = sFedCount.getIndex();
    auto buffer = std::make_unique<AccumulatorBuffer<CountAccumulator>>();
    buffer->makeCurrent();
    buffer->reset();
    add(sFedCount, 2);
    buffer->resize(buffer->getStorageSize() + 10);
    EXPECT_TRUE(buffer->isCurrent());
    add(sFedCount, 3);
    EXPECT_EQ((*buffer)[slot].mSum, 5.0);
    EXPECT_GE(AccumulatorBuffer<CountAccumulator>::getDefaultBuffer().getStorageSize(), buffer->getStorageSize());
    buffer.reset();
    EXPECT_EQ(KZThreadLocalSingletonPointer<CountAccumulator>::getInstance(), nullptr);
}

TEST(KZTraceAccumulatorBufferGroup, MergeTakesOnlyCountsAndEvents)
{
    kztest::KZFakeClock clock;
    AccumulatorBufferGroup source;
    source.reset();
    source.makeCurrent();
    add(sFedCount, 4);
    sample(sFedSample, 7.0);
    record(sFedEvent, 9.0);
    AccumulatorBufferGroup::clearCurrent();

    AccumulatorBufferGroup target;
    target.reset();
    target.merge(source);
    EXPECT_EQ(target.mCounts[sFedCount.getIndex()].mSum, 4.0);
    EXPECT_EQ(target.mEvents[sFedEvent.getIndex()].mSum, 9.0);
    EXPECT_FALSE(target.mSamples[sFedSample.getIndex()].mHasValue);

    target.append(source);
    EXPECT_EQ(target.mCounts[sFedCount.getIndex()].mSum, 8.0);
    EXPECT_EQ(target.mSamples[sFedSample.getIndex()].mLastValue, 7.0);
}

TEST(KZTraceAccumulatorBufferGroup, HandOffStartsEmptyButKeepsHeldSamples)
{
    kztest::KZFakeClock clock;
    AccumulatorBufferGroup first;
    first.reset();
    first.makeCurrent();
    add(sFedCount, 4);
    sample(sFedSample, 7.0);
    record(sFedEvent, 9.0);
    clock.advance(2.0);
    first.sync();
    EXPECT_EQ(first.mSamples[sFedSample.getIndex()].mSum, 14.0);

    AccumulatorBufferGroup second;
    first.handOffTo(second);
    second.makeCurrent();
    EXPECT_TRUE(second.isCurrent());
    EXPECT_FALSE(first.isCurrent());
    clock.advance(1.0);
    second.sync();
    AccumulatorBufferGroup::clearCurrent();

    EXPECT_EQ(second.mCounts[sFedCount.getIndex()].mSum, 0.0);
    EXPECT_EQ(second.mEvents[sFedEvent.getIndex()].mNumSamples, 0);
    EXPECT_EQ(second.mEvents[sFedEvent.getIndex()].mLastValue, 9.0);
    EXPECT_EQ(second.mSamples[sFedSample.getIndex()].mSum, 7.0);
    EXPECT_EQ(second.mSamples[sFedSample.getIndex()].mNumSamples, 0);
}
