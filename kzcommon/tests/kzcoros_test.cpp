#include "kzcoros.h"

#include "kzapp.h"
#include "kzcoroutinetest.h"
#include "kzeventcoro.h"
#include "kzfatalhook.h"
#include "kzlogcapture.h"

#include <boost/fiber/operations.hpp>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{
    class KZCorosTest : public kztest::KZCoroutineTest
    {
    protected:
        static bool isLive(const std::string& name) { return KZCoros::CoroData::getInstance(name) != nullptr; }
    };
}

TEST_F(KZCorosTest, LaunchRunsTheCoroutineUpToItsFirstWait)
{
    std::vector<std::string> trace;
    std::string nameInside;
    const std::string name = coros().launch("stepper",
                                            [&]
                                            {
                                                nameInside = KZCoros::getName();
                                                trace.push_back("before");
                                                kzcoro::suspendUntilNextFrame();
                                                trace.push_back("after");
                                            });
    EXPECT_EQ(trace, std::vector<std::string>{"before"});
    EXPECT_EQ(nameInside, name);
    EXPECT_TRUE(isLive(name));

    mFrames.step(0.1);
    EXPECT_EQ(trace, (std::vector<std::string>{"before", "after"}));
    EXPECT_FALSE(isLive(name));

    // One that never waits is over, and unregistered, when launch returns.
    bool ran = false;
    const std::string quick = coros().launch("quick", [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(isLive(quick));
}

TEST_F(KZCorosTest, ATakenNameGetsTheNextCounterValue)
{
    const auto waitAFrame = [] { kzcoro::suspendUntilNextFrame(); };
    const std::string first = coros().launch("worker", waitAFrame);
    const std::string second = coros().launch("worker", waitAFrame);
    const std::string third = coros().launch("worker", waitAFrame);
    EXPECT_EQ(first, "worker");
    ASSERT_EQ(second.rfind("worker", 0), 0u);
    const U64 counter = std::stoull(second.substr(6));
    EXPECT_EQ(second, "worker" + std::to_string(counter));
    EXPECT_EQ(third, "worker" + std::to_string(counter + 1));

    // The counter is shared by every prefix.
    const std::string other = coros().launch("worker", waitAFrame);
    EXPECT_EQ(other, "worker" + std::to_string(counter + 2));

    // Names are free again once their coroutines have ended.
    mFrames.step(0.1);
    EXPECT_EQ(coros().launch("worker", [] {}), "worker");
}

TEST_F(KZCorosTest, TheMainCoroutineHasNoNameAndIsNotStopped)
{
    EXPECT_EQ(KZCoros::getName(), "");
    EXPECT_TRUE(KZCoros::on_main_coro());
    EXPECT_EQ(KZCoros::get_CoroData().getKey().rfind("main", 0), 0u);
    KZApp::setStatus(KZApp::APP_STATUS_QUITTING);
    EXPECT_NO_THROW(KZCoros::checkStop());

    bool onMainInside = true;
    KZApp::setStatus(KZApp::APP_STATUS_RUNNING);
    coros().launch("inside", [&] { onMainInside = KZCoros::on_main_coro(); });
    EXPECT_FALSE(onMainInside);
}

TEST_F(KZCorosTest, CheckStopInACoroutineFollowsTheApplicationStatus)
{
    struct Case
    {
        KZApp::e_app_status status;
        const std::type_info* thrown; // null: returns
        const char* what;
    };
    const Case cases[] = {
        {KZApp::APP_STATUS_RUNNING, nullptr, ""},
        {KZApp::APP_STATUS_QUITTING, &typeid(KZCoros::Stopping), "viewer is stopping"},
        {KZApp::APP_STATUS_ERROR, &typeid(KZCoros::Stopping), "viewer is stopping"},
        {KZApp::APP_STATUS_STOPPED, &typeid(KZCoros::Stopped), "viewer is stopped"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(KZApp::statusText(c.status));
        KZApp::setStatus(c.status);
        bool returned = false;
        std::string what;
        bool rightClass = false;
        coros().launch("checker",
                       [&]
                       {
                           try
                           {
                               KZCoros::checkStop();
                               returned = true;
                           }
                           catch (const KZCoros::Stop& stop)
                           {
                               what = stop.what();
                               rightClass = c.thrown && (*c.thrown == typeid(KZCoros::Stopping)
                                                             ? dynamic_cast<const KZCoros::Stopping*>(&stop) != nullptr
                                                             : dynamic_cast<const KZCoros::Stopped*>(&stop) != nullptr);
                           }
                       });
        EXPECT_EQ(returned, c.thrown == nullptr);
        EXPECT_EQ(what, c.what);
        EXPECT_EQ(rightClass, c.thrown != nullptr);
    }
}

TEST_F(KZCorosTest, FailuresSurfaceOnTheMainLoopOnePerFrameOldestFirst)
{
    kztest::KZLogCapture capture;
    // Each yields once, so they resume, and fail, in launch order during
    // the next frame.
    const auto failNextFrame = [](auto raise)
    {
        return [raise]
        {
            kzcoro::suspend();
            raise();
        };
    };
    coros().launch("first", failNextFrame([] { throw std::runtime_error("first failure"); }));
    coros().launch("second", failNextFrame([] { throw std::logic_error("second failure"); }));
    // Neither of these is kept.
    coros().launch("stopped", failNextFrame([] { throw KZCoros::Stopping("told to"); }));
    coros().launch("skipped", failNextFrame([] { throw KZContinueError("carry on"); }));

    try
    {
        mFrames.step(0.1);
        ADD_FAILURE() << "nothing rethrown";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "first failure");
    }
    EXPECT_THROW(mFrames.step(0.1), std::logic_error);
    EXPECT_NO_THROW(mFrames.step(0.1));

    EXPECT_EQ(capture.count("Capturing uncaught exception in coroutine first"), 1u);
    EXPECT_EQ(capture.count("Capturing uncaught exception in coroutine second"), 1u);
    EXPECT_EQ(capture.count("Rethrowing exception from coroutine first"), 1u);
    EXPECT_EQ(capture.count("Rethrowing exception from coroutine second"), 1u);
    EXPECT_EQ(capture.count("coroutine stopped terminating because told to"), 1u);
    EXPECT_EQ(capture.count("Unhandled exception caught in"), 1u);
    EXPECT_EQ(capture.count("coroutine skipped"), 1u);
}

TEST_F(KZCorosTest, TempStatusRestoresTheStatusText)
{
    std::vector<std::string> seen;
    coros().launch("status",
                   [&]
                   {
                       KZCoros::setStatus("working");
                       {
                           const KZCoros::TempStatus status("pausing");
                           seen.push_back(KZCoros::getStatus());
                       }
                       seen.push_back(KZCoros::getStatus());
                   });
    EXPECT_EQ(seen, (std::vector<std::string>{"pausing", "working"}));
    EXPECT_EQ(KZCoros::getStatus(), "");
}

TEST_F(KZCorosTest, TheListShowsEachCoroutineWithItsStatusAndAge)
{
    KZCoros::setStatus("main status");
    const std::string mainKey = KZCoros::get_CoroData().getKey();
    coros().launch("lister",
                   []
                   {
                       KZCoros::setStatus("listing");
                       kzcoro::suspendUntilNextFrame();
                   });
    mClock.advance(2.0);

    kztest::KZLogCapture capture;
    coros().printActiveCoroutines("now");
    EXPECT_TRUE(capture.contains("Number of active coroutines now: 2"));
    // In key order; the waiting coroutine's status says what it waits for.
    // (This thread's main record may be older than the fake clock.)
    // (A log line shows its line breaks as "\n".)
    EXPECT_TRUE(capture.contains("-------------- List of active coroutines ------------\\n"
                                 "lister waiting for mainloop life: 2\\n" +
                                 mainKey + " main status life: "))
        << testing::PrintToString(capture.lines());
    EXPECT_TRUE(capture.contains(std::string(53, '-')));
    KZCoros::setStatus("");
}

TEST_F(KZCorosTest, CleanupLetsCoroutinesRunAtMostTenTimes)
{
    kztest::KZLogCapture capture;
    int turns = 0;
    const std::string name = coros().launch("spinner",
                                            [&]
                                            {
                                                for (;;)
                                                {
                                                    kzcoro::suspend();
                                                    ++turns;
                                                }
                                            });
    KZCoros::deleteSingleton();
    EXPECT_EQ(turns, 10);
    EXPECT_TRUE(capture.contains("Number of active coroutines at entry to ~KZCoros(): "));
    EXPECT_TRUE(capture.contains("Number of active coroutines after pumping: "));

    // Its next wait finds the manager gone.
    boost::this_fiber::yield();
    EXPECT_TRUE(capture.contains("coroutine spinner terminating because KZCoros was deleted"));
    EXPECT_FALSE(isLive(name));
    EXPECT_THROW(KZCoros::checkStop(), KZCoros::Shutdown);
}

TEST_F(KZCorosTest, TheStackSizeSettingIsClampedToASaneRange)
{
    struct Case
    {
        S32 requested;
        S32 used;
    };
    const Case cases[] = {
        {KZCoros::DEFAULT_STACK_SIZE * 2, KZCoros::DEFAULT_STACK_SIZE * 2},
        {1, KZCoros::MIN_STACK_SIZE},
        {-4096, KZCoros::MIN_STACK_SIZE},
        {0x7fffffff, KZCoros::MAX_STACK_SIZE},
        {KZCoros::MIN_STACK_SIZE, KZCoros::MIN_STACK_SIZE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.requested);
        kztest::KZLogCapture capture;
        coros().setStackSize(c.requested);
        EXPECT_EQ(capture.count("Setting coroutine stack size to " + std::to_string(c.used)), 1u);
        EXPECT_EQ(capture.count("is outside"), c.requested == c.used ? 0u : 1u);
        // A coroutine runs on the stack it got.
        bool ran = false;
        coros().launch("sized",
                       [&]
                       {
                           kzcoro::suspend();
                           ran = true;
                       });
        mFrames.step(0.1);
        EXPECT_TRUE(ran);
    }
}

TEST(KZCorosDeathTest, FatalMisuses)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            KZCoros::getInstance()->launch("", [] {});
        },
        kztest::exactFatalPattern("KZCoros::launch(): pass non-empty name string"));
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            KZCoros::set_consuming(true);
        },
        kztest::exactFatalPattern("ASSERT (! data.mName.empty())"));
}
