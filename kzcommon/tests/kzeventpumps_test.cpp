#include "kzeventpumps.h"

#include "kzlogcapture.h"

#include <boost/bind/bind.hpp>
#include <boost/signals2/shared_connection_block.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{
    KZEventPumps& pumps()
    {
        return *KZEventPumps::getInstance();
    }

    // Every test starts with an empty registry.
    class KZEventPumpTest : public testing::Test
    {
    protected:
        void TearDown() override { KZEventPumps::deleteSingleton(); }

        // A listener that records its name and answers taken.
        KZEventListener recorder(const std::string& name, bool taken = false)
        {
            return [this, name, taken](const KZSD&)
            {
                mCalls.push_back(name);
                return taken;
            };
        }

        std::vector<std::string> mCalls;
    };

    // A listener that keeps each integer event in seen and takes those that
    // takes accepts.
    KZEventListener collector(std::vector<S32>& seen, std::function<bool(S32)> takes = [](S32) { return false; })
    {
        return [&seen, takes](const KZSD& event)
        {
            seen.push_back(event.asInteger());
            return takes(event.asInteger());
        };
    }

    template <typename EXCEPTION, typename BODY>
    std::string whatOf(BODY body)
    {
        try
        {
            body();
        }
        catch (const EXCEPTION& error)
        {
            return error.what();
        }
        ADD_FAILURE() << "no " << typeid(EXCEPTION).name() << " thrown";
        return std::string();
    }
}

TEST_F(KZEventPumpTest, ObtainFindsOrCreatesAndPostNeverCreates)
{
    KZEventPump& first = pumps().obtain("status");
    EXPECT_EQ(&first, &pumps().obtain("status"));
    EXPECT_EQ(first.getName(), "status");

    EXPECT_FALSE(pumps().post("nobody", KZSD(1)));
    // Nothing was left under that name, so making it without a tweak works.
    EXPECT_EQ(pumps().make("nobody").getName(), "nobody");

    first.listen("taker", [](const KZSD& event) { return event.asInteger() == 7; });
    EXPECT_TRUE(pumps().post("status", KZSD(7)));
    EXPECT_FALSE(pumps().post("status", KZSD(8)));
}

TEST_F(KZEventPumpTest, MakeOfEachTypeAndUnknownType)
{
    EXPECT_NE(dynamic_cast<KZEventStream*>(&pumps().make("plain")), nullptr);
    EXPECT_NE(dynamic_cast<KZEventMailDrop*>(&pumps().make("drop", false, "KZEventMailDrop")), nullptr);
    EXPECT_EQ(dynamic_cast<KZEventMailDrop*>(&pumps().make("stream", false, "KZEventStream")), nullptr);

    EXPECT_EQ(whatOf<KZEventPumps::BadType>([] { pumps().make("odd", false, "KZEventFrob"); }),
              "BadType: KZEventFrob");
}

TEST_F(KZEventPumpTest, TakenNameThrowsWithoutTweak)
{
    pumps().obtain("x");
    EXPECT_EQ(whatOf<KZEventPump::DupPumpName>([] { pumps().make("x", false, "KZEventMailDrop"); }),
              "DupPumpName: Duplicate KZEventPump name 'x'");
    EXPECT_THROW(KZEventStream("x"), KZEventPump::DupPumpName);
}

