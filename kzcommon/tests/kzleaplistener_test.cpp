#include "kzleaplistener.h"

#include "kzeventpumps.h"
#include "kzlogcapture.h"
#include "kzsdbuild.h"
#include "kzsdshow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using kztest::arrayOf;
using kztest::mapOf;
using kztest::shown;

namespace
{
    // A command pump whose connect function records what it was asked for
    // and "writes to the child" by collecting the decorated events.
    class KZLeapListenerTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            KZEventPumps::getInstance()->obtain("replies").listen("collect", [this](const KZSD& event) {
                mReplies.push_back(event);
                return false;
            });
            mListener = std::make_unique<KZLeapListener>([this](KZEventPump& pump, const std::string& listener) {
                mConnects.push_back(pump.getName() + "/" + listener);
                const std::string name = pump.getName();
                return pump.listen(listener, [this, name](const KZSD& event) {
                    mToChild.push_back(mapOf({{"pump", name}, {"data", event}}));
                    return false;
                });
            });
        }
        void TearDown() override
        {
            mListener.reset();
            KZEventPumps::deleteSingleton();
        }

        // The reply to one request on the command pump.
        KZSD call(KZSD request)
        {
            static int sReqID = 0;
            request["reply"] = "replies";
            request["reqid"] = ++sReqID;
            mReplies.clear();
            KZEventPumps::getInstance()->obtain(mListener->getName()).post(request);
            EXPECT_EQ(1u, mReplies.size()) << shown(request);
            if (mReplies.empty()) return KZSD();
            KZSD reply = mReplies.back();
            EXPECT_EQ(sReqID, reply["reqid"].asInteger());
            reply.erase("reqid");
            return reply;
        }

        std::unique_ptr<KZLeapListener> mListener;
        std::vector<KZSD> mReplies;
        std::vector<std::string> mConnects;
        std::vector<KZSD> mToChild;
    };
}

TEST_F(KZLeapListenerTest, NewpumpTweaksTakenNamesAndConnectsToTheChild)
{
    EXPECT_EQ(shown(mapOf({{"name", "leapnew"}})), shown(call(mapOf({{"op", "newpump"}, {"name", "leapnew"}}))));
    EXPECT_EQ(shown(mapOf({{"name", "leapnew1"}})), shown(call(mapOf({{"op", "newpump"}, {"name", "leapnew"}}))));
    EXPECT_EQ((std::vector<std::string>{"leapnew/kzleap", "leapnew1/kzleap"}), mConnects);

    KZEventPumps::getInstance()->obtain("leapnew1").post(KZSD(7));
    ASSERT_EQ(1u, mToChild.size());
    EXPECT_EQ(shown(mapOf({{"pump", "leapnew1"}, {"data", 7}})), shown(mToChild[0]));

    EXPECT_EQ(shown(mapOf({{"status", true}})),
              shown(call(mapOf({{"op", "stoplistening"}, {"source", "leapnew1"}, {"listener", "kzleap"}}))))
        << "the child's copy of a new pump can be stopped";
    KZEventPumps::getInstance()->obtain("leapnew1").post(KZSD(8));
    EXPECT_EQ(1u, mToChild.size());

    {
        kztest::KZLogCapture log;
        const KZSD reply = call(mapOf({{"op", "newpump"}, {"name", "leapodd"}, {"type", "KZEventNoSuchPump"}}));
        EXPECT_FALSE(reply.has("name"));
        EXPECT_EQ(0u, reply["error"].asString().find("BadType: ")) << shown(reply);
    }
    EXPECT_EQ(shown(mapOf({{"name", "leapdrop"}})),
              shown(call(mapOf({{"op", "newpump"}, {"name", "leapdrop"}, {"type", "KZEventMailDrop"}}))));
    EXPECT_NE(nullptr, dynamic_cast<KZEventMailDrop*>(&KZEventPumps::getInstance()->obtain("leapdrop")));
}

TEST_F(KZLeapListenerTest, ListenOnceAndStopOnce)
{
    const KZSD listen = mapOf({{"op", "listen"}, {"source", "leapsource"}, {"listener", "mine"}});
    EXPECT_EQ(shown(mapOf({{"status", true}})), shown(call(listen)));
    EXPECT_EQ(shown(mapOf({{"status", false}})), shown(call(listen))) << "already held";
    EXPECT_EQ(1u, mConnects.size());

    KZEventPumps::getInstance()->obtain("leapsource").post(KZSD("hi"));
    ASSERT_EQ(1u, mToChild.size());
    EXPECT_EQ(shown(mapOf({{"pump", "leapsource"}, {"data", "hi"}})), shown(mToChild[0]));

    const KZSD stop = mapOf({{"op", "stoplistening"}, {"source", "leapsource"}, {"listener", "mine"}});
    EXPECT_EQ(shown(mapOf({{"status", true}})), shown(call(stop)));
    EXPECT_EQ(shown(mapOf({{"status", false}})), shown(call(stop)));
    KZEventPumps::getInstance()->obtain("leapsource").post(KZSD("gone"));
    EXPECT_EQ(1u, mToChild.size());

    // A listener name someone else holds on the source.
    KZEventPumps::getInstance()->obtain("leaptaken").listen("theirs", [](const KZSD&) { return false; });
    {
        kztest::KZLogCapture log;
        EXPECT_EQ(shown(mapOf({{"status", false}})),
                  shown(call(mapOf({{"op", "listen"}, {"source", "leaptaken"}, {"listener", "theirs"}}))));
    }
    EXPECT_EQ(shown(mapOf({{"status", false}})),
              shown(call(mapOf({{"op", "stoplistening"}, {"source", "leaptaken"}, {"listener", "theirs"}}))))
        << "only what the child set up can be stopped";
    EXPECT_TRUE(KZEventPumps::getInstance()->obtain("leaptaken").getListener("theirs").connected());
}

