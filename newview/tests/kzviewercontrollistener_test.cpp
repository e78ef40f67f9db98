#include "kzviewercontrollistener.h"

#include "kzeventpumps.h"
#include "kzlogcapture.h"
#include "kzsdbuild.h"
#include "kzsdshow.h"
#include "kzviewercontrol.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using kztest::arrayOf;
using kztest::mapOf;
using kztest::shown;
using P = KZControlVariable;

namespace
{
    class KZViewerControlListenerTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            gSavedSettings.declareBOOL("ShowThing", false, "Shows the thing");
            gSavedSettings.declareControl("Greeting", TYPE_STRING, KZSD("hello"), "What to say", P::PERSIST_ALWAYS);
            gSavedSettings.declareS32("Level", 1, "How much");
            mListener = std::make_unique<KZViewerControlListener>();
            mCapture = KZEventPumps::getInstance()->obtain("replies").listen("capture",
                                                                             [this](const KZSD& reply)
                                                                             {
                                                                                 mReplies.push_back(shown(reply));
                                                                                 return false;
                                                                             });
        }

        void TearDown() override
        {
            mCapture.disconnect();
            mListener.reset();
            KZEventPumps::deleteSingleton();
            gSavedSettings.cleanup();
        }

        // Posts the request on the API's pump, asking for the reply on
        // "replies" with reqid 7.
        void request(KZSD event, bool wantReply = true)
        {
            if (wantReply)
            {
                event["reply"] = "replies";
                event["reqid"] = 7;
            }
            KZEventPumps::getInstance()->obtain("KZViewerControl").post(event);
        }

        std::unique_ptr<KZViewerControlListener> mListener;
        KZBoundListener mCapture;
        std::vector<std::string> mReplies;
    };
}

TEST_F(KZViewerControlListenerTest, GetRepliesWithTheSettingOrTheError)
{
    struct Case
    {
        const char* what;
        KZSD event;
        std::string reply;
    };
    const Case cases[] = {
        {"a setting", mapOf({{"op", "get"}, {"group", "Global"}, {"key", "Level"}}),
         "{'comment':'How much','name':'Level','reqid':i7,'type':'S32','value':i1}"},
        {"an unknown group", mapOf({{"op", "get"}, {"group", "Nope"}, {"key", "Level"}}),
         "{'error':'Unrecognized group \\'Nope\\'','reqid':i7}"},
        {"an unknown setting", mapOf({{"op", "get"}, {"group", "Global"}, {"key", "Nope"}}),
         "{'error':'In group \\'Global\\', unrecognized control key \\'Nope\\'','reqid':i7}"},
    };
    for (const Case& c : cases)
    {
        kztest::KZLogCapture capture;
        mReplies.clear();
        request(c.event);
        EXPECT_EQ(std::vector<std::string>{c.reply}, mReplies) << c.what;
        EXPECT_EQ(c.reply.find("error") != std::string::npos, capture.contains("WARNING")) << c.what;
    }
}

TEST_F(KZViewerControlListenerTest, SetStoresASavedValueOrResetsWithoutNotice)
{
    const KZControlVariablePtr level = gSavedSettings.getControl("Level");
    std::vector<std::string> commits;
    boost::signals2::scoped_connection listening = level->getCommitSignal().connect(
        [&commits](KZControlVariable*, const KZSD& value, const KZSD&) { commits.push_back(shown(value)); });
    level->setValue(KZSD(9), false); // as the command line would

    request(mapOf({{"op", "set"}, {"group", "Global"}, {"key", "Level"}, {"value", 5}}));
    EXPECT_EQ(std::vector<std::string>{"{'comment':'How much','name':'Level','reqid':i7,'type':'S32','value':i5}"},
              mReplies);
    EXPECT_EQ(2u, level->valueCount()) << "the saved value replaced the command line's";
    EXPECT_EQ("i5", shown(level->getSavedValue()));
    EXPECT_EQ((std::vector<std::string>{"i9", "i5"}), commits);

    mReplies.clear();
    commits.clear();
    request(mapOf({{"op", "set"}, {"group", "Global"}, {"key", "Level"}}));
    EXPECT_EQ(std::vector<std::string>{"{'comment':'How much','name':'Level','reqid':i7,'type':'S32','value':i1}"},
              mReplies);
    EXPECT_TRUE(level->isAtDefault());
    EXPECT_TRUE(commits.empty()) << "a reset through the API notifies nobody";
}

TEST_F(KZViewerControlListenerTest, WithoutReplyTheChangeHappensAndNothingIsPosted)
{
    request(mapOf({{"op", "set"}, {"group", "Global"}, {"key", "Level"}, {"value", 3}}), false);
    request(mapOf({{"op", "toggle"}, {"group", "Global"}, {"key", "ShowThing"}}), false);
    kztest::KZLogCapture capture;
    request(mapOf({{"op", "set"}, {"group", "Nope"}, {"key", "Level"}}), false);
    EXPECT_TRUE(mReplies.empty());
    EXPECT_EQ(3, gSavedSettings.getS32("Level"));
    EXPECT_TRUE(gSavedSettings.getBOOL("ShowThing"));
    EXPECT_TRUE(capture.contains("Unrecognized group 'Nope'")) << "the error is still logged";
}

