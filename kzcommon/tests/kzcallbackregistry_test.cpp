#include "kzcallbackregistry.h"

#include "kzdestroyclasslist.h"
#include "kzinitclasslist.h"
#include "kzlogcapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

TEST(KZCallbackRegistryTest, FiresInRegistrationOrderLoggingEachNameFirst)
{
    kztest::KZLogCapture log;
    std::vector<std::string> calls;
    KZCallbackRegistry registry;
    for (const std::string name : {"KZAudio::initClass", "KZFont::initClass", "KZAudio::initClass"})
    {
        registry.registerCallback(name, [&calls, &log, name]
                                  { calls.push_back(std::to_string(log.lines().size()) + " " + name); });
    }
    registry.fireCallbacks();
    // Each call saw its own line already logged.
    EXPECT_EQ(calls, (std::vector<std::string>{"1 KZAudio::initClass", "2 KZFont::initClass",
                                               "3 KZAudio::initClass"}));
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find("INFO #KZInitDestroyClass#"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(" : calling KZFont::initClass()"), std::string::npos) << lines[1];

    // Firing again runs the same list again.
    calls.clear();
    registry.fireCallbacks();
    EXPECT_EQ(calls.size(), 3u);
}

TEST(KZCallbackRegistryTest, EmptyRegistryLogsNothing)
{
    kztest::KZLogCapture log;
    KZCallbackRegistry().fireCallbacks();
    EXPECT_TRUE(log.lines().empty());
}

TEST(KZCallbackRegistryTest, EmptyCallbackThrowsAfterItsLine)
{
    kztest::KZLogCapture log;
    KZCallbackRegistry registry;
    registry.registerCallback("broken", nullptr);
    registry.registerCallback("never", [] { FAIL(); });
    EXPECT_THROW(registry.fireCallbacks(), std::bad_function_call);
    EXPECT_TRUE(log.contains("calling broken()"));
    EXPECT_FALSE(log.contains("never"));
}

TEST(KZCallbackRegistryTest, InitAndDestroyListsAreSeparateSingletons)
{
    std::vector<std::string> calls;
    KZInitClassList::getInstance()->registerCallback("init", [&] { calls.push_back("init"); });
    KZDestroyClassList::getInstance()->registerCallback("destroy", [&] { calls.push_back("destroy"); });
    KZDestroyClassList::getInstance()->fireCallbacks();
    EXPECT_EQ(calls, std::vector<std::string>{"destroy"});
    // Drop the callbacks, which refer to this test's frame.
    KZInitClassList::deleteSingleton();
    KZDestroyClassList::deleteSingleton();
}
