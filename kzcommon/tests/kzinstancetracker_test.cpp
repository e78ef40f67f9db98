#include "kzinstancetracker.h"

#include "kzfatalhook.h"
#include "kzuuid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
    class Named : public KZInstanceTracker<Named, std::string>
    {
    public:
        explicit Named(const std::string& name) : KZInstanceTracker(name) {}
    };

    class NamedChild : public KZInstanceTrackerSubclass<NamedChild, Named>
    {
    public:
        explicit NamedChild(const std::string& name) : KZInstanceTrackerSubclass(name) {}
    };

    class Replaceable : public KZInstanceTracker<Replaceable, std::string, KeyCollisionReplaces>
    {
    public:
        explicit Replaceable(const std::string& name) : KZInstanceTracker(name) {}
    };

    class Anonymous : public KZInstanceTracker<Anonymous>
    {
    };

    class Special : public Anonymous
    {
    };

    std::vector<std::string> keysOf(const Named::snapshot& snapshot)
    {
        std::vector<std::string> keys;
        for (const auto& [key, instance] : snapshot)
        {
            EXPECT_EQ(instance->getKey(), key);
            keys.push_back(key);
        }
        return keys;
    }
}

TEST(KZInstanceTracker, KeyedLookupFollowsConstructionSetKeyAndDestruction)
{
    EXPECT_EQ(Named::getInstance("alpha"), nullptr);
    {
        Named alpha("alpha");
        EXPECT_EQ(Named::getInstance("alpha").get(), &alpha);
        EXPECT_EQ(Named::instanceCount(), 1u);

        alpha.setKey("beta");
        EXPECT_EQ(Named::getInstance("alpha"), nullptr);
        EXPECT_EQ(Named::getInstance("beta").get(), &alpha);
        EXPECT_EQ(alpha.getKey(), "beta");
        EXPECT_EQ(Named::instanceCount(), 1u);
    }
    EXPECT_EQ(Named::getInstance("beta"), nullptr);
    EXPECT_EQ(Named::instanceCount(), 0u);
}

TEST(KZInstanceTracker, SnapshotSkipsInstancesThatDiedAndMissesLaterOnes)
{
    Named a("a");
    auto b = std::make_unique<Named>("b");
    Named c("c");
    const Named::snapshot snapshot;
    b.reset();
    Named d("d");
    EXPECT_EQ(keysOf(snapshot), (std::vector<std::string>{"a", "c"}));
}

TEST(KZInstanceTracker, SnapshotOfOnlyDeadInstancesIsEmpty)
{
    auto x = std::make_unique<Named>("x");
    auto y = std::make_unique<Named>("y");
    const Named::instance_snapshot snapshot;
    x.reset();
    y.reset();
    EXPECT_TRUE(snapshot.begin() == snapshot.end());
}

TEST(KZInstanceTracker, InstanceSnapshotDeleteAllDeletesEveryLiveInstance)
{
    new Named("one");
    new Named("two");
    new NamedChild("three");
    ASSERT_EQ(Named::instanceCount(), 3u);
    Named::instance_snapshot().deleteAll();
    EXPECT_EQ(Named::instanceCount(), 0u);
}

TEST(KZInstanceTracker, InstanceSnapshotMayDestroyAndCreateWhileWalking)
{
    auto first = std::make_unique<Named>("first");
    auto second = std::make_unique<Named>("second");
    std::vector<std::string> visited;
    std::unique_ptr<Named> late;
    for (Named& each : Named::instance_snapshot())
    {
        visited.push_back(each.getKey());
        second.reset();
        late = std::make_unique<Named>("late");
    }
    EXPECT_EQ(visited, std::vector<std::string>{"first"});
    EXPECT_EQ(Named::instanceCount(), 2u);
}