TEST_F(KZEventPumpTest, TweakedNamesTakeTheSmallestFreeNumber)
{
    struct Case
    {
        const char* shows;
        std::vector<std::string> existing;
        std::string expected;
    };
    const Case cases[] = {
        {"a free name is kept", {}, "x"},
        {"the first clash gets 1", {"x"}, "x1"},
        {"then 2", {"x", "x1"}, "x2"},
        {"a freed number is reused", {"x", "x2"}, "x1"},
        {"letters after the name do not count", {"x", "xab"}, "x1"},
        {"characters below the digits are skipped", {"x", "x-1", "x.2", "x1"}, "x2"},
        {"digit runs that do not convert are skipped", {"x", "x1a", "x2"}, "x1"},
        {"a taken number is never chosen", {"x", "x1", "x2", "x3"}, "x4"},
        {"numbers of a longer name do not count", {"x", "xy1"}, "x1"},
    };
    for (const Case& test : cases)
    {
        std::vector<std::unique_ptr<KZEventStream>> existing;
        for (const std::string& name : test.existing)
        {
            existing.push_back(std::make_unique<KZEventStream>(name));
        }
        KZEventMailDrop tweaked("x", true);
        EXPECT_EQ(tweaked.getName(), test.expected) << test.shows;
    }
}

TEST_F(KZEventPumpTest, SuccessiveTweaksAndReuseThroughTheRegistry)
{
    pumps().make("x", false, "KZEventMailDrop");
    EXPECT_EQ(pumps().make("x", true, "KZEventMailDrop").getName(), "x1");
    {
        KZEventStream second("x", true);
        EXPECT_EQ(second.getName(), "x2");
    }
    EXPECT_EQ(pumps().make("x", true).getName(), "x2");
    EXPECT_EQ(pumps().make("x", true).getName(), "x3");
}

TEST_F(KZEventPumpTest, PositionsOrderDelivery)
{
    KZEventStream pump("order");
    pump.listen("a", recorder("a"));
    pump.listen("b", recorder("b"), {"a"});
    pump.listen("c", recorder("c"), {"a"}, {"b"});
    pump.listen("d", recorder("d"), {}, {"a"});
    pump.post(KZSD());
    EXPECT_EQ(mCalls, (std::vector<std::string>{"d", "a", "c", "b"}));
}

TEST_F(KZEventPumpTest, UnconstrainedListenersLandByName)
{
    // Unconstrained names sort in descending order: b before a.
    struct Case
    {
        const char* shows;
        std::string first;
        std::string second;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a later b goes in front of a", "a", "b", {"b", "a"}},
        {"a later a goes behind b", "b", "a", {"b", "a"}},
    };
    for (const Case& test : cases)
    {
        mCalls.clear();
        KZEventStream pump("unconstrained");
        pump.listen(test.first, recorder(test.first));
        pump.listen(test.second, recorder(test.second));
        pump.post(KZSD());
        EXPECT_EQ(mCalls, test.expected) << test.shows;
    }
}

TEST_F(KZEventPumpTest, CycleIsRefusedAndLeavesTheOrder)
{
    KZEventStream pump("cyclic");
    pump.listen("a", recorder("a"));
    pump.listen("b", recorder("b"), {"a"});

    const std::string what =
        whatOf<KZEventPump::Cycle>([&] { pump.listen("e", recorder("e"), {"b"}, {"a"}); });
    const std::string expected = std::string("Cycle: New listener 'e' on ") + typeid(KZEventStream).name() +
                                 " 'cyclic' would cause cycle: ";
    EXPECT_EQ(what.substr(0, expected.size()), expected);
    EXPECT_GT(what.size(), expected.size());

    // The refused name is gone from the graph: it fits anywhere free now.
    pump.listen("e", recorder("e"), {"b"});
    pump.post(KZSD());
    EXPECT_EQ(mCalls, (std::vector<std::string>{"a", "b", "e"}));
}

TEST_F(KZEventPumpTest, OrderChangeNamesTheMovedListener)
{
    KZEventStream pump("moving");
    pump.listen("b", recorder("b"));
    pump.listen("a", recorder("a")); // 2.0, behind b

    const std::string what =
        whatOf<KZEventPump::OrderChange>([&] { pump.listen("x", recorder("x"), {"a"}, {"b"}); });
    EXPECT_EQ(what, std::string("OrderChange: New listener 'x' on ") + typeid(KZEventStream).name() +
                        " 'moving' would move previous listener 'b'\nwas: b, a\nnow: a, x, b");

    pump.post(KZSD());
    EXPECT_EQ(mCalls, (std::vector<std::string>{"b", "a"}));
}

