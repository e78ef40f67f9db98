#include "kzcommoncontrol.h"

#include "kzeventpumps.h"
#include "kzreqid.h"
#include "kzsdbuild.h"
#include "kzsdshow.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using kztest::mapOf;
using kztest::shown;

namespace
{
    // Stands in for the settings event API on "KZViewerControl": answers each
    // request, during the post, with what answer() makes of it (nothing when
    // it gives none) and keeps the requests.
    class KZCommonControlTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            const auto respond = [this](const KZSD& request)
            {
                mRequests.push_back(request);
                if (const std::optional<KZSD> reply = answer(request)) sendReply(*reply, request);
                return false;
            };
            KZEventPumps::getInstance()->obtain("KZViewerControl").listen("settings", respond);
        }

        void TearDown() override { KZEventPumps::deleteSingleton(); }

        std::function<std::optional<KZSD>(const KZSD&)> answer = [](const KZSD&) { return std::nullopt; };
        std::vector<KZSD> mRequests;
    };
}

TEST(KZCommonControl, WithoutASettingsAPIThereIsNoListener)
{
    try
    {
        KZ::CommonControl::get("Global", "ThreadPoolSizes");
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const KZ::CommonControl::NoListener& error)
    {
        EXPECT_STREQ(error.what(), "No KZViewerControl listener instantiated");
    }
    // The request went to a pump made for it, empty.
    EXPECT_THROW(KZEventPumps::getInstance()->make("KZViewerControl"), KZEventPump::DupPumpName);
    KZEventPumps::deleteSingleton();
}

TEST_F(KZCommonControlTest, TheAnswerGivesTheValueOrFails)
{
    struct Case
    {
        const char* shows;
        std::optional<KZSD> reply;
        std::string value;  // from get
        std::string access; // from access
        std::string error;  // what() of the failure, if any
    };
    const Case cases[] = {
        {"value", mapOf({{"value", 4}, {"reqid", 7}}), "i4", "{'value':i4}", ""},
        {"no value", mapOf({{"other", 1}}), "!", "{'other':i1}", ""},
        {"error", mapOf({{"error", "no such setting"}, {"reqid", 7}}), "", "", "ParamError: no such setting"},
        {"no answer", std::nullopt, "", "", "NoListener: No KZViewerControl listener instantiated"},
    };
    const KZSD request = mapOf({{"op", "get"}, {"group", "Global"}, {"key", "Threads"}});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        answer = [&c](const KZSD&) { return c.reply; };
        try
        {
            EXPECT_EQ(shown(KZ::CommonControl::get("Global", "Threads")), c.value);
            EXPECT_EQ(shown(KZ::CommonControl::access(request)), c.access);
            EXPECT_EQ(c.error, "");
        }
        catch (const KZ::CommonControl::ParamError& error)
        {
            EXPECT_EQ(std::string("ParamError: ") + error.what(), c.error);
        }
        catch (const KZ::CommonControl::NoListener& error)
        {
            EXPECT_EQ(std::string("NoListener: ") + error.what(), c.error);
        }
    }
}

// The request keeps every member of the caller's and names a private reply
// pump, gone after the call; a pump named "reply" elsewhere changes nothing.
TEST_F(KZCommonControlTest, TheRequestNamesAPrivateReplyPump)
{
    KZEventStream other("reply");
    answer = [](const KZSD&) { return mapOf({{"value", "v"}}); };
    const KZSD answered = KZ::CommonControl::access(mapOf({{"op", "vars"}, {"group", "Global"}, {"extra", 1}}));
    EXPECT_EQ(shown(answered), "{'value':'v'}");

    ASSERT_EQ(mRequests.size(), 1u);
    const std::string replyPump = mRequests[0]["reply"].asString();
    EXPECT_NE(replyPump, "reply");
    EXPECT_FALSE(replyPump.empty());
    KZSD rest = mRequests[0];
    rest.erase("reply");
    EXPECT_EQ(shown(rest), "{'extra':i1,'group':'Global','op':'vars'}");
    EXPECT_NO_THROW(KZEventPumps::getInstance()->make(replyPump));
}

TEST_F(KZCommonControlTest, ASettingReadWhileAnsweringAnotherGetsItsOwnReply)
{
    answer = [](const KZSD& request) -> std::optional<KZSD>
    {
        if (request["key"].asString() == "inner") return mapOf({{"value", 1}});
        return mapOf({{"value", KZ::CommonControl::get("Global", "inner").asInteger() + 1}});
    };
    EXPECT_EQ(KZ::CommonControl::get("Global", "outer").asInteger(), 2);
}
