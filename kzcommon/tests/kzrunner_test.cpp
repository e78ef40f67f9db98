#include "kzrunner.h"

#include "kzfakeclock.h"
#include "kzframedriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
    class Target : public KZRunner::KZRunnable
    {
    public:
        explicit Target(std::function<void(KZRunner*, KZRunner::run_handle_t)> action = {})
            : mAction(std::move(action))
        {
        }
        void run(KZRunner* runner, KZRunner::run_handle_t handle) override
        {
            mHandles.push_back(handle);
            if (mAction) mAction(runner, handle);
        }
        std::vector<KZRunner::run_handle_t> mHandles;
        std::function<void(KZRunner*, KZRunner::run_handle_t)> mAction;
    };

    class KZRunnerTest : public testing::Test
    {
    protected:
        kztest::KZFakeClock clock;
        kztest::KZFrameDriver frames{clock};
        KZRunner runner;
    };
}

TEST_F(KZRunnerTest, EntryDueNowWaitsUntilTheTimeHasPassedIt)
{
    auto target = std::make_shared<Target>();
    EXPECT_EQ(runner.addRunnable(target, KZRunner::RUN_IN, 0.0), 1);
    EXPECT_EQ(runner.run(), 0u);
    frames.step(0.1);
    EXPECT_EQ(runner.run(), 1u);
    frames.step(0.1);
    EXPECT_EQ(runner.run(), 0u);
    EXPECT_EQ(target->mHandles, std::vector<KZRunner::run_handle_t>{1});
}

TEST_F(KZRunnerTest, RepeatingEntriesRunAfterDueOnesAndRescheduleFromNow)
{
    auto once = std::make_shared<Target>();
    auto every = std::make_shared<Target>();
    std::vector<const Target*> order;
    once->mAction = [&](KZRunner*, KZRunner::run_handle_t) { order.push_back(once.get()); };
    every->mAction = [&](KZRunner*, KZRunner::run_handle_t) { order.push_back(every.get()); };
    const auto everyHandle = runner.addRunnable(every, KZRunner::RUN_EVERY, 1.0);
    const auto onceHandle = runner.addRunnable(once, KZRunner::RUN_IN, 1.0);
    EXPECT_EQ(everyHandle, 1);
    EXPECT_EQ(onceHandle, 2);

    frames.step(1.5);
    EXPECT_EQ(runner.run(), 2u);
    EXPECT_EQ(order, (std::vector<const Target*>{once.get(), every.get()}));
    // Next time: 1.5 + 1.0, not 1.0 + 1.0.
    frames.step(0.9);
    EXPECT_EQ(runner.run(), 0u);
    frames.step(0.2);
    EXPECT_EQ(runner.run(), 1u);
}

TEST_F(KZRunnerTest, TargetMayScheduleOnItsRunnerDuringARun)
{
    auto late = std::make_shared<Target>();
    auto scheduler = std::make_shared<Target>(
        [&](KZRunner* calling, KZRunner::run_handle_t)
        { calling->addRunnable(late, KZRunner::RUN_IN, 0.0); });
    runner.addRunnable(scheduler, KZRunner::RUN_IN, 0.0);
    frames.step(0.1);
    EXPECT_EQ(runner.run(), 1u);
    EXPECT_TRUE(late->mHandles.empty());
    frames.step(0.1);
    EXPECT_EQ(runner.run(), 1u);
    EXPECT_EQ(late->mHandles, std::vector<KZRunner::run_handle_t>{2});
}