TEST_F(KZEventPumpTest, StoppedListenersStillHoldTheirPlace)
{
    KZEventStream pump("stopped");
    pump.listen("b", recorder("b"));
    pump.listen("a", recorder("a")); // behind b
    pump.stopListening("b");
    pump.stopListening("unknown"); // nothing
    EXPECT_FALSE(pump.getListener("b").connected());

    // b's place still counts, so nothing may go between a and b.
    EXPECT_THROW(pump.listen("x", recorder("x"), {"a"}, {"b"}), KZEventPump::OrderChange);
    pump.listen("b", recorder("b again"));
    pump.post(KZSD());
    EXPECT_EQ(mCalls, (std::vector<std::string>{"b again", "a"}));
}

TEST_F(KZEventPumpTest, DuplicateListenerNameOnlyWhileConnected)
{
    KZEventStream pump("dups");
    KZBoundListener first = pump.listen("l", recorder("first"));
    EXPECT_EQ(pump.getListener("l"), first);
    EXPECT_FALSE(pump.getListener("unknown").connected());

    EXPECT_EQ(whatOf<KZEventPump::DupListenerName>([&] { pump.listen("l", recorder("second")); }),
              std::string("DupListenerName: Attempt to register duplicate listener name 'l' on ") +
                  typeid(KZEventStream).name() + " 'dups'");

    first.disconnect();
    KZBoundListener replacement = pump.listen("l", recorder("third"));
    EXPECT_EQ(pump.getListener("l"), replacement);
    pump.post(KZSD());
    EXPECT_EQ(mCalls, (std::vector<std::string>{"third"}));
}

TEST_F(KZEventPumpTest, TakenEventStopsLaterListeners)
{
    KZEventStream pump("taking");
    pump.listen("first", recorder("first"));
    pump.listen("taker", recorder("taker", true), {"first"});
    pump.listen("last", recorder("last"), {"taker"});
    EXPECT_TRUE(pump.post(KZSD()));
    EXPECT_EQ(mCalls, (std::vector<std::string>{"first", "taker"}));
}

TEST_F(KZEventPumpTest, AnonymousListenersAreTheCallersToDisconnect)
{
    KZEventStream pump("anonymous");
    KZBoundListener one = pump.listen(KZEventPump::ANONYMOUS, recorder("one"));
    KZBoundListener two = pump.listen(KZEventPump::ANONYMOUS, recorder("two"));
    pump.listen("named", recorder("named")); // 1.0 like the anonymous ones, connected after them
    EXPECT_FALSE(pump.getListener(KZEventPump::ANONYMOUS).connected());
    pump.post(KZSD());
    one.disconnect();
    pump.post(KZSD());
    EXPECT_EQ(mCalls, (std::vector<std::string>{"one", "two", "named", "two", "named"}));
}

TEST_F(KZEventPumpTest, ScopedConnectionEndsListeningWhenDropped)
{
    KZEventStream pump("scoped");
    {
        boost::signals2::scoped_connection scoped = pump.listen("temp", recorder("temp"));
        pump.post(KZSD());
    }
    pump.post(KZSD());
    EXPECT_EQ(mCalls, (std::vector<std::string>{"temp"}));
}

TEST_F(KZEventPumpTest, ForwardingSlotEndsWithItsTargetPump)
{
    KZEventStream source("source");
    auto target = std::make_unique<KZEventStream>("target");
    target->listen("taker", recorder("target", true));
    // A bound member of a pump tracks that pump.
    source.listen("forward", KZEventListener(boost::bind(&KZEventPump::post, target.get(), boost::placeholders::_1)));
    EXPECT_TRUE(source.post(KZSD()));
    target.reset();
    EXPECT_FALSE(source.post(KZSD()));
    EXPECT_EQ(mCalls, (std::vector<std::string>{"target"}));
}

