#include "kzworkqueue.h"

#include "kzcommoncontrol.h"
#include "kzeventpumps.h"
#include "kzreqid.h"
#include "kzexception.h"
#include "kzlogcapture.h"
#include "kzsdbuild.h"
#include "kzthread.h"
#include "kzthreadpoolusing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
    using KZ::WorkQueue;
    using Clock = std::chrono::steady_clock;

    const Clock::time_point FAR_FUTURE = Clock::now() + std::chrono::hours(24);

    // Stands in for the settings: answers "ThreadPoolSizes" with sizes until
    // the next call; an undefined value removes the settings altogether.
    void setThreadPoolSizes(const KZSD& sizes)
    {
        KZEventPump& control = KZEventPumps::getInstance()->obtain("KZViewerControl");
        control.stopListening("settings");
        if (sizes.isUndefined()) return;
        control.listen("settings",
                       [sizes](const KZSD& request)
                       {
                           sendReply(kztest::mapOf({{"value", sizes}}), request);
                           return false;
                       });
    }

    std::shared_ptr<WorkQueue> mainQueue()
    {
        return WorkQueue::getInstance("mainloop");
    }

    // Clears the settings lookup and the main queue for the next test.
    class WorkQueueTest : public ::testing::Test
    {
    protected:
        void SetUp() override { assert_main_thread(); }
        void TearDown() override
        {
            setThreadPoolSizes(KZSD());
            while (mainQueue()->size() > 0)
            {
                try
                {
                    mainQueue()->runUntil(FAR_FUTURE);
                }
                catch (...)
                {
                }
            }
        }
    };

    void postAppStatus(const char* status)
    {
        KZEventPumps::getInstance()->obtain("KZApp").post(kztest::mapOf({{"status", status}}));
    }
}

TEST_F(WorkQueueTest, MainQueueExistsBeforeMain)
{
    ASSERT_TRUE(mainQueue());
    EXPECT_FALSE(mainQueue()->isClosed());
}

TEST_F(WorkQueueTest, BoundedPostWaitsForRoomAndGivesUpWhenClosed)
{
    WorkQueue queue("bounded", 1);
    ASSERT_TRUE(queue.post([] {}));

    // A poster finding the queue full waits until an item is taken.
    std::atomic<bool> posted{false};
    std::thread poster([&] { posted = queue.post([] {}); });
    EXPECT_FALSE(posted) << "the queue is full: post must still be waiting";
    queue.runUntil(Clock::now() + std::chrono::hours(1)); // takes at least the first
    poster.join();
    EXPECT_TRUE(posted);

    // A poster waiting for room returns false once the queue is closed.
    while (queue.size() < 1) queue.post([] {});
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = queue.post([] {}) ? 1 : 0; });
    queue.close();
    waiter.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(queue.post([] {})) << "a closed queue refuses at once";
}

TEST_F(WorkQueueTest, TryPostToAFullQueueFailsAtOnce)
{
    WorkQueue queue("full", 2);
    EXPECT_TRUE(queue.tryPost([] {}));
    EXPECT_TRUE(queue.tryPost([] {}));
    EXPECT_FALSE(queue.tryPost([] {}));
    EXPECT_EQ(queue.size(), 2u);
}

TEST_F(WorkQueueTest, RunUntilCloseDrainsEveryQueuedItem)
{
    WorkQueue queue("drain");
    std::vector<int> ran;
    for (int i = 0; i < 5; ++i) queue.post([&ran, i] { ran.push_back(i); });
    queue.close();
    EXPECT_FALSE(queue.post([] {}));
    queue.runUntilClose();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(queue.done());
}

TEST_F(WorkQueueTest, RunUntilAPastDeadlineRunsNothing)
{
    WorkQueue queue("past");
    bool ran = false;
    queue.post([&] { ran = true; });
    EXPECT_TRUE(queue.runUntil(Clock::now() - std::chrono::seconds(1)));
    EXPECT_FALSE(ran);
    queue.close();
    EXPECT_FALSE(queue.runUntil(FAR_FUTURE)) << "closed and drained";
    EXPECT_TRUE(ran);
}

TEST_F(WorkQueueTest, PostToRunsOnTheTargetAndCallsBackOnTheOrigin)
{
    KZ::ThreadPoolUsing<WorkQueue> pool("target", 1, WorkQueue::DEFAULT_CAPACITY, false);
    pool.start();
    WorkQueue origin("origin");

    KZThread::id_t workedOn;
    KZThread::id_t calledBackOn;
    int answer = 0;
    bool voidCalledBack = false;
    ASSERT_TRUE(origin.postTo(
        pool.getQueue().getWeak(),
        [&] {
            workedOn = KZThread::currentID();
            return 42;
        },
        [&](int value) {
            calledBackOn = KZThread::currentID();
            answer = value;
        }));
    ASSERT_TRUE(origin.postTo(pool.getQueue().getWeak(), [] {},
                              [&] {
                                  voidCalledBack = true;
                                  origin.close();
                              }));
    origin.runUntilClose();

    EXPECT_EQ(answer, 42);
    EXPECT_TRUE(voidCalledBack);
    EXPECT_EQ(calledBackOn, KZThread::currentID());
    EXPECT_NE(workedOn, KZThread::currentID());
}

TEST_F(WorkQueueTest, PostToAMissingTargetFailsWithoutCallingBack)
{
    WorkQueue origin("origin");
    std::weak_ptr<KZ::WorkQueueBase> gone;
    {
        WorkQueue target("target");
        gone = target.getWeak();
    }
    bool called = false;
    EXPECT_FALSE(origin.postTo(gone, [] { return 1; }, [&](int) { called = true; }));
    EXPECT_EQ(origin.size(), 0u);
    EXPECT_FALSE(called);
}

