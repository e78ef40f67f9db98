// The timer tree of block timers, its per-frame processing and the
// performance log.
#include "kztraceblocktimer.h"

#include "kzfakeblocktimerclock.h"
#include "kzfakeclock.h"
#include "kzfatalhook.h"
#include "kzlogcapture.h"
#include "kzmutex.h"
#include "kzsd.h"
#include "kzsdxmlparser.h"
#include "kztracerecording.h"
#include "kztracethreadrecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace KZTrace;

namespace
{
    BlockTimerStatHandle sA("timertree_test_a");
    BlockTimerStatHandle sB("timertree_test_b");
    BlockTimerStatHandle sC("timertree_test_c");
    BlockTimerStatHandle sD("timertree_test_d");

    using Children = std::vector<BlockTimerStatHandle*>;

    // Each test body runs on a thread of its own, which records from its
    // start (recorder and frame recording, as the main loop has them) on the
    // fake clock; frame recordings live as long as their thread.
    class KZTraceTimerTreeTest : public testing::Test
    {
    protected:
        void onRecordingThread(const std::function<void()>& body)
        {
            std::thread(
                [&]
                {
                    ThreadRecorder recorder;
                    get_frame_recording();
                    body();
                })
                .join();
        }

        // Runs block for the given microseconds, calling inner halfway.
        void timed(BlockTimerStatHandle& block, U64 micros, const std::function<void()>& inner = nullptr)
        {
            BlockTimer timer(block);
            mClock.advanceMicros(micros / 2);
            if (inner) inner();
            mClock.advanceMicros(micros - micros / 2);
        }

        // Drains the performance log queue into one text.
        static std::string writtenLog()
        {
            std::ostringstream out;
            BlockTimer::writeLog(out);
            return out.str();
        }

        BlockTimerStatHandle* root() { return &BlockTimer::getRootTimeBlock(); }

        kztest::KZFakeClock mClock;
        kztest::KZFakeBlockTimerClock mBlockClock{mClock};
    };

    size_t occurrences(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
        return count;
    }
}

TEST_F(KZTraceTimerTreeTest, ACalledBlockMovesUnderItsCallerAfterOneProcessing)
{
    onRecordingThread(
        [&]
        {
            EXPECT_EQ(sB.getParent(), root());
            timed(sA, 100, [&] { timed(sB, 10); });
            BlockTimer::processTimes();
            EXPECT_EQ(sB.getParent(), &sA);
            EXPECT_EQ(sA.getParent(), root());
            EXPECT_EQ(sA.getChildren(), Children{&sB});
            EXPECT_EQ(sB.getCurrentAccumulator().mParent, &sA);
        });
}

TEST_F(KZTraceTimerTreeTest, ABlockAlsoCalledFromTheRootMovesBackUp)
{
    onRecordingThread(
        [&]
        {
            timed(sA, 100, [&] { timed(sB, 10); });
            BlockTimer::processTimes();
            ASSERT_EQ(sB.getParent(), &sA);

            timed(sB, 10);
            EXPECT_TRUE(sB.getCurrentAccumulator().mMoveUpTree);
            kztest::KZLogCapture log;
            BlockTimer::processTimes();
            EXPECT_EQ(sB.getParent(), root());
            EXPECT_TRUE(log.contains("Moving timertree_test_b from child of timertree_test_a to child of root"));
            EXPECT_EQ(sA.getChildren(), Children{});
            EXPECT_FALSE(sB.getCurrentAccumulator().mMoveUpTree);
        });
}

TEST_F(KZTraceTimerTreeTest, ABlockMovesOneLevelPerPassAndItsAncestorsWait)
{
    onRecordingThread(
        [&]
        {
            timed(sA, 100, [&] { timed(sB, 50, [&] { timed(sC, 10); }); });
            BlockTimer::processTimes();
            ASSERT_EQ(sC.getParent(), &sB);
            ASSERT_EQ(sB.getParent(), &sA);

            // Both run outside their parents; only the deeper one moves now.
            timed(sC, 10);
            timed(sB, 10);
            BlockTimer::processTimes();
            EXPECT_EQ(sC.getParent(), &sA);
            EXPECT_EQ(sB.getParent(), &sA);

            timed(sB, 10);
            BlockTimer::processTimes();
            EXPECT_EQ(sB.getParent(), root());
            EXPECT_EQ(sC.getParent(), &sA);
        });
}

