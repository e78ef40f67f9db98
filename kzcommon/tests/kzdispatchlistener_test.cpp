#include "kzdispatchlistener.h"

#include "kzsdbuild.h"
#include "kzsdshow.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using kztest::arrayOf;
using kztest::mapOf;

namespace
{
    // An event API on the pump "api" whose operations record their requests.
    class KZDispatchListenerTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            mListener = std::make_unique<KZDispatchListener>("api", "op");
            mListener->add("undefined", "answers nothing", [this](const KZSD& request) { mCalls.push_back(request); });
            mListener->add("five", "answers 5",
                           [this](const KZSD& request)
                           {
                               mCalls.push_back(request);
                               return 5;
                           });
            mListener->add("map", "answers a map",
                           [this](const KZSD& request)
                           {
                               mCalls.push_back(request);
                               return mapOf({{"status", "ok"}});
                           });
            mListener->add("twice", "doubles its request",
                           [this](const KZSD& request)
                           {
                               mCalls.push_back(request);
                               return request.asInteger() * 2;
                           });
            mListener->add("throws", "fails",
                           [](const KZSD&) -> KZSD { throw std::runtime_error("boom"); });
            KZEventPumps::getInstance()->obtain("replies").listen("capture",
                                                                  [this](const KZSD& reply)
                                                                  {
                                                                      mReplies.push_back(reply);
                                                                      return false;
                                                                  });
        }

        void TearDown() override
        {
            mListener.reset();
            KZEventPumps::deleteSingleton();
        }

        // The request, asking for the reply on "replies" with reqid 9.
        static KZSD replyTo(KZSD request)
        {
            request["reply"] = "replies";
            request["reqid"] = 9;
            return request;
        }

        void expectReplies(const std::vector<KZSD>& expected, const char* shows)
        {
            ASSERT_EQ(mReplies.size(), expected.size()) << shows;
            for (size_t i = 0; i < expected.size(); ++i)
            {
                EXPECT_EQ(kztest::shown(mReplies[i]), kztest::shown(expected[i])) << shows;
            }
        }

        std::unique_ptr<KZDispatchListener> mListener;
        std::vector<KZSD> mCalls;
        std::vector<KZSD> mReplies;
    };

    std::string whatOf(KZEventPump& pump, const KZSD& event)
    {
        try
        {
            pump.post(event);
        }
        catch (const KZEventDispatcher::DispatchError& error)
        {
            return error.what();
        }
        ADD_FAILURE() << "no DispatchError reached the poster";
        return std::string();
    }
}

TEST_F(KZDispatchListenerTest, SingleRequests)
{
    struct Case
    {
        const char* shows;
        KZSD request;
        std::vector<KZSD> replies;
    };
    const Case cases[] = {
        {"an undefined result sends nothing", replyTo(mapOf({{"op", "undefined"}})), {}},
        {"a value is sent under data", replyTo(mapOf({{"op", "five"}})), {mapOf({{"data", 5}, {"reqid", 9}})}},
        {"a map is sent as it is", replyTo(mapOf({{"op", "map"}})),
         {mapOf({{"status", "ok"}, {"reqid", 9}})}},
        {"an unknown operation answers its error", replyTo(mapOf({{"op", "frob"}})),
         {mapOf({{"error", "KZDispatchListener(api): bad op value \"frob\""}, {"reqid", 9}})}},
        {"an empty name answers its error", replyTo(mapOf({{"op", ""}})),
         {mapOf({{"error", "KZDispatchListener(api): no op"}, {"reqid", 9}})}},
        {"without reply nothing is sent", mapOf({{"op", "five"}}), {}},
    };
    for (const Case& test : cases)
    {
        mReplies.clear();
        // The listener never takes the request off its pump.
        EXPECT_FALSE(mListener->post(test.request)) << test.shows;
        expectReplies(test.replies, test.shows);
    }
}

TEST_F(KZDispatchListenerTest, SingleFailureWithoutReplyReachesThePoster)
{
    EXPECT_EQ(whatOf(*mListener, mapOf({{"op", "frob"}})), "KZDispatchListener(api): bad op value \"frob\"");
    EXPECT_THROW(mListener->post(mapOf({{"op", "frob"}})), KZEventDispatcher::DispatchMissing);
    // Not a dispatch failure: it reaches the poster even with a reply pump.
    EXPECT_THROW(mListener->post(replyTo(mapOf({{"op", "throws"}}))), std::runtime_error);
    EXPECT_TRUE(mReplies.empty());
}

