#include "kzcallbacklist.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
    // Each call appends the argument's text to the log.
    std::vector<std::string> sCalls;

    void record(void* data)
    {
        sCalls.push_back(*static_cast<std::string*>(data));
    }

    class KZCallbackListTest : public testing::Test
    {
    protected:
        void SetUp() override { sCalls.clear(); }
        KZCallbackList list;
    };

    // A list entry that runs an arbitrary action, so entries can act on the
    // list they are in.
    struct Action
    {
        std::string name;
        std::function<void()> then;

        static void run(void* data)
        {
            Action* action = static_cast<Action*>(data);
            sCalls.push_back(action->name);
            if (action->then) action->then();
        }
    };
}

TEST_F(KZCallbackListTest, PairsAreListedOnceAndCalledInOrderOfAddition)
{
    std::string first = "first";
    std::string second = "second";
    list.addFunction(&record, &first);
    list.addFunction(&record, &second);
    list.addFunction(&record, &first);
    list.addFunction(nullptr, &first);
    list.callFunctions();
    EXPECT_EQ(sCalls, (std::vector<std::string>{"first", "second"}));

    EXPECT_TRUE(list.deleteFunction(&record, &first));
    EXPECT_FALSE(list.deleteFunction(&record, &first));
    sCalls.clear();
    list.callFunctions();
    EXPECT_EQ(sCalls, std::vector<std::string>{"second"});
}

TEST_F(KZCallbackListTest, EntryMayRemoveItselfAnotherOrOneBehindItDuringAPass)
{
    Action a{"a", {}};
    Action b{"b", {}};
    Action c{"c", {}};
    Action d{"d", {}};
    // a removes its successor b (read before a's call), c removes itself and
    // d removes a, which has already run.
    a.then = [&] { EXPECT_TRUE(list.deleteFunction(&Action::run, &b)); };
    c.then = [&] { EXPECT_TRUE(list.deleteFunction(&Action::run, &c)); };
    d.then = [&] { EXPECT_TRUE(list.deleteFunction(&Action::run, &a)); };
    for (Action* action : {&a, &b, &c, &d}) list.addFunction(&Action::run, action);

    list.callFunctions();
    EXPECT_EQ(sCalls, (std::vector<std::string>{"a", "c", "d"}));

    sCalls.clear();
    d.then = nullptr;
    list.callFunctions();
    EXPECT_EQ(sCalls, std::vector<std::string>{"d"});
}

TEST_F(KZCallbackListTest, EntryAppendedDuringAPassRunsUnlessTheLastEntryAppendedIt)
{
    struct Case
    {
        const char* what;
        bool appenderIsLast;
        std::vector<std::string> firstPass;
    };
    const Case cases[] = {
        {"appended by a middle entry: same pass", false, {"appender", "tail", "late"}},
        {"appended by the last entry: next pass", true, {"appender"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        sCalls.clear();
        KZCallbackList passList;
        Action late{"late", {}};
        Action tail{"tail", {}};
        Action appender{"appender", [&] { passList.addFunction(&Action::run, &late); }};
        passList.addFunction(&Action::run, &appender);
        if (!c.appenderIsLast) passList.addFunction(&Action::run, &tail);

        passList.callFunctions();
        EXPECT_EQ(sCalls, c.firstPass);
        appender.then = nullptr;
        sCalls.clear();
        passList.callFunctions();
        EXPECT_EQ(sCalls.back(), "late");
    }
}

TEST_F(KZCallbackListTest, ThrowingEntryLeavesTheListUsable)
{
    Action thrower{"thrower", [&] {
                       list.deleteFunction(&Action::run, &thrower);
                       throw std::runtime_error("idle failure");
                   }};
    Action after{"after", {}};
    list.addFunction(&Action::run, &thrower);
    list.addFunction(&Action::run, &after);
    EXPECT_THROW(list.callFunctions(), std::runtime_error);

    sCalls.clear();
    list.callFunctions();
    EXPECT_EQ(sCalls, std::vector<std::string>{"after"});
}

TEST(KZIdleCallbacks, OneTimeFunctionsRunOnceInOrder)
{
    std::vector<int> runs;
    doOnIdleOneTime([&] { runs.push_back(1); });
    doOnIdleOneTime([&] { runs.push_back(2); });
    gIdleCallbacks.callFunctions();
    gIdleCallbacks.callFunctions();
    EXPECT_EQ(runs, (std::vector<int>{1, 2}));
}

TEST(KZIdleCallbacks, RepeatingFunctionRunsUntilItAnswersTrue)
{
    int runs = 0;
    doOnIdleRepeating([&] { return ++runs == 3; });
    for (int pass = 0; pass < 5; ++pass) gIdleCallbacks.callFunctions();
    EXPECT_EQ(runs, 3);
}

TEST(KZIdleCallbacks, ThrowingOrEmptyOneTimeFunctionIsGoneAfterItsPass)
{
    doOnIdleOneTime([] { throw std::runtime_error("once"); });
    EXPECT_THROW(gIdleCallbacks.callFunctions(), std::runtime_error);
    doOnIdleOneTime(std::function<void()>());
    EXPECT_THROW(gIdleCallbacks.callFunctions(), std::bad_function_call);
    EXPECT_NO_THROW(gIdleCallbacks.callFunctions());
}