TEST_F(KZEventPumpTest, ContinueErrorIsLoggedAndSkipped)
{
    kztest::KZLogCapture log;
    KZEventStream pump("throwing");
    pump.listen("skipped", [](const KZSD&) -> bool { throw KZContinueError("carry on"); });
    pump.listen("after", recorder("after"), {"skipped"});
    EXPECT_FALSE(pump.post(KZSD()));
    EXPECT_EQ(mCalls, (std::vector<std::string>{"after"}));
    EXPECT_TRUE(log.contains("Unhandled exception caught in"));
    EXPECT_TRUE(log.contains("KZEventPump"));
    EXPECT_TRUE(log.contains("carry on"));

    pump.listen("fatal", [](const KZSD&) -> bool { throw std::runtime_error("stop"); }, {}, {"skipped"});
    EXPECT_THROW(pump.post(KZSD()), std::runtime_error);
}

TEST_F(KZEventPumpTest, ListenerMayResetThePumpDuringDelivery)
{
    KZEventStream pump("resetting");
    pump.listen("resetter",
                [&](const KZSD&)
                {
                    mCalls.push_back("resetter");
                    pump.reset();
                    return false;
                });
    pump.listen("later", recorder("later"), {"resetter"});
    EXPECT_FALSE(pump.post(KZSD()));
    EXPECT_FALSE(pump.post(KZSD()));
    EXPECT_EQ(mCalls, (std::vector<std::string>{"resetter"}));
}

TEST_F(KZEventPumpTest, DisabledPumps)
{
    KZEventStream stream("disabledStream");
    stream.listen("l", recorder("l", true));
    stream.enable(false);
    EXPECT_FALSE(stream.enabled());
    EXPECT_FALSE(stream.post(KZSD()));
    EXPECT_TRUE(mCalls.empty());

    KZEventMailDrop drop("disabledDrop");
    drop.enable(false);
    drop.post(KZSD("kept"));
    // The kept event is offered even to a listener of the disabled drop.
    drop.listen("l", [&](const KZSD& event)
                {
                    mCalls.push_back(event.asString());
                    return true;
                });
    EXPECT_EQ(mCalls, (std::vector<std::string>{"kept"}));
}

TEST_F(KZEventPumpTest, ResetMakesThePumpInertAndClearKeepsItUsable)
{
    kztest::KZLogCapture log;
    KZEventStream pump("inert");
    KZBoundListener before = pump.listen("l", recorder("l", true));
    pump.reset();
    EXPECT_FALSE(before.connected());
    EXPECT_FALSE(pump.post(KZSD()));
    EXPECT_FALSE(pump.listen("m", recorder("m")).connected());
    EXPECT_EQ(log.count("Can't connect listener"), 1u);
    EXPECT_EQ(log.levels().back(), KZError::LEVEL_WARN);

    pump.clear();
    pump.listen("l", recorder("l", true));
    EXPECT_TRUE(pump.post(KZSD()));
    EXPECT_EQ(mCalls, (std::vector<std::string>{"l"}));

    // Clearing keeps the places given out: l's and m's still bind.
    pump.listen("m", recorder("m")); // in front of l
    pump.clear();
    EXPECT_FALSE(pump.post(KZSD()));
    EXPECT_THROW(pump.listen("k", recorder("k"), {"l"}, {"m"}), KZEventPump::OrderChange);
}