TEST(KZInstanceTracker, ReplacingPolicyKeepsTheSuccessorWhenThePredecessorDies)
{
    auto first = std::make_unique<Replaceable>("key");
    auto second = std::make_unique<Replaceable>("key");
    EXPECT_EQ(Replaceable::getInstance("key").get(), second.get());
    EXPECT_EQ(Replaceable::instanceCount(), 1u);

    // The displaced instance no longer shows in snapshots either.
    size_t visited = 0;
    for (Replaceable& each : Replaceable::instance_snapshot())
    {
        EXPECT_EQ(&each, second.get());
        ++visited;
    }
    EXPECT_EQ(visited, 1u);

    first.reset();
    EXPECT_EQ(Replaceable::getInstance("key").get(), second.get());
    second.reset();
    EXPECT_EQ(Replaceable::getInstance("key"), nullptr);
    EXPECT_EQ(Replaceable::instanceCount(), 0u);
}

TEST(KZInstanceTracker, ReplacingPolicyDisplacedInstanceRegistersAgainThroughSetKey)
{
    Replaceable first("key");
    Replaceable second("key");
    first.setKey("other");
    EXPECT_EQ(Replaceable::getInstance("key").get(), &second);
    EXPECT_EQ(Replaceable::getInstance("other").get(), &first);
    EXPECT_EQ(Replaceable::instanceCount(), 2u);
}

TEST(KZInstanceTracker, ReportQuotesStringKeysOnly)
{
    EXPECT_EQ(Named::report("main"), "'main'");
    const KZUUID id("0f5b7f6c-3b0e-4c43-8a52-3d0f0e7d9a21");
    EXPECT_EQ((KZInstanceTracker<Anonymous, KZUUID>::report(id)), "0f5b7f6c-3b0e-4c43-8a52-3d0f0e7d9a21");
    EXPECT_EQ((KZInstanceTracker<Anonymous, int>::report(42)), "42");
}

TEST(KZInstanceTracker, SubclassLookupAnswersOnlyInstancesOfTheSubclass)
{
    Named plain("plain");
    NamedChild child("child");
    EXPECT_EQ(NamedChild::getInstance("child").get(), &child);
    EXPECT_EQ(NamedChild::getInstance("plain"), nullptr);
    EXPECT_EQ(Named::getInstance("child").get(), &child);

    std::vector<std::string> children;
    for (const auto& [key, instance] : Named::snapshot_of<NamedChild>())
    {
        children.push_back(key);
    }
    EXPECT_EQ(children, std::vector<std::string>{"child"});
}

TEST(KZInstanceTracker, UnkeyedSnapshotsGoByAddressAndSkipTheDead)
{
    std::vector<std::unique_ptr<Anonymous>> owned;
    for (int i = 0; i < 4; ++i) owned.push_back(std::make_unique<Anonymous>());
    owned.push_back(std::make_unique<Special>());
    EXPECT_EQ(Anonymous::instanceCount(), 5u);

    const Anonymous::snapshot snapshot;
    Anonymous* const dead = owned[1].get();
    owned[1].reset();

    std::vector<Anonymous*> seen;
    for (const std::shared_ptr<Anonymous>& each : snapshot) seen.push_back(each.get());
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(std::find(seen.begin(), seen.end(), dead), seen.end());

    size_t specials = 0;
    for (Special& each : Anonymous::instance_snapshot_of<Special>())
    {
        EXPECT_EQ(&each, owned.back().get());
        ++specials;
    }
    EXPECT_EQ(specials, 1u);
}

TEST(KZInstanceTracker, RegistersFromSeveralThreadsAtOnce)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [t]
            {
                std::vector<std::unique_ptr<Named>> mine;
                for (int i = 0; i < kPerThread; ++i)
                {
                    mine.push_back(std::make_unique<Named>(std::to_string(t) + "/" + std::to_string(i)));
                    EXPECT_EQ(Named::getInstance(mine.back()->getKey()).get(), mine.back().get());
                    Named::snapshot snapshot;
                }
            });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(Named::instanceCount(), 0u);
}

TEST(KZInstanceTrackerDeathTest, DuplicateKeyIsFatal)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            Named first("main");
            Named second("main");
        },
        kztest::exactFatalPattern("(anonymous namespace)::Named instance with key 'main' already exists!"));
}

TEST(KZInstanceTrackerDeathTest, SetKeyToARegisteredKeyIsFatal)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            Named first("main");
            Named second("spare");
            second.setKey("main");
        },
        kztest::exactFatalPattern("(anonymous namespace)::Named instance with key 'main' already exists!"));
}
