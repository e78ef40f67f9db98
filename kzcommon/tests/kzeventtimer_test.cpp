#include "kzeventtimer.h"

#include "kzfakeclock.h"
#include "kzframedriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using kztest::KZFakeClock;
using kztest::KZFrameDriver;

namespace
{
    // The frame driver runs the timer pass at every step.
    class KZEventTimerTest : public testing::Test
    {
    protected:
        void TearDown() override { EXPECT_EQ(KZEventTimer::instanceCount(), 0u); }

        KZFakeClock clock;
        KZFrameDriver frames{clock};
    };

    class ActionTimer : public KZEventTimer
    {
    public:
        ActionTimer(F32 period, std::function<bool()> action) : KZEventTimer(period), mAction(std::move(action)) {}

        bool tick() override
        {
            ++mTicks;
            return mAction ? mAction() : false;
        }

        int mTicks = 0;
        std::function<bool()> mAction;
    };
}

TEST_F(KZEventTimerTest, AfterIntervalFiresOnceOnTheFirstPassPastItsPeriod)
{
    int fired = 0;
    doAfterInterval([&] { ++fired; }, 0.5f);
    frames.step(0.4);
    EXPECT_EQ(fired, 0);
    frames.step(0.15);
    EXPECT_EQ(fired, 1);
    frames.run(5, 1.0);
    EXPECT_EQ(fired, 1);
}

TEST_F(KZEventTimerTest, PeriodicTimerFiresAtMostOncePerPassUntilTrue)
{
    int fired = 0;
    doPeriodically([&] { return ++fired == 4; }, 0.5f);
    frames.run(3, 2.0);
    EXPECT_EQ(fired, 3);
    // The period counts from the last firing, not from the last pass.
    frames.step(0.3);
    EXPECT_EQ(fired, 3);
    frames.step(0.3);
    EXPECT_EQ(fired, 4);
    frames.run(3, 2.0);
    EXPECT_EQ(fired, 4);
}

TEST_F(KZEventTimerTest, TimerDeletedByAnotherTickIsNotVisited)
{
    auto first = std::make_unique<ActionTimer>(0.1f, nullptr);
    auto second = std::make_unique<ActionTimer>(0.1f, nullptr);
    // Whichever ticks first deletes the other.
    first->mAction = [&] { second.reset(); return false; };
    second->mAction = [&] { first.reset(); return false; };
    frames.step(0.2);
    EXPECT_NE(first == nullptr, second == nullptr);
    ActionTimer* survivor = first ? first.get() : second.get();
    EXPECT_EQ(survivor->mTicks, 1);
    survivor->mAction = nullptr;
    first.reset();
    second.reset();
}

TEST_F(KZEventTimerTest, TimerCreatedInATickIsFirstCheckedOnTheNextPass)
{
    std::unique_ptr<ActionTimer> child;
    ActionTimer parent(0.1f, [&] {
        if (!child) child = std::make_unique<ActionTimer>(0.0f, nullptr);
        return false;
    });
    frames.step(0.2);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->mTicks, 0);
    frames.step(0.2);
    EXPECT_EQ(child->mTicks, 1);
    child.reset();
}

TEST_F(KZEventTimerTest, TimerDeletedByItsOwnerNeverFires)
{
    auto timer = std::make_unique<ActionTimer>(0.1f, nullptr);
    frames.step(0.05);
    timer.reset();
    frames.step(1.0);
    EXPECT_EQ(KZEventTimer::instanceCount(), 0u);
}
