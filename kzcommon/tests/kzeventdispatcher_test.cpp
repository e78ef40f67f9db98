#include "kzeventdispatcher.h"

#include "kzlogcapture.h"
#include "kzsdbuild.h"
#include "kzsdshow.h"

#include <boost/fiber/fiber.hpp>
#include <boost/fiber/operations.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using kztest::arrayOf;
using kztest::mapOf;

namespace
{
    // Answers what was thrown: the class (by catching it) and the message.
    struct Failure
    {
        bool missing = false;
        std::string what;
    };

    Failure failureOf(const std::function<void()>& body)
    {
        try
        {
            body();
        }
        catch (const KZEventDispatcher::DispatchMissing& error)
        {
            return {true, error.what()};
        }
        catch (const KZEventDispatcher::DispatchError& error)
        {
            return {false, error.what()};
        }
        ADD_FAILURE() << "no DispatchError thrown";
        return {};
    }

    class Counter : public KZEventDispatcher
    {
    public:
        Counter() : KZEventDispatcher("counter", "op")
        {
            addMethod("bump", "add one", &Counter::bump);
            addMethod("read", "the count", &Counter::read);
        }

        void bump(const KZSD&) { ++mCount; }
        S32 read(const KZSD&) const { return mCount; }

        S32 mCount = 0;
    };
}

TEST(KZEventDispatcherTest, CallsTheNamedOperation)
{
    KZEventDispatcher dispatcher("test", "op");
    dispatcher.add("echo", "answers the request", [](const KZSD& request) { return request["value"]; });
    dispatcher.add("five", "answers 5", [](const KZSD&) { return 5; });
    dispatcher.add("nothing", "answers nothing", [](const KZSD&) {});

    EXPECT_EQ(dispatcher(mapOf({{"op", "echo"}, {"value", "hi"}})).asString(), "hi");
    EXPECT_EQ(dispatcher.try_call("", "five", KZSD()).asInteger(), 5);
    EXPECT_TRUE(dispatcher(mapOf({{"op", "nothing"}})).isUndefined());

    EXPECT_TRUE(dispatcher.try_call(mapOf({{"op", "five"}})));
    EXPECT_FALSE(dispatcher.try_call(mapOf({{"op", "absent"}})));
    EXPECT_THROW(dispatcher.try_call(mapOf({{"op", ""}})), KZEventDispatcher::DispatchError);
}

TEST(KZEventDispatcherTest, MethodsOfTheDerivedClass)
{
    Counter counter;
    counter(mapOf({{"op", "bump"}}));
    counter(mapOf({{"op", "bump"}}));
    EXPECT_EQ(counter(mapOf({{"op", "read"}})).asInteger(), 2);
}

TEST(KZEventDispatcherTest, FailureTexts)
{
    struct Case
    {
        const char* shows;
        std::string key;
        std::string name;
        bool missing;
        std::string message;
    };
    const Case cases[] = {
        {"no name under a key", "op", "", false, "KZEventDispatcher(test): no op"},
        {"no name without a key", "", "", false, "KZEventDispatcher(test): attempting to call with no name"},
        {"unknown name under a key", "op", "frob", true, "KZEventDispatcher(test): bad op value \"frob\""},
        {"unknown name without a key", "", "frob", true, "KZEventDispatcher(test): \"frob\" not found"},
        {"quotes and backslashes are escaped", "", "a\"b\\c", true,
         "KZEventDispatcher(test): \"a\\\"b\\\\c\" not found"},
    };
    KZEventDispatcher dispatcher("test", "op");
    for (const Case& test : cases)
    {
        kztest::KZLogCapture log;
        const Failure failure = failureOf([&] { dispatcher.try_call(test.key, test.name, KZSD()); });
        EXPECT_EQ(failure.missing, test.missing) << test.shows;
        EXPECT_EQ(failure.what, test.message) << test.shows;
        ASSERT_EQ(log.lines().size(), 1u) << test.shows;
        EXPECT_EQ(log.levels()[0], KZError::LEVEL_WARN) << test.shows;
        EXPECT_TRUE(log.contains("KZEventDispatcher")) << test.shows;
        // Log lines write a backslash doubled.
        std::string logged;
        for (char c : test.message) logged += c == '\\' ? std::string(2, c) : std::string(1, c);
        EXPECT_TRUE(log.contains(logged)) << test.shows;
    }
}

