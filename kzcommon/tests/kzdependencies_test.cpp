#include "kzdependencies.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
    using Graph = KZDependencies<std::string, float>;

    std::vector<std::string> orderOf(const Graph& graph)
    {
        std::vector<std::string> keys;
        for (const auto& [key, payload] : graph.sort()) keys.push_back(key);
        return keys;
    }

    struct NodeInput
    {
        std::string key;
        Graph::KeyList after{};
        Graph::KeyList before{};
    };

    Graph build(const std::vector<NodeInput>& nodes)
    {
        Graph graph;
        for (const NodeInput& node : nodes) graph.add(node.key, 0.f, node.after, node.before);
        return graph;
    }

    // A key that counts its comparisons, to see whether a sort recomputes.
    struct CountedKey
    {
        int value;
        static inline int sComparisons = 0;
        bool operator<(const CountedKey& other) const
        {
            ++sComparisons;
            return value < other.value;
        }
    };
    std::ostream& operator<<(std::ostream& out, const CountedKey& key)
    {
        return out << key.value;
    }
}

TEST(KZDependencies, SortsWithItsConstraints)
{
    struct Case
    {
        const char* what;
        std::vector<NodeInput> nodes;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"no nodes", {}, {}},
        {"unconstrained nodes come out in descending order", {{"a"}, {"b"}, {"c"}}, {"c", "b", "a"}},
        {"a key that is no node is left out", {{"b", {"a"}}}, {"b"}},
        {"before overrides key order", {{"a"}, {"z", {}, {"a"}}}, {"z", "a"}},
        {"chain of afters", {{"c", {"b"}}, {"b", {"a"}}, {"a"}}, {"a", "b", "c"}},
        {"after and before together", {{"mid", {"first"}, {"last"}}, {"last"}, {"first"}}, {"first", "mid", "last"}},
        {"repeated keys count once", {{"b", {"a", "a"}}, {"a"}}, {"a", "b"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(orderOf(build(c.nodes)), c.order);
    }
}

TEST(KZDependencies, CycleIsReportedWithTheConstrainedNodes)
{
    const Graph graph = build({{"x", {}, {"y"}}, {"y", {}, {"x"}}, {"free"}});
    try
    {
        graph.sort();
        FAIL() << "no cycle reported";
    }
    catch (const KZDependenciesBase::Cycle& cycle)
    {
        EXPECT_EQ(std::string(cycle.what()), "KZDependencies cycle: The graph must be a DAG.\n"
                                             "\"x\" -> before (\"y\")\n"
                                             "\"y\" -> before (\"x\")");
    }
}

TEST(KZDependencies, NodeNamingItselfIsACycle)
{
    EXPECT_THROW(build({{"a", {"a"}}}).sort(), KZDependenciesBase::Cycle);
    EXPECT_THROW(build({{"a", {}, {"a"}}}).sort(), KZDependenciesBase::Cycle);
}

TEST(KZDependencies, AddingAnExistingKeyKeepsItsPayloadAndOnlyNewConstraintsResort)
{
    KZDependencies<CountedKey, float> graph;
    graph.add({1}, 1.f);
    graph.add({2}, 2.f);
    graph.sort();

    EXPECT_EQ(graph.add({1}, 9.f), 1.f);
    CountedKey::sComparisons = 0;
    std::vector<int> order;
    for (const auto& [key, payload] : graph.sort()) order.push_back(key.value);
    EXPECT_EQ(CountedKey::sComparisons, 0) << "a re-add with the same sets keeps the cached order";
    EXPECT_EQ(order, (std::vector<int>{2, 1}));

    graph.add({1}, 0.f, {}, {{2}});
    order.clear();
    for (const auto& [key, payload] : graph.sort()) order.push_back(key.value);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(KZDependencies, RemoveAnswersWhetherANodeWent)
{
    Graph graph = build({{"a"}, {"b"}});
    graph.sort();
    EXPECT_FALSE(graph.remove("absent"));
    EXPECT_TRUE(graph.remove("b"));
    EXPECT_EQ(orderOf(graph), std::vector<std::string>{"a"});
}

TEST(KZDependencies, SortedPayloadsAreWritable)
{
    Graph graph;
    graph.add("a", 1.f);
    for (const auto& [key, payload] : graph.sort()) payload = 5.f;
    EXPECT_EQ(graph.add("a"), 5.f);
}

TEST(KZDependencies, DescribeListsConstrainedNodesOrAllWhenFull)
{
    const Graph graph = build({{"b", {"a"}, {"c"}}, {"free"}});
    EXPECT_EQ(graph.describe(false), "after (\"a\") -> \"b\" -> before (\"c\")");
    EXPECT_EQ(graph.describe(true), "after (\"a\") -> \"b\" -> before (\"c\")\n\"free\"");
}

TEST(KZDependencies, PointerKeysOrderByConstraintsAndDescribeAsAddresses)
{
    int first = 0;
    int second = 0;
    KZDependencies<int*, KZDependenciesEmpty> graph;
    graph.add(&second);
    graph.add(&first, {}, {}, {&second});
    std::vector<int*> order;
    for (const auto& [key, payload] : graph.sort()) order.push_back(key);
    EXPECT_EQ(order, (std::vector<int*>{&first, &second}));

    std::ostringstream expected;
    expected << static_cast<void*>(&first) << " -> before (" << static_cast<void*>(&second) << ")";
    EXPECT_EQ(graph.describe(false), expected.str());
}
