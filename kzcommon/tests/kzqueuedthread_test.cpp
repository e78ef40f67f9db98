#include "kzqueuedthread.h"

#include "kzlogcapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    // Answers the next of its scripted results at each run, recording when.
    class KZScriptedRequest : public KZQueuedThread::QueuedRequest
    {
    public:
        KZScriptedRequest(U32 handle, U32 flags, std::vector<bool> results, std::vector<Clock::time_point>& runs,
                          std::vector<bool>& finished)
            : QueuedRequest(handle, flags), mResults(std::move(results)), mRuns(runs), mFinished(finished)
        {
        }

        bool processRequest() override
        {
            mRuns.push_back(Clock::now());
            return mRuns.size() > mResults.size() || mResults[mRuns.size() - 1];
        }
        void finishRequest(bool completed) override { mFinished.push_back(completed); }

    private:
        std::vector<bool> mResults;
        std::vector<Clock::time_point>& mRuns;
        std::vector<bool>& mFinished;
    };
}

TEST(KZQueuedThreadTest, ARequestAnsweringFalseIsRetriedLater)
{
    KZQueuedThread thread("Retrier", false);
    std::vector<Clock::time_point> runs;
    std::vector<bool> finished;
    const U32 handle = thread.generateHandle();
    EXPECT_EQ(handle, 1u) << "0 means no request";
    ASSERT_TRUE(thread.addRequest(new KZScriptedRequest(handle, 0, {false, false, true}, runs, finished)));
    EXPECT_TRUE(runs.empty()) << "without a thread, requests run only inside update";

    while (thread.getRequest(handle)->getStatus() != KZQueuedThread::STATUS_COMPLETE)
    {
        thread.update(1000.f);
    }
    ASSERT_EQ(runs.size(), 3u);
    for (size_t i = 1; i < runs.size(); ++i)
    {
        EXPECT_GE(runs[i] - runs[i - 1], KZQueuedThread::RETRY_DELAY) << "retry " << i;
    }
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_TRUE(thread.completeRequest(handle));
    EXPECT_FALSE(thread.completeRequest(handle));
    EXPECT_EQ(thread.getRequest(0), nullptr);
}

TEST(KZQueuedThreadTest, AnAbortedRequestFinishesUncompletedWhenItComesUp)
{
    KZQueuedThread thread("Aborter", false);
    std::vector<Clock::time_point> runs;
    std::vector<bool> finished;
    const U32 kept = thread.generateHandle();
    const U32 autoDeleted = thread.generateHandle();
    thread.addRequest(new KZScriptedRequest(kept, 0, {true}, runs, finished));
    thread.addRequest(new KZScriptedRequest(autoDeleted, 0, {true}, runs, finished));
    thread.abortRequest(kept, false);
    thread.abortRequest(autoDeleted, true);
    thread.update(1000.f);

    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(finished, (std::vector<bool>{false, false}));
    ASSERT_NE(thread.getRequest(kept), nullptr);
    EXPECT_EQ(thread.getRequest(kept)->getStatus(), KZQueuedThread::STATUS_ABORTED);
    EXPECT_EQ(thread.getRequest(autoDeleted), nullptr);
}

// Shut-down drains the queue before it deletes a request: nothing left
// queued can run on a deleted one.
TEST(KZQueuedThreadTest, ShutdownDrainsTheQueueBeforeDeletingRequests)
{
    struct Case
    {
        const char* name;
        bool threaded;
        size_t runs;
        std::vector<bool> finished;
        bool reportedUnprocessed;
    };
    const Case cases[] = {
        {"own thread, paused: the quitting thread aborts them", true, 0, {false, false, false}, true},
        {"driven by update, never updated: they run at shut-down", false, 3, {true, true, true}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kztest::KZLogCapture capture;
        std::vector<Clock::time_point> runs;
        std::vector<bool> finished;
        KZQueuedThread thread("Drained", c.threaded, true);
        for (int i = 0; i < 3; ++i)
        {
            thread.addRequest(new KZScriptedRequest(thread.generateHandle(), 0, {true}, runs, finished));
        }
        thread.shutdown();
        EXPECT_EQ(runs.size(), c.runs);
        EXPECT_EQ(finished, c.finished);
        EXPECT_EQ(capture.contains("~KZQueuedThread() called with unpocessed requests: 3"), c.reportedUnprocessed);
        auto* late = new KZScriptedRequest(thread.generateHandle(), 0, {true}, runs, finished);
        EXPECT_FALSE(thread.addRequest(late)) << "the caller keeps a request refused after shut-down";
        EXPECT_EQ(late->getStatus(), KZQueuedThread::STATUS_NEW);
        late->deleteRequest();
    }
}

namespace
{
    // Holds its first run until released, then asks to run again; counts
    // what became of it.
    struct KZHeldRun
    {
        std::latch started{1};
        std::latch release{1};
        std::atomic<int> finishedAborted{0};
        std::atomic<int> deleted{0};
    };

    class KZHeldRequest : public KZQueuedThread::QueuedRequest
    {
    public:
        KZHeldRequest(U32 handle, KZHeldRun& held, bool holds) : QueuedRequest(handle, 0), mHeld(held), mHolds(holds)
        {
        }
        ~KZHeldRequest() override { ++mHeld.deleted; }

        bool processRequest() override
        {
            if (!mHolds) return true;
            mHeld.started.count_down();
            mHeld.release.wait();
            return false;
        }
        void finishRequest(bool completed) override
        {
            if (!completed) ++mHeld.finishedAborted;
        }

    private:
        KZHeldRun& mHeld;
        const bool mHolds;
    };

    template <typename PREDICATE>
    bool waitFor(PREDICATE done)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!done())
        {
            if (Clock::now() > deadline) return false;
            KZThread::yield();
        }
        return true;
    }
}