TEST_F(KZDispatchListenerTest, MapRequestCallsEachWithItsArguments)
{
    mListener->post(replyTo(mapOf({{"op", mapOf({{"twice", 1}, {"five", 2}})}})));
    ASSERT_EQ(mCalls.size(), 2u);
    EXPECT_EQ(mCalls[0].asInteger(), 2); // "five" sorts first
    EXPECT_EQ(mCalls[1].asInteger(), 1);
    expectReplies({mapOf({{"five", 5}, {"twice", 2}, {"reqid", 9}})}, "both answered");
}

TEST_F(KZDispatchListenerTest, MapRequestReportsEveryFailure)
{
    const KZSD request = mapOf({{"op", mapOf({{"absent", 1}, {"throws", 2}, {"twice", 3}})}});
    const std::string errors = "KZEventDispatcher::DispatchMissing: KZDispatchListener(api)[op[absent]]: "
                               "\"absent\" not found\nstd::runtime_error: boom";
    mListener->post(replyTo(request));
    expectReplies({mapOf({{"error", errors}, {"twice", 6}, {"reqid", 9}})}, "the others still answered");

    EXPECT_EQ(whatOf(*mListener, request), errors);
}

TEST_F(KZDispatchListenerTest, ArrayRequestWalksInOrder)
{
    mListener->post(replyTo(mapOf({{"op", arrayOf({"twice", arrayOf({"twice", 7}), "undefined"})},
                                   {"args", arrayOf({1})}})));
    ASSERT_EQ(mCalls.size(), 3u);
    EXPECT_EQ(mCalls[0].asInteger(), 1);
    EXPECT_EQ(mCalls[1].asInteger(), 7);
    EXPECT_TRUE(mCalls[2].isUndefined());
    expectReplies({mapOf({{"data", arrayOf({2, 14, KZSD()})}, {"reqid", 9}})}, "three results");
}

TEST_F(KZDispatchListenerTest, ArrayRequestStopsAtTheFirstFailure)
{
    struct Case
    {
        const char* shows;
        KZSD operations;
        std::string error;
        KZSD data; // what was gathered before
    };
    const Case cases[] = {
        {"a number is unsupported", arrayOf({"five", 5, "five"}),
         "KZDispatchListener(api): op[1] i5 unsupported", arrayOf({5})},
        {"a pair needs a name first", arrayOf({arrayOf({1, "five"})}),
         "KZDispatchListener(api): op[0] [i1,'five'] unsupported", KZSD()},
        {"a longer list is unsupported", arrayOf({arrayOf({"five", 1, 2})}),
         "KZDispatchListener(api): op[0] ['five',i1,i2] unsupported", KZSD()},
        {"a failing operation", arrayOf({"five", "absent", "five"}),
         "KZEventDispatcher::DispatchMissing: KZDispatchListener(api)[op[1]=absent]: \"absent\" not found",
         arrayOf({5})},
        {"another exception", arrayOf({"throws"}), "std::runtime_error: boom", KZSD()},
    };
    for (const Case& test : cases)
    {
        mReplies.clear();
        mCalls.clear();
        const KZSD request = mapOf({{"op", test.operations}});
        mListener->post(replyTo(request));
        KZSD expected = mapOf({{"error", test.error}, {"reqid", 9}});
        if (test.data.isDefined()) expected["data"] = test.data;
        expectReplies({expected}, test.shows);
        EXPECT_EQ(mCalls.size(), test.data.size()) << test.shows;

        EXPECT_EQ(whatOf(*mListener, request), test.error) << test.shows;
    }
}

TEST_F(KZDispatchListenerTest, PumpNameIsExactAndFreedWithTheListener)
{
    EXPECT_EQ(mListener->getName(), "api");
    EXPECT_THROW(KZDispatchListener("api", "op"), KZEventPump::DupPumpName);

    // Later listeners on the pump still see each request.
    std::vector<KZSD> seen;
    mListener->listen("watcher",
                      [&](const KZSD& event)
                      {
                          seen.push_back(event);
                          return false;
                      },
                      {"self"});
    mListener->post(mapOf({{"op", "five"}}));
    EXPECT_EQ(seen.size(), 1u);

    mListener.reset();
    EXPECT_FALSE(KZEventPumps::getInstance()->post("api", mapOf({{"op", "five"}})));
    EXPECT_EQ(KZEventPumps::getInstance()->obtain("api").getName(), "api");
}
