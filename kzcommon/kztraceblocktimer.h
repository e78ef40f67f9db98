// Block timers: how long named blocks of code take, per thread.
//
//   static KZTrace::BlockTimerStatHandle sDecodeTime("Decode image");
//   void decode()
//   {
//       KZTrace::BlockTimer timer(sDecodeTime);
//       ...
//   }
//
// A timer adds the block's total time, its self time (minus the timed blocks
// running inside it) and one call to the block's accumulator on the running
// thread. Timers only record on threads with a thread recorder, which owns
// the thread's timer stack (kztracethreadrecorder.h).
//
// Each thread's recorder keeps a tree of the blocks, discovered as they run:
// a block first sits under the root, moves under its caller at the next tree
// update (processTimes) and then one level up whenever it ran outside its
// parent, settling under the innermost block that encloses every call of it.
//
// The clock is the processor's time-stamp counter, calibrated once against
// the monotonic clock of kztimer.h. When that fails (the monotonic clock does
// not move, as a test's fake clock does not by itself) the timers read the
// monotonic clock instead, at a million counts per second.
#pragma once

#include "kzstdtypes.h"
#include "kzthreadlocalsingletonpointer.h"
#include "kztimer.h"
#include "kztrace.h"
#include "kztraceaccumulators.h"
#include "kztreeiterator.h"

#include <x86intrin.h>

#include <atomic>
#include <iosfwd>
#include <string>
#include <vector>

class KZMutex;
class KZSD;

namespace KZTrace
{
    class BlockTimer;

    struct TimeBlockTreeNode;

    class BlockTimerStatHandle : public StatType<TimeBlockAccumulator>
    {
    public:
        using child_iter = std::vector<BlockTimerStatHandle*>::const_iterator;

        using StatType::StatType;

        // This block in the calling thread's timer tree; null on a thread
        // without a recorder or for a block declared after it.
        TimeBlockTreeNode* getTreeNode() const;
        BlockTimerStatHandle* getParent() const;
        // Empty without a tree node.
        const std::vector<BlockTimerStatHandle*>& getChildren() const;
        child_iter beginChildren() const { return getChildren().begin(); }
        child_iter endChildren() const { return getChildren().end(); }

        // Views of this block for recording queries.
        TimeBlockAccumulator::SelfTimeFacet selfTime() const { return {*this}; }
        TimeBlockAccumulator::CallCountFacet callCount() const { return {*this}; }
    };

    // The top of one thread's timer stack; earlier entries live in the
    // running timers' mParentTimerData.
    struct BlockTimerStackRecord
    {
        BlockTimer* mActiveTimer = nullptr;           // the innermost running timer
        BlockTimerStatHandle* mTimeBlock = nullptr;   // its block
        U64 mChildTime = 0; // counts of timers finished inside it since it started or was brought up to date
    };

    // A block's place in one thread's timer tree; the thread recorder holds
    // one per block-timer stat, indexed by the stat's slot.
    struct TimeBlockTreeNode
    {
        // Moves the block under parent, in the tree and in the block's
        // current accumulator; nothing when parent has no node on this
        // thread. Fatal for the block itself or null.
        void setParent(BlockTimerStatHandle* parent);

        BlockTimerStatHandle* mBlock = nullptr;
        BlockTimerStatHandle* mParent = nullptr;
        std::vector<BlockTimerStatHandle*> mChildren;
        bool mCollapsed = true;     // shown folded in the profiler view
        bool mNeedsSorting = false; // children sorted by name at each tree update
    };

    // A scoped timer; not to be copied or moved across threads.
    class BlockTimer
    {
    public:
        explicit BlockTimer(BlockTimerStatHandle& timer);
        ~BlockTimer();
        BlockTimer(const BlockTimer&) = delete;
        BlockTimer& operator=(const BlockTimer&) = delete;

        static U64 getCPUClockCount64();
        // The count shifted right by 8 bits, cut to 32 bits.
        static U32 getCPUClockCount32() { return static_cast<U32>(getCPUClockCount64() >> 8); }
        // Clock counts per second, measured on first use.
        static U64 countsPerSecond();
        // counts over micros microseconds as counts per second; 0 without time.
        static U64 countsPerSecondFrom(U64 counts, U64 micros);

        // Adds the elapsed time of the calling thread's running timers to
        // their blocks without stopping them or counting a call.
        static void updateTimes();

        // "root": the bottom of every thread's timer stack.
        static BlockTimerStatHandle& getRootTimeBlock();