// A thread that outlives the shut-down wait still holds its queue: nothing it
// may touch is deleted under it. Its requests end on the thread instead.
TEST(KZQueuedThreadTest, AThreadOutlivingTheShutdownKeepsItsRequestsUntilItLetsGo)
{
    kztest::KZLogCapture capture;
    const std::chrono::milliseconds before = KZThread::getShutdownTimeout();
    KZThread::setShutdownTimeout(std::chrono::milliseconds(0));
    KZHeldRun held;
    auto thread = std::make_unique<KZQueuedThread>("Stuck");
    thread->addRequest(new KZHeldRequest(thread->generateHandle(), held, true));
    thread->update(0.f); // the owner's update wakes the sleeping thread
    held.started.wait();
    thread->addRequest(new KZHeldRequest(thread->generateHandle(), held, false));
    thread->addRequest(new KZHeldRequest(thread->generateHandle(), held, false));

    thread->shutdown();
    KZThread::setShutdownTimeout(before);
    EXPECT_FALSE(thread->isStopped());
    EXPECT_TRUE(capture.contains("~KZQueuedThread (Stuck) timed out!"));
    EXPECT_TRUE(capture.contains("~KZQueuedThread() called with active requests!"));
    EXPECT_TRUE(capture.contains("~KZQueuedThread() called with unpocessed requests: 2"));
    EXPECT_EQ(held.deleted, 0) << "the thread still holds all three";
    EXPECT_EQ(held.finishedAborted, 0);

    // Let go, the running request cannot be queued again and is aborted; the
    // queued ones are aborted as they come up. Each deletes itself.
    held.release.count_down();
    ASSERT_TRUE(waitFor([&] { return held.deleted == 3; }));
    EXPECT_EQ(held.finishedAborted, 3);
    ASSERT_TRUE(waitFor([&] { return capture.contains("KZQueuedThread Stuck EXITING."); }));
    thread.reset();
    EXPECT_EQ(held.deleted, 3);
}

namespace
{
    class KZHandleAtTheTop : public KZQueuedThread
    {
    public:
        KZHandleAtTheTop() : KZQueuedThread("Wrapping", false) { mNextHandle = 0xFFFFFFFEu; }
    };
}

TEST(KZQueuedThreadTest, HandlesSkipZeroWhenTheCounterWraps)
{
    KZHandleAtTheTop thread;
    EXPECT_EQ(thread.generateHandle(), 0xFFFFFFFFu);
    EXPECT_EQ(thread.generateHandle(), 1u) << "0 means no request";
    EXPECT_EQ(thread.generateHandle(), 2u);
}

TEST(KZQueuedThreadTest, HandlesAreUniqueAcrossThreads)
{
    KZQueuedThread thread("Handles", false);
    std::vector<U32> first(1000);
    std::vector<U32> second(1000);
    std::latch go(2);
    std::thread other([&] {
        go.arrive_and_wait();
        for (U32& handle : second) handle = thread.generateHandle();
    });
    go.arrive_and_wait();
    for (U32& handle : first) handle = thread.generateHandle();
    other.join();
    std::vector<U32> all(first);
    all.insert(all.end(), second.begin(), second.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.front(), 1u);
}
