#include "kztraceblocktimer.h"

#include "kzerror.h"
#include "kzmutex.h"
#include "kzsd.h"
#include "kzsdxmlformatter.h"
#include "kztracerecording.h"
#include "kztracethreadrecorder.h"

#include <algorithm>
#include <iomanip>
#include <mutex>
#include <queue>
#include <sstream>

namespace KZTrace
{
    namespace
    {
        constexpr U64 MONOTONIC_COUNTS_PER_SECOND = 1000000;
        // How long the time-stamp counter is measured against the monotonic clock.
        constexpr U64 CALIBRATION_MICROS = 20000;
        // Readings of an unmoving monotonic clock after which it counts as
        // stopped; a running one moves within a few hundred.
        constexpr U32 STOPPED_CLOCK_READINGS = 100000;

        std::mutex sCalibrationMutex; // serialises calibrations

        // Time-stamp counts per second over a short busy wait; 0 when the
        // monotonic clock stands still or runs backwards.
        U64 measureTimeStampFrequency()
        {
            const U64 startMicros = kz_monotonic_clock_micros();
            const U64 startCounts = __rdtsc();
            U64 nowMicros = startMicros;
            U32 unmovedReadings = 0;
            while (nowMicros - startMicros < CALIBRATION_MICROS)
            {
                nowMicros = kz_monotonic_clock_micros();
                if (nowMicros < startMicros) return 0;
                if (nowMicros == startMicros && ++unmovedReadings > STOPPED_CLOCK_READINGS) return 0;
            }
            return BlockTimer::countsPerSecondFrom(__rdtsc() - startCounts, nowMicros - startMicros);
        }

        // Blocks shorter than this in the last frame are left out of the dump.
        constexpr F64 DUMP_THRESHOLD_SECONDS = 0.0001f;
        constexpr U32 LOG_STATS_CLOCK_REPORT_INTERVAL = 100;

        const std::vector<BlockTimerStatHandle*> sNoChildren;

        std::queue<KZSD> sLogQueue; // guarded by sLogLock when set
        KZMutex* sLogLock = nullptr;
        U32 sLogStatsCalls = 0; // main thread only

        // Calls f with every registered block that has a node in the
        // calling thread's tree; blocks declared after the thread's recorder
        // have no slot in its buffers either.
        template <typename F>
        void forEachBlockInTree(F f)
        {
            for (BlockTimerStatHandle& block : BlockTimerStatHandle::instance_snapshot_of<BlockTimerStatHandle>())
            {
                if (TimeBlockTreeNode* node = block.getTreeNode()) f(block, *node);
            }
        }

        BlockTimerStatHandle::child_iter childrenBegin(BlockTimerStatHandle* block)
        {
            return block->beginChildren();
        }
        BlockTimerStatHandle::child_iter childrenEnd(BlockTimerStatHandle* block)
        {
            return block->endChildren();
        }
    }

    BlockTimerStatHandle sRootTimer("root");
    BlockTimerStatHandle FTM_PROCESS_TIMES("Process FastTimer Times");

    TimeBlockTreeNode* BlockTimerStatHandle::getTreeNode() const
    {
        ThreadRecorder* recorder = get_thread_recorder();
        return recorder ? recorder->getTimeBlockTreeNode(getIndex()) : nullptr;
    }

    BlockTimerStatHandle* BlockTimerStatHandle::getParent() const
    {
        const TimeBlockTreeNode* node = getTreeNode();
        return node ? node->mParent : nullptr;
    }

    const std::vector<BlockTimerStatHandle*>& BlockTimerStatHandle::getChildren() const
    {
        const TimeBlockTreeNode* node = getTreeNode();
        return node ? node->mChildren : sNoChildren;
    }

    void TimeBlockTreeNode::setParent(BlockTimerStatHandle* parent)
    {
        KZ_ASSERT(parent != mBlock);
        KZ_ASSERT(parent != NULL);
        TimeBlockTreeNode* parentNode = parent->getTreeNode();
        if (!parentNode) return;
        if (mParent)
        {
            if (TimeBlockTreeNode* oldParentNode = mParent->getTreeNode())
            {
                std::vector<BlockTimerStatHandle*>& siblings = oldParentNode->mChildren;
                const auto found = std::find(siblings.begin(), siblings.end(), mBlock);
                if (found != siblings.end()) siblings.erase(found);
            }
        }
        mParent = parent;
        mBlock->getCurrentAccumulator().mParent = parent;
        parentNode->mChildren.push_back(mBlock);
        parentNode->mNeedsSorting = true;
    }

    block_timer_tree_df_iterator_t begin_timer_tree(BlockTimerStatHandle& block)
    {
        return begin_block_timer_tree_df(block);
    }