        // Main loop, once per frame while the profiler view shows, before
        // the frame recording moves on: updates the calling thread's tree.
        static void processTimes();
        // Its steps: blocks still under the root move under their last
        // caller; marked blocks move one level up.
        static void bootstrapTimerTree();
        static void incrementalUpdateTimerTree();

        // Main loop, once per frame after the frame recording moved on, when
        // sLog is set: queues the last frame's block times and calls.
        static void logStats();
        // Logs the tree with the last frame's times, one block a line.
        static void dumpCurTimes();
        // Queues a record for the performance log.
        static void pushLog(const KZSD& record);
        // Writes every queued record as structured-data XML and drops it.
        static void writeLog(std::ostream& stream);
        // The lock of the log queue, set at start-up before any other thread
        // logs; without one the queue is for one thread only.
        static void setLogLock(KZMutex* lock);

        // Set at start-up from the settings.
        static inline bool sLog = false;       // per-frame statistics log
        static inline bool sMetricLog = false; // metric performance log
        static inline std::string sLogName;    // base name of the performance log

        // Test-only: forgets the clock, so the next reading calibrates again
        // on the clock hooks installed then.
        static void recalibrateForTests();

    private:
        enum EClockSource : U8
        {
            SOURCE_UNCALIBRATED,
            SOURCE_TIME_STAMP_COUNTER,
            SOURCE_MONOTONIC_CLOCK
        };

        static void calibrate();

        // The frequency is published before the clock choice.
        static inline std::atomic<U8> sClockSource{SOURCE_UNCALIBRATED};
        static inline std::atomic<U64> sCPUClockFrequency{0};

        U64 mStartTime = 0; // 0 for a timer that records nothing
        BlockTimerStackRecord mParentTimerData; // the stack record before this timer started
    };

    using block_timer_tree_df_iterator_t = KZTreeDFSIter<BlockTimerStatHandle*, BlockTimerStatHandle::child_iter>;
    using block_timer_tree_df_post_iterator_t =
        KZTreeDFSPostIter<BlockTimerStatHandle*, BlockTimerStatHandle::child_iter>;

    // Walks of the calling thread's timer tree from a block.
    block_timer_tree_df_iterator_t begin_timer_tree(BlockTimerStatHandle& block);
    block_timer_tree_df_iterator_t begin_block_timer_tree_df(BlockTimerStatHandle& block);
    block_timer_tree_df_iterator_t end_block_timer_tree_df();
    block_timer_tree_df_post_iterator_t begin_block_timer_tree_df_post(BlockTimerStatHandle& block);
    block_timer_tree_df_post_iterator_t end_block_timer_tree_df_post();

    inline U64 BlockTimer::getCPUClockCount64()
    {
        const U8 source = sClockSource.load(std::memory_order_acquire);
        if (source == SOURCE_TIME_STAMP_COUNTER) [[likely]]
            return __rdtsc();
        if (source == SOURCE_MONOTONIC_CLOCK) return kz_monotonic_clock_micros();
        calibrate();
        return getCPUClockCount64();
    }

    inline BlockTimer::BlockTimer(BlockTimerStatHandle& timer)
    {
        BlockTimerStackRecord* record = KZThreadLocalSingletonPointer<BlockTimerStackRecord>::getInstance();
        if (!record) return;
        TimeBlockAccumulator& accumulator = timer.getCurrentAccumulator();
        ++accumulator.mActiveCount;
        // Called from outside its recorded parent: the tree update moves it up.
        if (accumulator.mParent && accumulator.mParent->getCurrentAccumulator().mActiveCount == 0)
        {
            accumulator.mMoveUpTree = true;
        }
        mParentTimerData = *record;
        *record = {this, &timer, 0};
        mStartTime = getCPUClockCount64();
    }

    inline BlockTimer::~BlockTimer()
    {
        if (mStartTime == 0) return;
        const U64 total = getCPUClockCount64() - mStartTime;
        BlockTimerStackRecord* record = KZThreadLocalSingletonPointer<BlockTimerStackRecord>::getInstance();
        if (!record) return;
        TimeBlockAccumulator& accumulator = record->mTimeBlock->getCurrentAccumulator();
        ++accumulator.mCalls;
        accumulator.mTotalTimeCounter += total;
        accumulator.mSelfTimeCounter += total - record->mChildTime;
        --accumulator.mActiveCount;
        accumulator.mLastCaller = mParentTimerData.mTimeBlock;
        mParentTimerData.mChildTime += total;
        *record = mParentTimerData;
    }
}
