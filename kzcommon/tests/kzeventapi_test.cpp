#include "kzeventapi.h"

#include "kzeventpumps.h"
#include "kzlogcapture.h"
#include "kzsdbuild.h"
#include "kzsdshow.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using kztest::mapOf;
using kztest::shown;

namespace
{
    // Collects what arrives on the pumps "replies" and "elsewhere".
    class KZEventAPITest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            for (const char* name : {"replies", "elsewhere"})
            {
                KZEventPumps::getInstance()->obtain(name).listen("collector",
                                                                 [this, name](const KZSD& event)
                                                                 {
                                                                     mReceived.push_back(std::string(name) + " " +
                                                                                         shown(event));
                                                                     return false;
                                                                 });
            }
        }

        void TearDown() override { KZEventPumps::deleteSingleton(); }

        std::vector<std::string> mReceived;
    };

    class KZTestAPI : public KZEventAPI
    {
    public:
        explicit KZTestAPI(const std::string& name) : KZEventAPI(name, "Operations for tests")
        {
            add("greet", "Greets [\"who\"]",
                [](const KZSD& request)
                {
                    Response response(KZSD(), request);
                    if (!request.has("who"))
                    {
                        response.error("nobody to greet");
                        return;
                    }
                    response["greeting"] = "hello " + request["who"].asString();
                });
        }
    };
}

TEST_F(KZEventAPITest, AResponseIsSentWhereTheRequestSaysWithItsReqid)
{
    struct Case
    {
        const char* shows;
        KZSD request;
        std::string replyKey;
        std::vector<std::string> received;
    };
    const Case cases[] = {
        {"reply named", mapOf({{"reply", "replies"}, {"reqid", 7}}), "reply", {"replies {'done':1,'reqid':i7}"}},
        {"custom key", mapOf({{"answer to", "elsewhere"}, {"reply", "replies"}, {"reqid", 8}}), "answer to",
         {"elsewhere {'done':1,'reqid':i8}"}},
        {"custom key absent", mapOf({{"reply", "replies"}, {"reqid", 9}}), "answer to", {}},
        {"no reply pump", mapOf({{"reqid", 10}}), "reply", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        mReceived.clear();
        {
            KZEventAPI::Response response(KZSD(), c.request, c.replyKey);
            response["done"] = true;
            EXPECT_TRUE(mReceived.empty());
        }
        EXPECT_EQ(mReceived, c.received);
    }
}

TEST_F(KZEventAPITest, AResponseIsSentWhenAnExceptionLeavesTheOperation)
{
    try
    {
        KZEventAPI::Response response(mapOf({{"seeded", true}}), mapOf({{"reply", "replies"}, {"reqid", 3}}));
        throw std::runtime_error("operation failed");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(mReceived, std::vector<std::string>{"replies {'reqid':i3,'seeded':1}"});
}

TEST_F(KZEventAPITest, WarningsAccumulateAndTheLastErrorStands)
{
    kztest::KZLogCapture capture;
    {
        KZEventAPI::Response response(KZSD(), mapOf({{"reply", "replies"}, {"reqid", 4}}));
        response.warn("first");
        response.error("broken");
        response.warn("second");
        response.error("really broken");
    }
    EXPECT_EQ(mReceived, std::vector<std::string>{
                             "replies {'error':'really broken','reqid':i4,'warnings':['first','second']}"});
    EXPECT_EQ(capture.count("#KZEventAPI::Response#"), 4u);
}

TEST_F(KZEventAPITest, RequestsOnThePumpAreAnsweredByTheOperations)
{
    KZTestAPI api("greeter");
    KZEventPumps::getInstance()->obtain("greeter").post(
        mapOf({{"op", "greet"}, {"who", "world"}, {"reply", "replies"}, {"reqid", 1}}));
    KZEventPumps::getInstance()->obtain("greeter").post(mapOf({{"op", "greet"}, {"reply", "replies"}, {"reqid", 2}}));
    EXPECT_EQ(mReceived, (std::vector<std::string>{"replies {'greeting':'hello world','reqid':i1}",
                                                   "replies {'error':'nobody to greet','reqid':i2}"}));
}

TEST_F(KZEventAPITest, APIsAreRegisteredByNameWhileTheyLive)
{
    {
        KZTestAPI api("greeter");
        EXPECT_EQ(KZEventAPI::getInstance("greeter").get(), &api);
        EXPECT_EQ(api.getName(), "greeter");
        EXPECT_EQ(api.getDesc(), "Operations for tests");
        EXPECT_EQ(api.getKey(), "op");
        EXPECT_THROW(KZTestAPI("greeter"), KZEventPump::DupPumpName);
        EXPECT_EQ(KZEventAPI::getInstance("greeter").get(), &api);

        std::vector<std::string> listed;
        for (const auto& [name, each] : KZEventAPI::snapshot())
        {
            listed.push_back(name + ": " + each->getDesc());
        }
        EXPECT_EQ(listed, std::vector<std::string>{"greeter: Operations for tests"});
    }
    EXPECT_EQ(KZEventAPI::getInstance("greeter"), nullptr);
    KZTestAPI again("greeter");
    EXPECT_EQ(KZEventAPI::getInstance("greeter").get(), &again);
}

TEST(KZLazyEventAPI, MetadataOfTheFirstOperationOfAName)
{
    KZ::LazyEventAPIBase lazy("KZLater", "built on first use");
    lazy.add("open", "first open");
    lazy.add("close", "close it");
    lazy.add("open", "second open");
    EXPECT_EQ(shown(mapOf({{"name", "open"}, {"desc", "first open"}})), shown(lazy.getMetadata("open")));
    EXPECT_TRUE(lazy.getMetadata("Open").isUndefined());
    EXPECT_EQ("op", lazy.getKey());
    EXPECT_EQ(1u, KZ::LazyEventAPIBase::instanceCount());
}
