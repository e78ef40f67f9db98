// Recordings: the values fed to every statistic on one thread over a stretch
// of time, and queries over them.
//
//   KZTrace::Recording recording(KZTrace::Recording::STARTED);
//   ... code that feeds stats on this thread ...
//   recording.stop();
//   F64 perSecond = recording.getPerSec(sPacketsIn);
//
//   // The last frame on the main thread:
//   F64Seconds frame = KZTrace::get_frame_recording().getLastRecording().getSum(sFrameBlock);
//
// A started recording is active in the calling thread's recorder
// (kztracethreadrecorder.h); it must be stopped, updated and destroyed on
// that thread. Queries combine the recording's own data with what its
// recorder gathered for it since it was last brought up to date.
//
// A periodic recording is a ring of recordings, one per period, moved on by
// nextPeriod(); the frame recording is the one the main loop moves once per
// frame. An extendable periodic recording keeps a tentative run of periods
// apart from an accepted one until extend() accepts it.
//
// Recordings without values answer sums of 0, minima of +infinity, maxima of
// -infinity and means that are not a number.
#pragma once

#include "kzcopyonwritepointer.h"
#include "kzstopwatchcontrolsmixin.h"
#include "kztimer.h"
#include "kztrace.h"
#include "kztraceaccumulators.h"
#include "kztraceblocktimer.h"
#include "kzunits.h"

#include <concepts>
#include <cstddef>
#include <deque>
#include <limits>
#include <type_traits>

namespace KZTrace
{
    // The kinds with minima, maxima and means.
    template <typename T>
    concept LevelAccumulator = std::same_as<T, SampleAccumulator> || std::same_as<T, EventAccumulator>;

    class Recording : public KZStopWatchControlsMixin<Recording>
    {
    public:
        explicit Recording(EPlayState state = STOPPED);
        // Shares other's data until either one changes it.
        Recording(const Recording& other);
        Recording& operator=(const Recording& other);
        ~Recording() override;

        // Gathers the recorder's data for this recording into its own when a
        // newer recording has taken over the thread's values.
        void update();
        void appendRecording(Recording& other);
        F64Seconds getDuration() const { return F64Seconds(mElapsedSeconds); }

        F64 getSum(const StatType<CountAccumulator>& stat);
        F64 getPerSec(const StatType<CountAccumulator>& stat);
        S32 getSampleCount(const StatType<CountAccumulator>& stat);

        // Samples and events.
        template <typename T>
            requires LevelAccumulator<T>
        bool hasValue(const StatType<T>& stat);
        template <typename T>
            requires LevelAccumulator<T>
        F64 getMin(const StatType<T>& stat);
        template <typename T>
            requires LevelAccumulator<T>
        F64 getMax(const StatType<T>& stat);
        template <typename T>
            requires LevelAccumulator<T>
        F64 getMean(const StatType<T>& stat);

        F64 getLastValue(const StatType<SampleAccumulator>& stat);
        S32 getSampleCount(const StatType<SampleAccumulator>& stat);

        F64 getSum(const StatType<EventAccumulator>& stat);
        F64 getStandardDeviation(const StatType<EventAccumulator>& stat);
        F64 getLastValue(const StatType<EventAccumulator>& stat);
        S32 getSampleCount(const StatType<EventAccumulator>& stat);

        // Block time, timed children included.
        F64Seconds getSum(const StatType<TimeBlockAccumulator>& block);
        F64Seconds getSum(const TimeBlockAccumulator::SelfTimeFacet& selfTime);
        S32 getSum(const TimeBlockAccumulator::CallCountFacet& calls);
        bool hasValue(const StatType<TimeBlockAccumulator>&) { return true; }

    protected:
        void handleStart() override;
        void handleStop() override;
        void handleReset() override;
        void handleSplitTo(Recording& other) override;

    private:
        // A stat's accumulator in this recording's own data, and the one the
        // recorder is filling for it while started (null otherwise).
        template <typename T>
        struct Sides
        {
            const T& own;
            const T* active;
        };
        template <typename T>
        Sides<T> sides(const StatType<T>& stat);

        KZTimer mSamplingTimer; // since the last start or update
        F64 mElapsedSeconds = 0.0;
        KZCopyOnWritePointer<AccumulatorBufferGroup> mBuffers;
        AccumulatorBufferGroup* mActiveBuffers = nullptr;
    };

    class PeriodicRecording : public KZStopWatchControlsMixin<PeriodicRecording>
    {
    public:
        static constexpr size_t ALL_PERIODS = std::numeric_limits<size_t>::max();

        // 0 periods: a ring that grows by one period at every step.
        explicit PeriodicRecording(size_t numPeriods, EPlayState state = STOPPED);
        PeriodicRecording(const PeriodicRecording&) = delete;
        PeriodicRecording& operator=(const PeriodicRecording&) = delete;
        ~PeriodicRecording() override;

