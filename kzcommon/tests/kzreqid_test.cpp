#include "kzreqid.h"

#include "kzeventpumps.h"
#include "kzlogcapture.h"
#include "kzsdbuild.h"
#include "kzsdshow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kztest::arrayOf;
using kztest::mapOf;

namespace
{
    class KZReqIDTest : public testing::Test
    {
    protected:
        void TearDown() override { KZEventPumps::deleteSingleton(); }
    };
}

TEST_F(KZReqIDTest, StampSetsOrPreservesTheReqID)
{
    struct Case
    {
        const char* shows;
        KZSD request;
        KZSD response;
        KZSD expected;
        std::string info; // start of the info line, empty for none
    };
    const KZSD reqid = mapOf({{"n", 7}, {"s", "x"}});
    const Case cases[] = {
        {"an undefined response becomes a map with the reqid", mapOf({{"reqid", 7}}), KZSD(),
         mapOf({{"reqid", 7}}), ""},
        {"a map gains the reqid", mapOf({{"reqid", "r1"}}), mapOf({{"data", 1}}),
         mapOf({{"data", 1}}).with("reqid", "r1"), ""},
        {"an equal structured reqid is written again", mapOf({{"reqid", reqid}}), mapOf({{"reqid", reqid}}),
         mapOf({{"reqid", reqid}}), ""},
        {"a different reqid is preserved", mapOf({{"reqid", 7}}), mapOf({{"reqid", 8}}), mapOf({{"reqid", 8}}),
         "stamp(i7) preserving existing [\"reqid\"] value i8 in response: {'reqid':i8}"},
        {"an integer and a real are different", mapOf({{"reqid", 1}}), mapOf({{"reqid", 1.0}}),
         mapOf({{"reqid", 1.0}}), "stamp(i1) preserving existing [\"reqid\"] value r1 in response: {'reqid':r1}"},
        {"an array is left alone", mapOf({{"reqid", 7}}), arrayOf({1, 2}), arrayOf({1, 2}),
         "stamp(i7) leaving non-map response unmodified: [i1,i2]"},
        {"a request without reqid writes an undefined one", mapOf({{"op", "x"}}), mapOf({{"data", 1}}),
         mapOf({{"data", 1}}).with("reqid", KZSD()), ""},
    };
    for (const Case& test : cases)
    {
        kztest::KZLogCapture log;
        KZSD response = test.response;
        KZReqID(test.request).stamp(response);
        EXPECT_EQ(kztest::shown(response), kztest::shown(test.expected)) << test.shows;
        if (test.info.empty())
        {
            EXPECT_TRUE(log.lines().empty()) << test.shows;
            continue;
        }
        ASSERT_EQ(log.lines().size(), 1u) << test.shows;
        EXPECT_EQ(log.levels()[0], KZError::LEVEL_INFO) << test.shows;
        EXPECT_TRUE(log.contains(test.info)) << test.shows << "\n" << log.lines()[0];
    }
}

TEST_F(KZReqIDTest, SendReplyPostsAStampedCopyOnTheNamedPump)
{
    std::vector<KZSD> replies;
    KZEventPumps::getInstance()->obtain("answers").listen("capture",
                                                          [&](const KZSD& event)
                                                          {
                                                              replies.push_back(event);
                                                              return true;
                                                          });
    const KZSD reply = mapOf({{"data", 5}});
    EXPECT_TRUE(sendReply(reply, mapOf({{"reply", "answers"}, {"reqid", 3}})));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(kztest::shown(replies[0]), "{'data':i5,'reqid':i3}");
    EXPECT_FALSE(reply.has("reqid"));

    // Another reply key; a pump not yet there is created, and nobody takes.
    EXPECT_FALSE(sendReply(reply, mapOf({{"answer_to", "fresh"}}), "answer_to"));
    EXPECT_THROW(KZEventPumps::getInstance()->make("fresh"), KZEventPump::DupPumpName);

    // No reply key: nothing posted, nothing created.
    EXPECT_FALSE(sendReply(reply, mapOf({{"reqid", 3}})));
    EXPECT_FALSE(sendReply(reply, mapOf({{"reply", "elsewhere"}}), "answer_to"));
    EXPECT_EQ(replies.size(), 1u);
    EXPECT_EQ(KZEventPumps::getInstance()->make("elsewhere").getName(), "elsewhere");
}