TEST_F(KZTraceTimerTreeTest, ChildrenAreSortedByNameAtTheNextProcessing)
{
    onRecordingThread(
        [&]
        {
            sA.getTreeNode()->setParent(root());
            sD.getTreeNode()->setParent(&sA);
            sB.getTreeNode()->setParent(&sA);
            sC.getTreeNode()->setParent(&sA);
            EXPECT_EQ(sA.getChildren(), (Children{&sD, &sB, &sC}));
            EXPECT_TRUE(sA.getTreeNode()->mNeedsSorting);
            BlockTimer::processTimes();
            EXPECT_EQ(sA.getChildren(), (Children{&sB, &sC, &sD}));

            std::string order;
            for (auto it = begin_timer_tree(sA); it != end_block_timer_tree_df(); ++it)
            {
                order += (*it)->getName().back();
            }
            EXPECT_EQ(order, "abcd");
        });
}

TEST_F(KZTraceTimerTreeTest, AParentWithoutANodeOnThisThreadChangesNothing)
{
    onRecordingThread(
        [&]
        {
            BlockTimerStatHandle late("timertree_test_declared_late");
            EXPECT_EQ(late.getTreeNode(), nullptr);
            sA.getTreeNode()->setParent(&late);
            EXPECT_EQ(sA.getParent(), root());
            EXPECT_EQ(late.getChildren(), Children{});
        });
}

TEST(KZTraceTimerTreeDeathTest, ABlockCannotBeItsOwnParentNorHaveNone)
{
    const struct
    {
        BlockTimerStatHandle* parent;
        const char* message;
    } cases[] = {{&sA, "ASSERT (parent != mBlock)"}, {nullptr, "ASSERT (parent != NULL)"}};
    for (const auto& c : cases)
    {
        EXPECT_DEATH(
            {
                kztest::installFatalHook();
                kztest::KZFakeClock clock;
                kztest::KZFakeBlockTimerClock blockClock(clock);
                ThreadRecorder recorder;
                sA.getTreeNode()->setParent(c.parent);
            },
            kztest::exactFatalPattern(c.message));
    }
}

TEST_F(KZTraceTimerTreeTest, DumpWritesOneLinePerBlockOfTheLastFrameIndentedByDepth)
{
    onRecordingThread(
        [&]
        {
            timed(sB, 1000, [&] { timed(sC, 10); });
            timed(sD, 10);
            BlockTimer::processTimes();
            get_frame_recording().nextPeriod();

            // C, two levels down, 7 calls of 0.2 ms together; D too short to show.
            timed(sB, 0,
                  [&]
                  {
                      for (U64 micros : {28, 28, 28, 28, 28, 28, 32}) timed(sC, micros);
                  });
            timed(sD, 50);
            mClock.advanceMicros(10050);
            get_frame_recording().nextPeriod();

            kztest::KZLogCapture log;
            BlockTimer::dumpCurTimes();
            const std::vector<std::string> lines = log.lines();
            ASSERT_EQ(lines.size(), 3u);
            EXPECT_TRUE(lines[0].ends_with(" : root 10.3 ms, 0 calls")) << lines[0];
            EXPECT_TRUE(lines[1].ends_with(" : \ttimertree_test_b 0.2 ms, 1 calls")) << lines[1];
            EXPECT_TRUE(lines[2].ends_with(" : \t\ttimertree_test_c 0.2 ms, 7 calls")) << lines[2];
        });
}

