#include "kzeventcoro.h"

#include "kzapp.h"
#include "kzcoros.h"
#include "kzcoroutinetest.h"
#include "kzeventpumps.h"
#include "kzfatalhook.h"
#include "kzlogcapture.h"
#include "kzsdbuild.h"
#include "kzsdshow.h"

#include <boost/fiber/operations.hpp>
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

using kztest::arrayOf;
using kztest::mapOf;
using kztest::shown;

namespace
{
    // With a pump "requests" that answers {"answer": 42} at once on
    // "replies" and keeps what it was asked.
    class KZEventCoroTest : public kztest::KZCoroutineTest
    {
    protected:
        void SetUp() override
        {
            KZCoroutineTest::SetUp();
            pump("requests").listen("responder",
                                    [this](const KZSD& request)
                                    {
                                        mRequests.push_back(request);
                                        pump("replies").post(mapOf({{"answer", 42}}));
                                        return false;
                                    });
        }

        // Records in mCollected what a listener on the pump sees, placed
        // behind the named listener.
        void collect(const std::string& pumpName, const std::string& behind)
        {
            pump(pumpName).listen(
                "collector",
                [this](const KZSD& event)
                {
                    mCollected.push_back(shown(event));
                    return false;
                },
                {behind});
        }

        std::vector<KZSD> mRequests;
        std::vector<std::string> mCollected;
    };
}

TEST(KZEventPumpOrPumpName, ANameFindsOrCreatesThePump)
{
    EXPECT_FALSE(KZEventPumpOrPumpName());
    KZEventStream existing("existing");
    EXPECT_EQ(&KZEventPumpOrPumpName("existing").getPump(), &existing);
    const KZEventPumpOrPumpName fresh(std::string("fresh"));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->getName(), "fresh");
    EXPECT_EQ(&KZEventPumps::getInstance()->obtain("fresh"), &fresh.getPump());
    KZEventPumps::deleteSingleton();
}

TEST_F(KZEventCoroTest, SuspendLetsTheOtherReadyCoroutinesRunOnce)
{
    std::vector<std::string> trace;
    for (const std::string name : {"a", "b"})
    {
        coros().launch(name,
                       [&trace, name]
                       {
                           trace.push_back(name + "1");
                           kzcoro::suspend();
                           trace.push_back(name + "2");
                       });
    }
    // Launching b queued this test behind a, which had yielded first.
    EXPECT_EQ(trace, (std::vector<std::string>{"a1", "b1", "a2"}));
    EXPECT_EQ(statusOf("b"), "waiting one tick");
    boost::this_fiber::yield();
    EXPECT_EQ(trace, (std::vector<std::string>{"a1", "b1", "a2", "b2"}));
}

TEST_F(KZEventCoroTest, TheNextFrameWakesAFrameWaiter)
{
    bool woke = false;
    const std::string name = coros().launch("framer",
                                            [&]
                                            {
                                                kzcoro::suspendUntilNextFrame();
                                                woke = true;
                                            });
    // Other coroutines running is not a frame.
    boost::this_fiber::yield();
    EXPECT_FALSE(woke);
    EXPECT_EQ(statusOf(name), "waiting for mainloop");
    mFrames.step(0.1);
    EXPECT_TRUE(woke);
}

// The time limit is whole milliseconds on the client's clock, noticed at the
// first frame that reaches it; the private pump takes a free "xyzzy" name.
TEST_F(KZEventCoroTest, ASleepEndsAtTheFirstFrameReachingItsTime)
{
    struct Case
    {
        F32 seconds;
        F64 shortOfIt; // a frame that does not reach the limit
        F64 reachingIt;
        const char* status;
    };
    const Case cases[] = {
        {0.5f, 0.4999, 0.0001, "waiting for xyzzy1 for 0.5s"},
        {0.0019f, 0.0009, 0.0001, "waiting for xyzzy1 for 0.0019s"},
    };
    KZEventStream taken("xyzzy");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        bool woke = false;
        const std::string name = coros().launch("sleeper",
                                                [&]
                                                {
                                                    kzcoro::suspendUntilTimeout(c.seconds);
                                                    woke = true;
                                                });
        EXPECT_EQ(statusOf(name), c.status);
        mFrames.step(c.shortOfIt);
        EXPECT_FALSE(woke);
        mFrames.step(c.reachingIt);
        EXPECT_TRUE(woke);
    }
}

