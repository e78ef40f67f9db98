#include "kzcondition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
    // Enough hand-offs that a wake-up lost between a waiter's test and its
    // wait would hang the test (and hit CTest's time limit).
    constexpr int handOffs = 20000;

    // A predicate that dawdles after finding its state unset, widening the gap
    // between a waiter's test and its wait where a wake-up could be lost.
    template <class Test>
    auto slowly(Test test)
    {
        return [test]
        {
            const bool held = test();
            if (!held)
            {
                for (int i = 0; i < 10; ++i)
                {
                    std::this_thread::yield();
                }
            }
            return held;
        };
    }
}

// The state is written without the condition's mutex and then signalled:
// signal() takes the mutex, so the waiter's predicate test cannot slip between.
TEST(KZConditionTest, PredicateWaitNeverMissesAHandOff)
{
    KZCondition cond;
    std::atomic<int> turn = 0;
    std::thread partner([&]
                        {
                            for (int i = 0; i < handOffs; ++i)
                            {
                                cond.wait(slowly([&] { return turn.load() == 2 * i + 1; }));
                                turn.store(2 * i + 2);
                                cond.signal();
                            }
                        });
    for (int i = 0; i < handOffs; ++i)
    {
        turn.store(2 * i + 1);
        cond.signal();
        cond.wait(slowly([&] { return turn.load() == 2 * i + 2; }));
    }
    partner.join();
    EXPECT_EQ(turn.load(), 2 * handOffs);
    EXPECT_FALSE(cond.isLocked());
}

// The classic form: state guarded by the condition itself, plain wait() in a
// loop while holding it.
TEST(KZConditionTest, WaitWhileHoldingTheConditionNeverMissesAHandOff)
{
    KZCondition cond;
    int turn = 0; // guarded by cond
    auto passTo = [&](int value)
    {
        cond.lock();
        turn = value;
        cond.signal();
        cond.unlock();
    };
    auto awaitTurn = [&](int value)
    {
        cond.lock();
        while (turn != value)
        {
            cond.wait();
        }
        cond.unlock();
    };
    std::thread partner([&]
                        {
                            for (int i = 0; i < handOffs; ++i)
                            {
                                awaitTurn(2 * i + 1);
                                passTo(2 * i + 2);
                            }
                        });
    for (int i = 0; i < handOffs; ++i)
    {
        passTo(2 * i + 1);
        awaitTurn(2 * i + 2);
    }
    partner.join();
    EXPECT_EQ(turn, 2 * handOffs);
}

TEST(KZConditionTest, WaitGivesUpEveryHeldLevelAndTakesThemBack)
{
    KZCondition cond;
    bool ready = false; // guarded by cond
    cond.lock();
    cond.lock();
    std::thread setter([&]
                       {
                           cond.lock(); // possible only while the waiter waits
                           ready = true;
                           cond.signal();
                           cond.unlock();
                       });
    cond.wait([&] { return ready; });
    setter.join();

    EXPECT_TRUE(cond.isSelfLocked());
    cond.unlock();
    bool otherGotIt = true;
    std::thread([&]
                {
                    otherGotIt = cond.trylock();
                    if (otherGotIt)
                    {
                        cond.unlock();
                    }
                })
        .join();
    EXPECT_FALSE(otherGotIt) << "the second level is back";
    cond.unlock();
    EXPECT_FALSE(cond.isLocked());
}

TEST(KZConditionTest, BroadcastWakesEveryWaiter)
{
    constexpr int waiterCount = 4;
    KZCondition cond;
    int waiting = 0; // guarded by cond
    bool go = false; // guarded by cond
    std::vector<std::thread> waiters;
    for (int i = 0; i < waiterCount; ++i)
    {
        waiters.emplace_back([&]
                             {
                                 cond.lock();
                                 ++waiting;
                                 cond.wait([&] { return go; });
                                 cond.unlock();
                             });
    }
    // A waiter counts itself and starts waiting without letting go of the
    // mutex, so once all have counted themselves, all are waiting.
    for (bool allWaiting = false; !allWaiting;)
    {
        {
            KZMutexLock lock(&cond);
            allWaiting = waiting == waiterCount;
            go = allWaiting;
        }
        std::this_thread::yield();
    }
    cond.broadcast();
    for (std::thread& waiter : waiters)
    {
        waiter.join();
    }
}

TEST(KZConditionTest, WaitForAnswersWhetherThePredicateHeld)
{
    using namespace std::chrono_literals;
    KZCondition cond;
    EXPECT_FALSE(cond.waitFor(10ms, [] { return false; }));
    EXPECT_TRUE(cond.waitFor(0ms, [] { return true; }));

    std::atomic<bool> ready = false;
    std::thread setter([&]
                       {
                           ready = true;
                           cond.signal();
                       });
    EXPECT_TRUE(cond.waitFor(60s, [&] { return ready.load(); }));
    setter.join();
}
