#include "kzqueuedthread.h"

#include "kzlogcapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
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

TEST(KZQueuedThreadTest, ShutdownDrainsTheQueueBeforeDeletingRequests)
{
    std::vector<Clock::time_point> runs;
    std::vector<bool> finished;
    KZQueuedThread thread("Drained", true, true); // paused: nothing runs yet
    for (int i = 0; i < 3; ++i)
    {
        thread.addRequest(new KZScriptedRequest(thread.generateHandle(), 0, {true}, runs, finished));
    }
    thread.shutdown();
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(finished, (std::vector<bool>{false, false, false})) << "every queued request was aborted";
    auto* late = new KZScriptedRequest(thread.generateHandle(), 0, {true}, runs, finished);
    EXPECT_FALSE(thread.addRequest(late)) << "the caller keeps a request refused after shut-down";
    late->setStatus(KZQueuedThread::STATUS_NEW);
    late->deleteRequest();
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