    block_timer_tree_df_iterator_t begin_block_timer_tree_df(BlockTimerStatHandle& block)
    {
        return block_timer_tree_df_iterator_t(&block, &childrenBegin, &childrenEnd);
    }

    block_timer_tree_df_iterator_t end_block_timer_tree_df()
    {
        return block_timer_tree_df_iterator_t();
    }

    block_timer_tree_df_post_iterator_t begin_block_timer_tree_df_post(BlockTimerStatHandle& block)
    {
        return block_timer_tree_df_post_iterator_t(&block, &childrenBegin, &childrenEnd);
    }

    block_timer_tree_df_post_iterator_t end_block_timer_tree_df_post()
    {
        return block_timer_tree_df_post_iterator_t();
    }

    U64 BlockTimer::countsPerSecond()
    {
        if (sClockSource.load(std::memory_order_acquire) == SOURCE_UNCALIBRATED) calibrate();
        return sCPUClockFrequency.load(std::memory_order_relaxed);
    }

    U64 BlockTimer::countsPerSecondFrom(U64 counts, U64 micros)
    {
        if (micros == 0) return 0;
        return static_cast<U64>(static_cast<unsigned __int128>(counts) * MONOTONIC_COUNTS_PER_SECOND / micros);
    }

    void BlockTimer::calibrate()
    {
        std::lock_guard lock(sCalibrationMutex);
        if (sClockSource.load(std::memory_order_relaxed) != SOURCE_UNCALIBRATED) return;
        const U64 frequency = measureTimeStampFrequency();
        if (frequency != 0)
        {
            sCPUClockFrequency.store(frequency, std::memory_order_relaxed);
            sClockSource.store(SOURCE_TIME_STAMP_COUNTER, std::memory_order_release);
            return;
        }
        KZ_INFOS("FastTimers") << "The time-stamp counter could not be calibrated; block timers use the monotonic clock"
                               << KZ_ENDL;
        sCPUClockFrequency.store(MONOTONIC_COUNTS_PER_SECOND, std::memory_order_relaxed);
        sClockSource.store(SOURCE_MONOTONIC_CLOCK, std::memory_order_release);
    }

    void BlockTimer::recalibrateForTests()
    {
        std::lock_guard lock(sCalibrationMutex);
        sClockSource.store(SOURCE_UNCALIBRATED, std::memory_order_release);
        sCPUClockFrequency.store(0, std::memory_order_relaxed);
    }

    void BlockTimer::updateTimes()
    {
        BlockTimerStackRecord* record = KZThreadLocalSingletonPointer<BlockTimerStackRecord>::getInstance();
        if (!record || !record->mTimeBlock) return;
        const U64 now = getCPUClockCount64();
        BlockTimer* timer = record->mActiveTimer;
        TimeBlockAccumulator* accumulator = &record->mTimeBlock->getCurrentAccumulator();
        // The bottom timer's saved record never names the timer itself; the
        // walk ends below it, where no timer was active.
        while (timer && timer->mParentTimerData.mActiveTimer != timer)
        {
            const U64 elapsed = now - timer->mStartTime;
            timer->mStartTime = now;
            accumulator->mTotalTimeCounter += elapsed;
            accumulator->mSelfTimeCounter += elapsed - record->mChildTime;
            record->mChildTime = 0;

            record = &timer->mParentTimerData;
            if (!record->mTimeBlock) return;
            accumulator = &record->mTimeBlock->getCurrentAccumulator();
            timer = record->mActiveTimer;
            record->mChildTime += elapsed;
        }
    }

    BlockTimerStatHandle& BlockTimer::getRootTimeBlock()
    {
        return sRootTimer;
    }

    void BlockTimer::processTimes()
    {
        BlockTimer timer(FTM_PROCESS_TIMES);
        bootstrapTimerTree();
        incrementalUpdateTimerTree();
        updateTimes();
        forEachBlockInTree(
            [](BlockTimerStatHandle& block, TimeBlockTreeNode&)
            {
                TimeBlockAccumulator& accumulator = block.getCurrentAccumulator();
                accumulator.mLastCaller = nullptr;
                accumulator.mMoveUpTree = false;
            });
    }

    void BlockTimer::bootstrapTimerTree()
    {
        BlockTimerStatHandle* root = &getRootTimeBlock();
        forEachBlockInTree(
            [root](BlockTimerStatHandle& block, TimeBlockTreeNode& node)
            {
                if (&block == root || node.mParent != root) return;
                TimeBlockAccumulator& accumulator = block.getCurrentAccumulator();
                if (accumulator.mLastCaller)
                {
                    node.setParent(accumulator.mLastCaller);
                    accumulator.mParent = accumulator.mLastCaller;
                }
                accumulator.mMoveUpTree = false;
            });
    }

