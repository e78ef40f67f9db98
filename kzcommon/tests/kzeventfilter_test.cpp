#include "kzeventfilter.h"

#include "kzfatalhook.h"
#include "kzsdbuild.h"

#include <gtest/gtest.h>

#include <string>

using kztest::arrayOf;
using kztest::mapOf;

TEST(KZStoreListenerTest, StoresTheValueAtThePath)
{
    struct Case
    {
        const char* shows;
        KZSD path;
        std::string expected;
    };
    const KZSD event = mapOf({{"name", "Ann"}, {"list", arrayOf({"zero", mapOf({{"deep", 42}})})}});
    const Case cases[] = {
        {"a string step", "name", "Ann"},
        {"steps through an array", arrayOf({"list", 1, "deep"}), "42"},
        {"a missing step reads undefined", arrayOf({"list", 5, "deep"}), ""},
        {"an index into a map reads undefined", arrayOf({"name", 0}), ""},
    };
    for (const Case& test : cases)
    {
        KZEventStream source("source");
        std::string target = "unset";
        KZStoreListener store(source, target, test.path);
        EXPECT_EQ(store.getName(), "store") << test.shows;
        EXPECT_FALSE(source.post(event)) << test.shows;
        EXPECT_EQ(target, test.expected) << test.shows;
    }
}

TEST(KZStoreListenerTest, ConsumingStoreTakesTheEvent)
{
    KZEventStream source("source");
    std::string passedOn;
    std::string taken;
    KZStoreListener other(source, passedOn);
    // "store1" sorts in front of "store" as an unconstrained listener.
    KZStoreListener consuming(source, taken, KZSD(), true);
    EXPECT_EQ(consuming.getName(), "store1");
    EXPECT_TRUE(source.post("hello"));
    EXPECT_EQ(taken + "|" + passedOn, "hello|");
}

TEST(KZStoreListenerTest, EndsListeningWithTheFilter)
{
    KZEventStream source("source");
    std::string target;
    {
        KZStoreListener store(source, target, KZSD(), true);
    }
    EXPECT_FALSE(source.post("after"));
    EXPECT_TRUE(target.empty());
    EXPECT_FALSE(source.getListener("store").connected());
}

TEST(KZStoreListenerTest, MailDropKeepsItsEventsFromAFilterBeingBuilt)
{
    KZEventMailDrop source("drop");
    source.post("early");
    std::string target = "unset";
    KZStoreListener store(source, target, KZSD(), true);
    EXPECT_EQ(target, "unset");
    EXPECT_TRUE(source.post("late"));
    EXPECT_EQ(target, "late");

    std::string kept;
    source.listen("reader",
                  [&](const KZSD& event)
                  {
                      kept = event.asString();
                      return true;
                  });
    EXPECT_EQ(kept, "early");
}

TEST(KZStoreListenerDeathTest, PathStepOfAnotherTypeIsFatal)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            KZEventStream source("source");
            std::string target;
            KZStoreListener store(source, target, arrayOf({"a", 1.5}));
            source.post(mapOf({{"a", 1}}));
        },
        "FATAL: store path\\[1\\] bad type ");
}