TEST_F(KZEventCoroTest, ATimedWaitReturnsTheReplyOrTheTimeoutResult)
{
    const KZSD timedOut = mapOf({{"timed out", true}});
    struct Case
    {
        const char* shows;
        F32 timeout;
        bool replyInTime;
        U32 frames; // 0.1 s each
        std::string expected;
    };
    const F32 nan = std::numeric_limits<F32>::quiet_NaN();
    const Case cases[] = {
        {"reply in time", 1.0f, true, 1, "{'answer':i42}"},
        {"no reply", 1.0f, false, 10, shown(timedOut)},
        {"no limit at all", 0.0f, false, 0, shown(timedOut)},
        {"a negative limit is none", -3.0f, false, 0, shown(timedOut)},
        {"a NaN limit is none", nan, false, 0, shown(timedOut)},
        {"a huge limit is capped", 1e30f, true, 1, "{'answer':i42}"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        std::optional<KZSD> result;
        coros().launch("timed", [&] { result = kzcoro::suspendUntilEventOnWithTimeout("replies", c.timeout, timedOut); });
        for (U32 frame = 0; frame + 1 < c.frames; ++frame)
        {
            mFrames.step(0.1);
            EXPECT_FALSE(result);
        }
        if (c.replyInTime) pump("replies").post(mapOf({{"answer", 42}}));
        if (c.frames > 0) mFrames.step(0.1);
        ASSERT_TRUE(result);
        EXPECT_EQ(shown(*result), c.expected);
    }
}

// The reply pump's name goes where the path says; the responder answers
// during the post, so the coroutine is done when launch returns.
TEST_F(KZEventCoroTest, TheRequestCarriesTheReplyPumpNameAtThePath)
{
    struct Case
    {
        const char* shows;
        KZSD path;
        std::string request;
    };
    const Case cases[] = {
        {"undefined path", KZSD(), "{'op':'get'}"},
        {"top-level member", "reply", "{'op':'get','reply':'replies'}"},
        {"nested path", arrayOf({"where", "pump"}), "{'op':'get','where':{'pump':'replies'}}"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        mRequests.clear();
        std::optional<KZSD> reply;
        coros().launch("asker",
                       [&] { reply = kzcoro::postAndSuspend(mapOf({{"op", "get"}}), "requests", "replies", c.path); });
        ASSERT_TRUE(reply);
        EXPECT_EQ(shown(*reply), "{'answer':i42}");
        ASSERT_EQ(mRequests.size(), 1u);
        EXPECT_EQ(shown(mRequests[0]), c.request);
    }
}

TEST_F(KZEventCoroTest, WithoutARequestPumpTheWaitOnlyWaits)
{
    std::optional<KZSD> reply;
    coros().launch("listener",
                   [&] { reply = kzcoro::postAndSuspend(mapOf({{"op", "get"}}), KZEventPumpOrPumpName(), "replies", "reply"); });
    EXPECT_TRUE(mRequests.empty());
    EXPECT_FALSE(reply);
    pump("replies").post("late");
    mFrames.step(0.1);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->asString(), "late");
}

// The status text says what the coroutine waits for and comes back however
// the wait ends.
TEST_F(KZEventCoroTest, AWaitEndsWithTheReplyOrWithStoppingOnAStatusChange)
{
    struct Case
    {
        const char* shows;
        std::optional<KZApp::e_app_status> status; // none: a reply ends the wait
        std::string outcome;
    };
    const Case cases[] = {
        {"reply", std::nullopt, "'done'"},
        {"quitting", KZApp::APP_STATUS_QUITTING, "Stopping: status quitting"},
        {"error", KZApp::APP_STATUS_ERROR, "Stopping: status error"},
        {"stopped", KZApp::APP_STATUS_STOPPED, "Stopping: status stopped"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        KZApp::setStatus(KZApp::APP_STATUS_RUNNING);
        std::string outcome;
        std::string statusAfter;
        const std::string name = coros().launch("waiter",
                                                [&]
                                                {
                                                    KZCoros::setStatus("idle");
                                                    try
                                                    {
                                                        outcome = shown(kzcoro::postAndSuspend(
                                                            KZSD(), KZEventPumpOrPumpName(), "replies", KZSD()));
                                                    }
                                                    catch (const KZCoros::Stopping& stopping)
                                                    {
                                                        outcome = std::string("Stopping: ") + stopping.what();
                                                    }
                                                    statusAfter = KZCoros::getStatus();
                                                });
        EXPECT_EQ(statusOf(name), "waiting for replies");
        if (c.status)
            KZApp::setStatus(*c.status);
        else
            pump("replies").post("done");
        boost::this_fiber::yield();
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(statusAfter, "idle");
    }
}

TEST_F(KZEventCoroTest, AnUncaughtStoppingEndsTheCoroutineQuietly)
{
    kztest::KZLogCapture capture;
    coros().launch("quitter", [] { kzcoro::postAndSuspend(KZSD(), KZEventPumpOrPumpName(), "replies", KZSD()); });
    KZApp::setQuitting();
    mFrames.step(0.1);
    EXPECT_EQ(capture.count("coroutine quitter terminating because status quitting"), 1u);
    EXPECT_NO_THROW(mFrames.step(0.1));
}

TEST_F(KZEventCoroTest, ACoroutineThatIsNotRunningDoesNotWait)
{
    KZApp::setQuitting();
    std::string stopped;
    coros().launch("late",
                   [&]
                   {
                       try
                       {
                           kzcoro::postAndSuspend(KZSD(), "requests", "replies", "reply");
                       }
                       catch (const KZCoros::Stopping& stopping)
                       {
                           stopped = stopping.what();
                       }
                   });
    EXPECT_EQ(stopped, "viewer is stopping");
    EXPECT_TRUE(mRequests.empty());
}

// A consuming coroutine takes its reply off the pump: listeners behind it
// and a mail drop's history do not keep it. A mail drop hands a waiter its
// oldest kept event at once; the others stay in any case.
TEST_F(KZEventCoroTest, AConsumingCoroutineTakesItsReplyOffThePump)
{
    struct Case
    {
        bool consuming;
        std::vector<std::string> streamBehind;
        std::vector<std::string> dropKept;
    };
    const Case cases[] = {
        {false, {"'reply'"}, {"'early'", "'later'"}},
        {true, {}, {"'later'"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.consuming);
        std::optional<KZSD> reply;
        const std::string name = coros().launch("consumer",
                                                [&]
                                                {
                                                    KZCoros::set_consuming(c.consuming);
                                                    reply = kzcoro::postAndSuspend(KZSD(), KZEventPumpOrPumpName(),
                                                                                   "stream", KZSD());
                                                });
        mCollected.clear();
        collect("stream", name);
        pump("stream").post("reply");
        boost::this_fiber::yield();
        ASSERT_TRUE(reply);
        EXPECT_EQ(mCollected, c.streamBehind);
        pump("stream").stopListening("collector");

        KZEventMailDrop drop("drop");
        drop.post("early");
        drop.post("later");
        reply.reset();
        coros().launch("consumer",
                       [&]
                       {
                           KZCoros::set_consuming(c.consuming);
                           reply = kzcoro::postAndSuspend(KZSD(), KZEventPumpOrPumpName(), drop, KZSD());
                       });
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->asString(), "early");
        mCollected.clear();
        collect("drop", "consumer");
        EXPECT_EQ(mCollected, c.dropKept);
    }
}

TEST_F(KZEventCoroTest, TheFirstOutcomeOfAWaitStands)
{
    kztest::KZLogCapture capture;
    std::optional<KZSD> reply;
    const std::string name = coros().launch("first",
                                            [&]
                                            {
                                                KZCoros::set_consuming(true);
                                                reply = kzcoro::postAndSuspend(KZSD(), KZEventPumpOrPumpName(),
                                                                               "replies", KZSD());
                                            });
    collect("replies", name);
    pump("replies").post("one");
    // A second reply is left on the pump; a status change comes too late.
    pump("replies").post("two");
    KZApp::setQuitting();
    boost::this_fiber::yield();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->asString(), "one");
    EXPECT_EQ(mCollected, std::vector<std::string>{"'two'"});
    EXPECT_EQ(capture.count("promise already satisfied in 'first'"), 1u);
    EXPECT_EQ(capture.count("first couldn't throw Stopping because promise already set"), 1u);
}

// The main coroutine waits under an invented name and is not stopped by the
// status as such, only by a change heard while it waits.
TEST_F(KZEventCoroTest, TheMainCoroutineWaitsUnderAnInventedName)
{
    kztest::KZLogCapture capture;
    KZApp::setQuitting();
    const KZSD reply = kzcoro::postAndSuspend(KZSD(), "requests", "replies", "reply");
    EXPECT_EQ(shown(reply), "{'answer':i42}");
    EXPECT_EQ(capture.count("listenerNameForCoro(): inventing coro name 'coro"), 1u);

    KZApp::setStatus(KZApp::APP_STATUS_RUNNING);
    pump("failing").listen("failer",
                           [](const KZSD&)
                           {
                               KZApp::setStatus(KZApp::APP_STATUS_ERROR);
                               return false;
                           });
    try
    {
        kzcoro::postAndSuspend(KZSD(), "failing", "replies", "reply");
        ADD_FAILURE() << "no Stopping";
    }
    catch (const KZCoros::Stopping& stopping)
    {
        EXPECT_STREQ(stopping.what(), "status error");
    }
    EXPECT_EQ(capture.count("listenerNameForCoro(): inventing coro name 'coro"), 2u);
}

TEST(KZEventCoroDeathTest, AWaitNeedsAReplyPump)
{
    for (const char* label : {"postAndSuspend()", "postAndSuspendWithTimeout()"})
    {
        SCOPED_TRACE(label);
        EXPECT_DEATH(
            {
                kztest::installFatalHook();
                // Built anew if an earlier test deleted it.
                KZCoros::getInstance();
                if (std::string(label) == "postAndSuspend()")
                    kzcoro::postAndSuspend(KZSD(), KZEventPumpOrPumpName(), KZEventPumpOrPumpName(), KZSD());
                else
                    kzcoro::suspendUntilEventOnWithTimeout(KZEventPumpOrPumpName(), 1.0f, KZSD());
            },
            kztest::exactFatalPattern(std::string("ASSERT (replyPump required for ") + label + ")"));
    }
}