        // Ends the current period and starts the next in the same play state,
        // holding on the sampled values.
        void nextPeriod();
        // Completed periods held, plus the current one when not running.
        size_t getNumRecordedPeriods() const;
        // The sum over every period of the ring.
        F64Seconds getDuration() const;

        Recording& getCurRecording() { return mRecordingPeriods[mCurPeriod]; }
        // The last completed period, or the current one in a one-period ring.
        Recording& getLastRecording();
        // offset periods back: 1 is the last completed one; offsets beyond
        // the ring give the oldest.
        Recording& getPrevRecording(size_t offset);

        // Adds recording to the current period and ends it.
        void appendRecording(Recording& recording);
        // Appends other's recorded periods, oldest first, then ends the last.
        void appendPeriodicRecording(PeriodicRecording& other);

        // Over the last numPeriods completed periods that have a value; not a
        // number when none has.
        template <typename T>
            requires LevelAccumulator<T>
        F64 getPeriodMin(const StatType<T>& stat, size_t numPeriods = ALL_PERIODS);
        template <typename T>
            requires LevelAccumulator<T>
        F64 getPeriodMax(const StatType<T>& stat, size_t numPeriods = ALL_PERIODS);
        template <typename T>
            requires LevelAccumulator<T>
        F64 getPeriodMean(const StatType<T>& stat, size_t numPeriods = ALL_PERIODS);
        // Of the means of the periods that lasted; 0 when none did.
        F64 getPeriodMedian(const StatType<SampleAccumulator>& stat, size_t numPeriods = ALL_PERIODS);

        // Over the last numPeriods completed periods, each one counted.
        F64 getPeriodMinPerSec(const StatType<CountAccumulator>& stat, size_t numPeriods = ALL_PERIODS);
        F64 getPeriodMaxPerSec(const StatType<CountAccumulator>& stat, size_t numPeriods = ALL_PERIODS);
        // The rates of the periods that lasted, summed, over all periods looked at.
        F64 getPeriodMeanPerSec(const StatType<CountAccumulator>& stat, size_t numPeriods = ALL_PERIODS);
        F64 getPeriodMedianPerSec(const StatType<CountAccumulator>& stat, size_t numPeriods = ALL_PERIODS);

    protected:
        void handleStart() override;
        void handleStop() override;
        void handleReset() override;
        void handleSplitTo(PeriodicRecording& other) override;

    private:
        // A deque, so that growing the ring never moves a running period.
        std::deque<Recording> mRecordingPeriods;
        bool mAutoResize;
        size_t mCurPeriod = 0;
        size_t mNumRecordedPeriods = 0; // at most the ring size - 1
    };

    class ExtendablePeriodicRecording : public KZStopWatchControlsMixin<ExtendablePeriodicRecording>
    {
    public:
        ExtendablePeriodicRecording();

        // Accepts the tentative periods and starts a new tentative run.
        void extend();
        PeriodicRecording& getAcceptedRecording() { return mAcceptedRecording; }
        PeriodicRecording& getPotentialRecording() { return mPotentialRecording; }

    protected:
        void handleStart() override;
        void handleStop() override;
        void handleReset() override;
        void handleSplitTo(ExtendablePeriodicRecording& other) override;

    private:
        PeriodicRecording mAcceptedRecording{0};
        PeriodicRecording mPotentialRecording{0};
    };

    // The calling thread's frame recording: 200 periods, started on first
    // use, which needs the thread's recorder; it lives as long as the thread.
    PeriodicRecording& get_frame_recording();

    extern template bool Recording::hasValue(const StatType<SampleAccumulator>&);
    extern template bool Recording::hasValue(const StatType<EventAccumulator>&);
    extern template F64 Recording::getMin(const StatType<SampleAccumulator>&);
    extern template F64 Recording::getMin(const StatType<EventAccumulator>&);
    extern template F64 Recording::getMax(const StatType<SampleAccumulator>&);
    extern template F64 Recording::getMax(const StatType<EventAccumulator>&);
    extern template F64 Recording::getMean(const StatType<SampleAccumulator>&);
    extern template F64 Recording::getMean(const StatType<EventAccumulator>&);
    extern template F64 PeriodicRecording::getPeriodMin(const StatType<SampleAccumulator>&, size_t);
    extern template F64 PeriodicRecording::getPeriodMin(const StatType<EventAccumulator>&, size_t);
    extern template F64 PeriodicRecording::getPeriodMax(const StatType<SampleAccumulator>&, size_t);
    extern template F64 PeriodicRecording::getPeriodMax(const StatType<EventAccumulator>&, size_t);
    extern template F64 PeriodicRecording::getPeriodMean(const StatType<SampleAccumulator>&, size_t);
    extern template F64 PeriodicRecording::getPeriodMean(const StatType<EventAccumulator>&, size_t);
}