TEST_F(WorkQueueTest, ExceptionOnAPoolThreadResurfacesFromTheMainLoop)
{
    kztest::KZLogCapture capture;
    KZ::ThreadPoolUsing<WorkQueue> pool("Thrower", 1, WorkQueue::DEFAULT_CAPACITY, false);
    pool.start();
    bool ranAfter = false;
    pool.getQueue().post([] { throw std::runtime_error("boom"); });
    pool.getQueue().post([&] { ranAfter = true; });
    pool.close();

    EXPECT_TRUE(ranAfter) << "the pool thread goes on after a throwing item";
    EXPECT_TRUE(capture.contains("Capturing and rethrowing uncaught exception in WorkQueueBase Thrower"));
    EXPECT_THROW(mainQueue()->runUntil(FAR_FUTURE), std::runtime_error);
    EXPECT_TRUE(capture.contains("Rethrowing exception from WorkQueueBase::callWork Thrower"));
}

TEST_F(WorkQueueTest, ExceptionOnTheMainLoopPropagatesAndContinueErrorsDoNot)
{
    kztest::KZLogCapture capture;
    bool ranAfter = false;
    WorkQueue queue("continues");
    queue.post([] { throw KZContinueError("go on"); });
    queue.post([&] { ranAfter = true; });
    queue.close();
    queue.runUntilClose();
    EXPECT_TRUE(ranAfter);
    EXPECT_EQ(mainQueue()->size(), 0u) << "a continue error is reported where it happened";

    mainQueue()->post([] { throw std::logic_error("main"); });
    EXPECT_THROW(mainQueue()->runUntil(FAR_FUTURE), std::logic_error);
}

TEST_F(WorkQueueTest, ThreadPoolSizesSetsTheWidthWithinBounds)
{
    struct Case
    {
        const char* shows;
        KZSD setting; // undefined: no settings to ask
        size_t expected;
        const char* warning; // empty: none
    };
    const Case cases[] = {
        {"a configured width wins", kztest::mapOf({{"Pool", 5}}), 5, ""},
        {"another pool's entry is ignored", kztest::mapOf({{"Other", 5}}), 3, ""},
        {"a string is not a width", kztest::mapOf({{"Pool", "5"}}), 3, ""},
        {"settings unreachable", KZSD(), 3,
         "Can't check 'ThreadPoolSizes': No KZViewerControl listener instantiated"},
        {"no setting", KZSD(), 3, "No 'ThreadPoolSizes' setting for ThreadPool 'Pool'"},
        {"0 would never run work", kztest::mapOf({{"Pool", 0}}), 1, "using 1"},
        {"negative", kztest::mapOf({{"Pool", -4}}), 1, "using 1"},
        {"too many", kztest::mapOf({{"Pool", 100000}}), 64, "using 64"},
    };
    for (const Case& c : cases)
    {
        kztest::KZLogCapture capture;
        setThreadPoolSizes(c.setting);
        KZ::ThreadPoolUsing<WorkQueue> pool("Pool", 3);
        EXPECT_EQ(pool.getWidth(), c.expected) << c.shows;
        if (*c.warning)
        {
            EXPECT_TRUE(capture.contains(c.warning)) << c.shows;
        }
    }
}

TEST_F(WorkQueueTest, PoolRunsItsItemsOnEveryThreadAndClosesOnce)
{
    kztest::KZLogCapture capture;
    setThreadPoolSizes(kztest::mapOf({{"Wide", 3}}));
    KZ::ThreadPoolUsing<WorkQueue> pool("Wide", 1);
    pool.start();
    // Each item waits for all three, so all three threads must be running.
    std::latch allRunning(3);
    for (int i = 0; i < 3; ++i) pool.getQueue().post([&] { allRunning.arrive_and_wait(); });
    pool.close();
    pool.close();
    EXPECT_EQ(capture.count("ThreadPool:Wide shutdown complete"), 1u);
    EXPECT_TRUE(capture.contains("ThreadPool:Wide:3/3 starting"));
}

TEST_F(WorkQueueTest, LeavingRunningClosesAutoClosingQueuesAndPools)
{
    kztest::KZLogCapture capture;
    WorkQueue autoQueue("autoQueue", 16, true);
    WorkQueue keptQueue("keptQueue", 16, false);
    KZ::ThreadPoolUsing<WorkQueue> pool("autoPool", 1);
    pool.start();

    postAppStatus("running");
    EXPECT_FALSE(autoQueue.isClosed());
    EXPECT_FALSE(pool.getQueue().isClosed());

    postAppStatus("quitting");
    EXPECT_TRUE(autoQueue.isClosed());
    EXPECT_FALSE(keptQueue.isClosed());
    EXPECT_TRUE(pool.getQueue().isClosed());
    EXPECT_TRUE(capture.contains("autoQueue closing on app shutdown"));
    EXPECT_TRUE(capture.contains("ThreadPool:autoPool saw quitting"));
    EXPECT_TRUE(capture.contains("ThreadPool:autoPool shutdown complete"));
}

TEST(WorkQueueNameTest, NamelessQueuesAreNumberedFromZero)
{
    // A fresh process, so that this test sees the first nameless queues.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            WorkQueue first;
            WorkQueue second;
            std::cerr << first.getName() << " " << second.getName() << std::endl;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "WorkQueue0 WorkQueue1");
}
