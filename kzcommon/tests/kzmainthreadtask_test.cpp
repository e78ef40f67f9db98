#include "kzmainthreadtask.h"

#include "kzfakeclock.h"
#include "kzframedriver.h"
#include "kzframetimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{
    class KZMainThreadTaskTest : public testing::Test
    {
    protected:
        void SetUp() override { ASSERT_TRUE(on_main_thread()); }

        // Steps frames until the worker has its answer; the worker cannot get
        // it before a step has run its task.
        void stepUntil(const std::atomic<bool>& done)
        {
            while (!done.load()) frames.step(0.1);
        }

        kztest::KZFakeClock clock;
        kztest::KZFrameDriver frames{clock};
    };
}

TEST_F(KZMainThreadTaskTest, OnTheMainThreadTheCallableRunsAtOnce)
{
    EXPECT_EQ(KZMainThreadTask::dispatch([] { return 7; }), 7);
    EXPECT_EQ(KZMainThreadTask::runPending(), 0u);
}

TEST_F(KZMainThreadTaskTest, WorkerGetsTheResultComputedOnTheMainThreadDuringAFrame)
{
    std::atomic<bool> done{false};
    bool ranOnMain = false;
    U32 frameOfRun = 0;
    std::string answer;
    std::thread worker(
        [&]
        {
            answer = KZMainThreadTask::dispatch(
                [&]
                {
                    ranOnMain = on_main_thread();
                    frameOfRun = KZFrameTimer::sFrameCount;
                    return std::string("built");
                });
            done = true;
        });
    stepUntil(done);
    worker.join();
    EXPECT_EQ(answer, "built");
    EXPECT_TRUE(ranOnMain);
    EXPECT_GE(frameOfRun, 1u);
}

TEST_F(KZMainThreadTaskTest, WhatTheCallableThrowsIsRethrownOnTheWorker)
{
    std::atomic<bool> done{false};
    std::string caught;
    std::thread worker(
        [&]
        {
            try
            {
                KZMainThreadTask::dispatch([]() -> int { throw std::runtime_error("no window"); });
            }
            catch (const std::runtime_error& error)
            {
                caught = error.what();
            }
            done = true;
        });
    stepUntil(done);
    worker.join();
    EXPECT_EQ(caught, "no window");
}