    void BlockTimer::incrementalUpdateTimerTree()
    {
        BlockTimerStatHandle* root = &getRootTimeBlock();
        for (auto it = begin_block_timer_tree_df_post(*root); it != end_block_timer_tree_df_post(); ++it)
        {
            BlockTimerStatHandle* block = *it;
            TimeBlockTreeNode* node = block->getTreeNode();
            if (!node) continue;
            if (node->mNeedsSorting)
            {
                std::sort(node->mChildren.begin(), node->mChildren.end(),
                          [](const BlockTimerStatHandle* a, const BlockTimerStatHandle* b)
                          { return a->getName() < b->getName(); });
            }
            if (block == root) continue;
            TimeBlockAccumulator& accumulator = block->getCurrentAccumulator();
            BlockTimerStatHandle* parent = node->mParent;
            BlockTimerStatHandle* grandparent = parent ? parent->getParent() : nullptr;
            if (!accumulator.mMoveUpTree || !grandparent) continue;

            KZ_DEBUGS("FastTimers") << "Moving " << block->getName() << " from child of " << parent->getName()
                                    << " to child of " << grandparent->getName() << KZ_ENDL;
            node->setParent(grandparent);
            accumulator.mParent = grandparent;
            accumulator.mMoveUpTree = false;
            // One level per pass: the ancestors move at the next one.
            it.skipAncestors();
        }
    }

    void BlockTimer::logStats()
    {
        if (!sLog) return;
        if (sLogStatsCalls % LOG_STATS_CLOCK_REPORT_INTERVAL == 0)
        {
            const U64 frequency = countsPerSecond();
            KZ_DEBUGS("FastTimers") << "countsPerSecond: " << frequency << KZ_ENDL;
            KZ_DEBUGS("FastTimers") << "KZProcessorInfo().getCPUFrequency() " << frequency / 1000000.0 << "MHz"
                                    << KZ_ENDL;
            KZ_DEBUGS("FastTimers") << "getCPUClockCount32() " << getCPUClockCount32() << KZ_ENDL;
            KZ_DEBUGS("FastTimers") << "getCPUClockCount64() " << getCPUClockCount64() << KZ_ENDL;
            KZ_DEBUGS("FastTimers") << "elapsed sec "
                                    << static_cast<F64>(getCPUClockCount64()) / static_cast<F64>(frequency)
                                    << KZ_ENDL;
        }
        ++sLogStatsCalls;

        Recording& last = get_frame_recording().getLastRecording();
        KZSD record;
        F64 total = 0.0;
        forEachBlockInTree(
            [&](BlockTimerStatHandle& block, TimeBlockTreeNode&)
            {
                const F64 seconds = last.getSum(block).value();
                KZSD& entry = record[block.getName()];
                entry["Time"] = seconds;
                entry["Calls"] = last.getSum(block.callCount());
                total += seconds;
            });
        record["Total"]["Time"] = total;
        record["Total"]["Calls"] = 1;
        pushLog(record);
    }

    void BlockTimer::dumpCurTimes()
    {
        Recording& last = get_frame_recording().getLastRecording();
        BlockTimerStatHandle* root = &getRootTimeBlock();
        for (auto it = begin_block_timer_tree_df(*root); it != end_block_timer_tree_df(); ++it)
        {
            BlockTimerStatHandle* block = *it;
            const F64 seconds = last.getSum(*block).value();
            if (seconds < DUMP_THRESHOLD_SECONDS) continue;
            std::ostringstream line;
            for (const BlockTimerStatHandle* up = block; up && up != root; up = up->getParent()) line << '\t';
            line << block->getName() << " " << std::setprecision(3) << seconds * 1000.0 << " ms, "
                 << last.getSum(block->callCount()) << " calls";
            KZ_INFOS() << line.str() << KZ_ENDL;
        }
    }

    void BlockTimer::pushLog(const KZSD& record)
    {
        KZMutexLock lock(sLogLock);
        sLogQueue.push(record);
    }

    void BlockTimer::writeLog(std::ostream& stream)
    {
        const KZSDXMLFormatterPtr formatter = new KZSDXMLFormatter();
        while (true)
        {
            KZSD record;
            {
                KZMutexLock lock(sLogLock);
                if (sLogQueue.empty()) return;
                record = std::move(sLogQueue.front());
                sLogQueue.pop();
            }
            formatter->format(record, stream);
        }
    }

    void BlockTimer::setLogLock(KZMutex* lock)
    {
        sLogLock = lock;
    }
}