TEST_F(KZTraceTimerTreeTest, LogStatsQueuesTheLastFramesTimesAndCallsOfEveryBlock)
{
    writtenLog();
    BlockTimer::sLog = true;
    onRecordingThread(
        [&]
        {
            for (int i = 0; i < 3; ++i) timed(sA, 1000);
            mClock.advanceMicros(7000);
            get_frame_recording().nextPeriod();
            BlockTimer::logStats();
        });
    BlockTimer::sLog = false;

    std::istringstream written(writtenLog());
    KZSD record;
    const KZSDParserPtr parser = new KZSDXMLParser();
    ASSERT_GT(parser->parse(written, record, KZSDParser::SIZE_UNLIMITED), 0);

    size_t blocks = 0;
    for (BlockTimerStatHandle& block : BlockTimerStatHandle::instance_snapshot_of<BlockTimerStatHandle>())
    {
        ++blocks;
        EXPECT_TRUE(record.has(block.getName())) << block.getName();
    }
    EXPECT_EQ(record.size(), blocks + 1);
    EXPECT_DOUBLE_EQ(record["timertree_test_a"]["Time"].asReal(), 0.003);
    EXPECT_EQ(record["timertree_test_a"]["Calls"].asInteger(), 3);
    EXPECT_DOUBLE_EQ(record["root"]["Time"].asReal(), 0.01);
    EXPECT_EQ(record["Total"]["Calls"].asInteger(), 1);
    EXPECT_DOUBLE_EQ(record["Total"]["Time"].asReal(), 0.013);
}

TEST_F(KZTraceTimerTreeTest, LogStatsReportsTheClockEveryHundredCallsAndNothingWhileOff)
{
    writtenLog();
    onRecordingThread(
        [&]
        {
            kztest::KZLogCapture log;
            BlockTimer::sLog = true;
            // Catch up with the calls of earlier tests in this process.
            for (int i = 0; i < 100 && !log.contains("countsPerSecond: "); ++i) BlockTimer::logStats();
            ASSERT_TRUE(log.contains("countsPerSecond: 1000000"));
            EXPECT_TRUE(log.contains("KZProcessorInfo().getCPUFrequency() 1MHz"));
            EXPECT_TRUE(log.contains("getCPUClockCount64() "));
            EXPECT_TRUE(log.contains("elapsed sec "));
            log.clear();
            writtenLog();

            BlockTimer::sLog = false;
            for (int i = 0; i < 150; ++i) BlockTimer::logStats();
            EXPECT_EQ(writtenLog(), "");

            BlockTimer::sLog = true;
            for (int i = 0; i < 99; ++i) BlockTimer::logStats();
            EXPECT_FALSE(log.contains("countsPerSecond: "));
            BlockTimer::logStats();
            EXPECT_TRUE(log.contains("countsPerSecond: "));
            BlockTimer::sLog = false;
        });
    EXPECT_EQ(occurrences(writtenLog(), "<kzsd>"), 100u);
}

TEST_F(KZTraceTimerTreeTest, WritingWhileOtherThreadsQueueLosesNoRecord)
{
    writtenLog();
    KZMutex lock;
    BlockTimer::setLogLock(&lock);
    constexpr int THREADS = 3;
    constexpr int RECORDS_PER_THREAD = 300;
    std::vector<std::thread> pushers;
    for (int t = 0; t < THREADS; ++t)
    {
        pushers.emplace_back(
            [t]
            {
                for (int i = 0; i < RECORDS_PER_THREAD; ++i) BlockTimer::pushLog(KZSD(t * RECORDS_PER_THREAD + i));
            });
    }
    std::string written;
    while (occurrences(written, "<kzsd>") < THREADS * RECORDS_PER_THREAD) written += writtenLog();
    for (std::thread& pusher : pushers) pusher.join();
    BlockTimer::setLogLock(nullptr);

    EXPECT_EQ(occurrences(written, "<kzsd>"), size_t(THREADS * RECORDS_PER_THREAD));
    for (int value : {0, RECORDS_PER_THREAD - 1, 2 * RECORDS_PER_THREAD, THREADS * RECORDS_PER_THREAD - 1})
    {
        EXPECT_EQ(occurrences(written, "<integer>" + std::to_string(value) + "</integer>"), 1u) << value;
    }
}