TEST(KZEventDispatcherTest, RequestMustHaveThePrototypesShape)
{
    KZEventDispatcher dispatcher("test", "op");
    std::vector<KZSD> calls;
    dispatcher.add("set", "needs a name and two values",
                   [&](const KZSD& request)
                   {
                       calls.push_back(request);
                       return true;
                   },
                   mapOf({{"name", KZSD()}, {"values", arrayOf({KZSD(), KZSD()})}}));

    struct Case
    {
        const char* shows;
        KZSD request;
        std::string mismatch; // empty when it is called
    };
    const Case cases[] = {
        {"every key present", mapOf({{"op", "set"}, {"name", 1}, {"values", arrayOf({1, 2, 3})}}), ""},
        {"missing keys are listed", mapOf({{"op", "set"}}), "Map missing keys: name, values"},
        {"a short array", mapOf({{"op", "set"}, {"name", 1}, {"values", arrayOf({1})}}),
         "['values']: Array size 2 required instead of Array size 1"},
        {"not an array", mapOf({{"op", "set"}, {"name", 1}, {"values", 1}}),
         "['values']: Array required instead of Integer"},
    };
    for (const Case& test : cases)
    {
        calls.clear();
        if (test.mismatch.empty())
        {
            EXPECT_TRUE(dispatcher(test.request).asBoolean()) << test.shows;
            EXPECT_EQ(calls.size(), 1u) << test.shows;
            continue;
        }
        EXPECT_EQ(failureOf([&] { dispatcher(test.request); }).what,
                  "KZEventDispatcher(test)[op=set]: : bad request: " + test.mismatch)
            << test.shows;
        EXPECT_TRUE(calls.empty()) << test.shows;
    }
}

TEST(KZEventDispatcherTest, FirstRegistrationWins)
{
    KZEventDispatcher dispatcher("test", "op");
    EXPECT_TRUE(dispatcher.add("x", "first", [](const KZSD&) { return 1; }).second);
    const auto [position, inserted] = dispatcher.add("x", "second", [](const KZSD&) { return 2; });
    EXPECT_FALSE(inserted);
    EXPECT_EQ(position->second->getDesc(), "first");
    EXPECT_EQ(dispatcher.try_call("op", "x", KZSD()).asInteger(), 1);
}

TEST(KZEventDispatcherTest, MetadataAndListing)
{
    KZEventDispatcher dispatcher("test", "op");
    const KZSD required = mapOf({{"a", KZSD()}});
    dispatcher.add("b", "second", [](const KZSD&) {}, required);
    dispatcher.add("a", "first", [](const KZSD&) {});

    EXPECT_EQ(kztest::shown(dispatcher.getMetadata("b")), "{'desc':'second','name':'b','required':{'a':!}}");
    EXPECT_TRUE(dispatcher.getMetadata("a")["required"].isUndefined());
    EXPECT_TRUE(dispatcher.getMetadata("zz").isUndefined());

    std::vector<std::string> names;
    for (const auto& [name, entry] : dispatcher) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

TEST(KZEventDispatcherTest, CallStateNamesTheOutermostCallAndIsCleared)
{
    KZEventDispatcher dispatcher("test", "op");
    std::vector<std::string> states;
    dispatcher.add("inner", "records the state",
                   [&](const KZSD&)
                   {
                       states.push_back(dispatcher.getState());
                       std::ostringstream text;
                       text << dispatcher;
                       states.push_back(text.str());
                   });
    dispatcher.add("outer", "calls inner", [&](const KZSD&) { return dispatcher.try_call("op", "inner", KZSD()); });
    dispatcher.add("failing", "calls what is not there",
                   [&](const KZSD&) { return dispatcher.try_call("op", "absent", KZSD()); });

    dispatcher.try_call("op", "outer", KZSD());
    EXPECT_EQ(states, (std::vector<std::string>{"[op=outer]", "KZEventDispatcher(test)[op=outer]"}));

    EXPECT_EQ(failureOf([&] { dispatcher.try_call("op", "failing", KZSD()); }).what,
              "KZEventDispatcher(test)[op=failing]: bad op value \"absent\"");
    EXPECT_EQ(dispatcher.getState(), "");
    // The next failure names its own call.
    EXPECT_EQ(failureOf([&] { dispatcher.try_call("", "absent", KZSD()); }).what,
              "KZEventDispatcher(test): \"absent\" not found");
}

TEST(KZEventDispatcherTest, EachCoroutineHasItsOwnCallState)
{
    KZEventDispatcher dispatcher("test", "op");
    std::vector<std::string> seen;
    dispatcher.add("wait", "suspends inside the call",
                   [&](const KZSD& request)
                   {
                       boost::this_fiber::yield();
                       seen.push_back(request.asString() + " " + dispatcher.getState());
                   });

    boost::fibers::fiber first([&] { dispatcher.try_call("op", "wait", KZSD("first")); });
    boost::fibers::fiber second([&] { dispatcher.try_call("key", "wait", KZSD("second")); });
    first.join();
    second.join();
    EXPECT_EQ(seen, (std::vector<std::string>{"first [op=wait]", "second [key=wait]"}));
    EXPECT_EQ(dispatcher.getState(), "");
}