TEST_F(KZViewerControlListenerTest, ARefusedValueIsRepliedUnchangedWithoutError)
{
    boost::signals2::scoped_connection refuse = gSavedSettings.getControl("Level")->getValidateSignal().connect(
        [](KZControlVariable*, const KZSD&) { return false; });
    request(mapOf({{"op", "set"}, {"group", "Global"}, {"key", "Level"}, {"value", 5}}));
    EXPECT_EQ(std::vector<std::string>{"{'comment':'How much','name':'Level','reqid':i7,'type':'S32','value':i1}"},
              mReplies);
}

TEST_F(KZViewerControlListenerTest, ToggleFlipsBooleansOnly)
{
    request(mapOf({{"op", "toggle"}, {"group", "Global"}, {"key", "ShowThing"}}));
    request(mapOf({{"op", "toggle"}, {"group", "Global"}, {"key", "Greeting"}}));
    EXPECT_EQ((std::vector<std::string>{
                  "{'comment':'Shows the thing','name':'ShowThing','reqid':i7,'type':'Boolean','value':1}",
                  "{'comment':'What to say','error':'toggle of non-boolean \\'Global\\' control \\'Greeting\\', type "
                  "is String','name':'Greeting','reqid':i7,'type':'String','value':'hello'}"}),
              mReplies);
    EXPECT_EQ(2u, gSavedSettings.getControl("ShowThing")->valueCount()) << "a saved value";
}

TEST_F(KZViewerControlListenerTest, GroupsListsEveryGroupInNameOrder)
{
    request(mapOf({{"op", "groups"}}));
    EXPECT_EQ(std::vector<std::string>{"{'groups':['CrashSettings','Global','PerAccount','Warnings'],'reqid':i7}"},
              mReplies);
}

TEST_F(KZViewerControlListenerTest, VarsListsTheSettingsOfAGroup)
{
    request(mapOf({{"op", "vars"}, {"group", "Global"}}));
    ASSERT_EQ(1u, mReplies.size());
    for (const char* entry : {"{'comment':'How much','name':'Level','type':'S32','value':i1}",
                              "{'comment':'What to say','name':'Greeting','type':'String','value':'hello'}",
                              "{'comment':'Shows the thing','name':'ShowThing','type':'Boolean','value':0}"})
    {
        EXPECT_NE(std::string::npos, mReplies[0].find(entry)) << entry;
    }

    mReplies.clear();
    request(mapOf({{"op", "vars"}, {"group", "Warnings"}}));
    request(mapOf({{"op", "vars"}, {"group", "Nope"}}));
    EXPECT_EQ((std::vector<std::string>{"{'reqid':i7,'vars':!}", "{'error':'Unrecognized group \\'Nope\\'','reqid':i7}"}),
              mReplies);
}

TEST_F(KZViewerControlListenerTest, RequestsMissingARequiredKeyAreRefusedByTheDispatcher)
{
    kztest::KZLogCapture capture;
    request(mapOf({{"op", "set"}, {"group", "Global"}, {"value", 2}}));
    request(mapOf({{"op", "vars"}}));
    request(mapOf({{"op", "reset"}, {"group", "Global"}, {"key", "Level"}}));
    ASSERT_EQ(3u, mReplies.size());
    EXPECT_NE(std::string::npos, mReplies[0].find("bad request")) << mReplies[0];
    EXPECT_NE(std::string::npos, mReplies[0].find("key")) << mReplies[0];
    EXPECT_NE(std::string::npos, mReplies[1].find("bad request")) << mReplies[1];
    EXPECT_NE(std::string::npos, mReplies[2].find("bad op value \"reset\"")) << mReplies[2];
    EXPECT_EQ(1, gSavedSettings.getS32("Level"));
}

TEST_F(KZViewerControlListenerTest, HelpTextsNameTheGroupsOfTheirTime)
{
    const std::string groups = "[\"group\"] is one of \"CrashSettings\", \"Global\", \"PerAccount\", \"Warnings\"\n";
    const std::string reply = "If [\"reply\"] requested, send new [\"value\"] on specified KZEventPump\n";
    EXPECT_EQ("Set [\"group\"] control [\"key\"] to optional value [\"value\"]\n"
              "If [\"value\"] omitted, set to control's defined default value\n" +
                  groups + reply,
              mListener->getMetadata("set")["desc"].asString());
    EXPECT_EQ("Toggle [\"group\"] control [\"key\"], if boolean\n" + groups + reply,
              mListener->getMetadata("toggle")["desc"].asString());
    EXPECT_EQ("Query [\"group\"] control [\"key\"], replying on KZEventPump [\"reply\"]\n" + groups,
              mListener->getMetadata("get")["desc"].asString());
    EXPECT_EQ("Send on KZEventPump [\"reply\"] an array [\"groups\"] of valid group names",
              mListener->getMetadata("groups")["desc"].asString());
    EXPECT_EQ("For [\"group\"], send on KZEventPump [\"reply\"] an array [\"vars\"],\n"
              "each of whose entries looks like:\n"
              "  [\"name\"], [\"type\"], [\"value\"], [\"comment\"]\n" +
                  groups,
              mListener->getMetadata("vars")["desc"].asString());
    EXPECT_EQ("{'group':!,'key':!,'reply':!}", shown(mListener->getMetadata("get")["required"]));
}