TEST_F(KZLeapListenerTest, ListenWithDestForwardsUnchanged)
{
    std::vector<KZSD> forwarded;
    KZEventPumps::getInstance()->obtain("leapdest").listen("collect", [&](const KZSD& event) {
        forwarded.push_back(event);
        return true;
    });
    std::vector<KZSD> later;
    EXPECT_EQ(shown(mapOf({{"status", true}})),
              shown(call(mapOf({{"op", "listen"}, {"source", "leapsrc"}, {"dest", "leapdest"}, {"listener", "fwd"}}))));
    KZEventPumps::getInstance()->obtain("leapsrc").listen(
        "later",
        [&](const KZSD& event) {
            later.push_back(event);
            return false;
        },
        {"fwd"});
    const KZSD event = mapOf({{"x", 1}});
    EXPECT_TRUE(KZEventPumps::getInstance()->obtain("leapsrc").post(event));
    ASSERT_EQ(1u, forwarded.size());
    EXPECT_EQ(shown(event), shown(forwarded[0]));
    EXPECT_TRUE(later.empty()) << "the destination took it, so delivery on the source stopped";
    EXPECT_TRUE(mToChild.empty());
    EXPECT_TRUE(mConnects.empty());
}

TEST_F(KZLeapListenerTest, DescribesTheAPIs)
{
    const std::string self = mListener->getName();
    const std::string desc = "Operations relating to the KZSD Event API Plugin (LEAP) protocol";
    KZ::LazyEventAPIBase lazy("KZLeapLazy", "not built yet");
    lazy.add("wake", "wakes it");
    lazy.add("sleep", "lets it sleep");

    const KZSD apis = call(mapOf({{"op", "getAPIs"}}));
    EXPECT_EQ(shown(mapOf({{"desc", desc}})), shown(apis[self]));
    EXPECT_EQ(shown(mapOf({{"desc", "not built yet"}})), shown(apis["KZLeapLazy"]));

    const KZSD api = call(mapOf({{"op", "getAPI"}, {"api", self}}));
    EXPECT_EQ(self, api["name"].asString());
    EXPECT_EQ(desc, api["desc"].asString());
    EXPECT_EQ("op", api["key"].asString());
    std::vector<std::string> ops;
    for (size_t i = 0; i < api["ops"].size(); ++i) ops.push_back(api["ops"][i]["name"].asString());
    EXPECT_EQ((std::vector<std::string>{"getAPI", "getAPIs", "getFeature", "getFeatures", "listen", "newpump", "ping",
                                        "stoplistening"}),
              ops);
    EXPECT_EQ(shown(mapOf({{"source", KZSD()}, {"listener", KZSD()}})), shown(api["ops"][4]["required"]));
    EXPECT_EQ("No arguments, just a round-trip sanity check.", api["ops"][6]["desc"].asString());

    const KZSD lazyAPI = call(mapOf({{"op", "getAPI"}, {"api", "KZLeapLazy"}}));
    EXPECT_EQ(shown(arrayOf({mapOf({{"name", "wake"}, {"desc", "wakes it"}}),
                             mapOf({{"name", "sleep"}, {"desc", "lets it sleep"}})})),
              shown(lazyAPI["ops"]))
        << "a lazy API's operations in their own order";

    EXPECT_EQ(shown(mapOf({})), shown(call(mapOf({{"op", "getAPI"}, {"api", "KZNoSuchAPI"}}))));
}

TEST_F(KZLeapListenerTest, PingAndFeaturesReplyWithTheReqidAlone)
{
    EXPECT_EQ(shown(mapOf({})), shown(call(mapOf({{"op", "ping"}}))));
    EXPECT_EQ(shown(mapOf({})), shown(call(mapOf({{"op", "getFeatures"}}))));
    EXPECT_EQ(shown(mapOf({})), shown(call(mapOf({{"op", "getFeature"}, {"feature", "anything"}}))));
    EXPECT_EQ(shown(mapOf({})), shown(KZLeapListener::getFeatures()));

    kztest::KZLogCapture log;
    const KZSD refused = call(mapOf({{"op", "getAPI"}}));
    EXPECT_NE(std::string::npos, refused["error"].asString().find("api")) << "a required member is missing";
}

TEST_F(KZLeapListenerTest, GoingAwayDropsEveryConnectionItMade)
{
    call(mapOf({{"op", "listen"}, {"source", "leapa"}, {"listener", "one"}}));
    call(mapOf({{"op", "listen"}, {"source", "leapb"}, {"listener", "two"}, {"dest", "leapc"}}));
    call(mapOf({{"op", "newpump"}, {"name", "leapmade"}}));
    const std::string name = mListener->getName();
    mListener.reset();
    EXPECT_FALSE(KZEventPumps::getInstance()->obtain("leapa").getListener("one").connected());
    EXPECT_FALSE(KZEventPumps::getInstance()->obtain("leapb").getListener("two").connected());
    EXPECT_FALSE(KZEventPumps::getInstance()->obtain("leapmade").getListener("kzleap").connected())
        << "the pump itself stays registered";
    EXPECT_FALSE(KZEventAPI::getInstance(name));
}