TEST_F(KZEventPumpTest, MailDropKeepsWhatNobodyTook)
{
    KZEventMailDrop drop("drop");
    EXPECT_FALSE(drop.post(KZSD(1)));
    EXPECT_FALSE(drop.post(KZSD(2)));

    std::vector<S32> first;
    drop.listen("first", collector(first, [](S32 n) { return n == 1; }));
    EXPECT_EQ(first, (std::vector<S32>{1, 2}));

    // 2 is still kept; 3 nobody takes and joins it; 4 is taken when posted.
    EXPECT_FALSE(drop.post(KZSD(3)));
    std::vector<S32> second;
    drop.listen("second", collector(second, [](S32 n) { return n != 3; }));
    EXPECT_EQ(second, (std::vector<S32>{2, 3}));
    EXPECT_TRUE(drop.post(KZSD(4)));

    std::vector<S32> third;
    drop.listen("third", collector(third));
    EXPECT_EQ(third, (std::vector<S32>{3}));

    drop.discard();
    std::vector<S32> fourth;
    drop.listen("fourth", collector(fourth));
    EXPECT_TRUE(fourth.empty());
}

TEST_F(KZEventPumpTest, MailDropKeepsEventsPostedWhileOffering)
{
    KZEventMailDrop drop("repost");
    drop.post(KZSD(1));
    std::vector<S32> seen;
    drop.listen("reposter",
                [&](const KZSD& event)
                {
                    seen.push_back(event.asInteger());
                    if (event.asInteger() == 1) drop.post(KZSD(2));
                    return false;
                });
    // 2 was posted before the listener was connected: kept behind 1.
    EXPECT_EQ(seen, (std::vector<S32>{1}));
    std::vector<S32> later;
    drop.listen("later", collector(later));
    EXPECT_EQ(later, (std::vector<S32>{1, 2}));
}

TEST_F(KZEventPumpTest, ResetMailDropOnlyQueues)
{
    kztest::KZLogCapture log;
    KZEventMailDrop drop("resetDrop");
    drop.listen("taker", recorder("taker", true));
    drop.reset();
    EXPECT_FALSE(drop.post(KZSD(1)));
    EXPECT_TRUE(mCalls.empty());
    std::vector<S32> seen;
    EXPECT_FALSE(drop.listen("late", collector(seen)).connected());
    EXPECT_EQ(seen, (std::vector<S32>{1}));
    EXPECT_TRUE(log.contains("Can't connect listener"));
}

TEST_F(KZEventPumpTest, RegistryResetLogsEveryPumpInNameOrder)
{
    pumps().obtain("b");
    pumps().obtain("a");
    KZEventStream own("c");
    own.listen("l", recorder("l", true));

    kztest::KZLogCapture log;
    pumps().reset(true);
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    const char* const expected[] = {"Resetting 3 pumps", "Resetting pump a", "Resetting pump b",
                                    "Resetting pump c"};
    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
        EXPECT_EQ(log.levels()[i], KZError::LEVEL_INFO);
    }
    EXPECT_FALSE(own.post(KZSD()));

    log.clear();
    pumps().reset();
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(KZEventPumpTest, RegistryEndDeletesItsPumpsAndResetsTheRest)
{
    auto survivor = std::make_unique<KZEventStream>("survivor");
    survivor->listen("l", recorder("l", true));
    pumps().obtain("owned").listen("l", recorder("owned", true));

    KZEventPumps::deleteSingleton();
    EXPECT_FALSE(survivor->post(KZSD()));
    EXPECT_TRUE(mCalls.empty());
    // The survivor no longer reaches the old registry when it goes.
    survivor.reset();

    EXPECT_EQ(pumps().make("owned").getName(), "owned");
    EXPECT_EQ(pumps().make("survivor").getName(), "survivor");
}

TEST_F(KZEventPumpTest, InventedNamesCountUp)
{
    const std::string first = KZEventPump::inventName("p");
    const std::string second = KZEventPump::inventName("p");
    const std::string other = KZEventPump::inventName("q");
    ASSERT_EQ(first[0], 'p');
    const U64 number = std::stoull(first.substr(1));
    EXPECT_EQ(second, "p" + std::to_string(number + 1));
    EXPECT_EQ(other, "q" + std::to_string(number + 2));
}
