// Named nodes with come-after and come-before constraints, put in one order
// that respects them all.
//
//   KZDependencies<std::string, float> listeners;
//   listeners.add("log", 0.f, {"parse"});            // after "parse"
//   listeners.add("parse", 0.f, {}, {"dispatch"});   // before "dispatch"
//   for (const auto& [name, weight] : listeners.sort()) ...
//
// A key named in a constraint need not be a node: it takes part in the
// ordering but is not returned. The order is cached until a node is added,
// removed or has its constraints changed. Not locked: the owner's lock or
// thread rule covers it.
#pragma once

#include "kzexception.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <ostream>
#include <ranges>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class KZDependenciesBase
{
public:
    // A sort met a cycle; the text describes the constrained nodes.
    class Cycle : public KZException
    {
    public:
        explicit Cycle(const std::string& what) : KZException(what) {}
    };

    // A sorted entry: the key and the node's (writable) payload.
    template <typename Key, typename Node>
    using refpair = std::pair<const Key&, Node&>;

    using EdgeList = std::vector<std::pair<size_t, size_t>>; // (from, to)
    using VertexList = std::vector<size_t>;

    KZDependenciesBase() = default;
    virtual ~KZDependenciesBase();

    // One node per line: 'after (...) -> key -> before (...)'. Unconstrained
    // nodes are left out unless full.
    virtual std::ostream& describe(std::ostream& out, bool full = true) const = 0;
    std::string describe(bool full = true) const;

    // Depth-first topological order of vertices 0 to vertices - 1: roots and
    // successors are tried in ascending number, and the result is the
    // finishing order reversed, so unconstrained vertices come out in
    // descending number. Throws Cycle.
    VertexList topo_sort(size_t vertices, const EdgeList& edges) const;
};

// The payload of graphs that only order keys.
struct KZDependenciesEmpty
{
};

template <typename KEY = std::string, typename NODE = KZDependenciesEmpty>
class KZDependencies : public KZDependenciesBase
{
public:
    using key_type = KEY;
    using node_type = NODE;
    using KeyList = std::vector<KEY>;
    using value_type = refpair<KEY, NODE>;

    // Inserts the node, or replaces the constraints of an existing one; an
    // existing node keeps its payload. Answers the stored payload.
    NODE& add(const KEY& key, const NODE& node = NODE(), const KeyList& after = KeyList(),
              const KeyList& before = KeyList())
    {
        KeySet afterSet(after.begin(), after.end());
        KeySet beforeSet(before.begin(), before.end());
        const auto [it, inserted] = mNodes.try_emplace(key, node, afterSet, beforeSet);
        if (inserted)
        {
            mCache.clear();
        }
        else if (!sameKeys(it->second.mAfter, afterSet) || !sameKeys(it->second.mBefore, beforeSet))
        {
            mCache.clear();
            it->second.mAfter = std::move(afterSet);
            it->second.mBefore = std::move(beforeSet);
        }
        return it->second.mNode;
    }

    bool remove(const KEY& key)
    {
        if (mNodes.erase(key) == 0) return false;
        mCache.clear();
        return true;
    }

    // The nodes in order, as value_type entries; valid until the next add or
    // remove. Throws Cycle, leaving nothing cached.
    auto sort() const
    {
        if (mCache.empty() && !mNodes.empty())
        {
            computeOrder();
        }
        return mCache | std::views::transform([](typename NodeMap::const_iterator it)
                                              { return value_type(it->first, it->second.mNode); });
    }

    using KZDependenciesBase::describe;
    std::ostream& describe(std::ostream& out, bool full = true) const override
    {
        const char* separator = "";
        for (const auto& [key, node] : mNodes)
        {
            if (!full && node.mAfter.empty() && node.mBefore.empty()) continue;
            out << separator;
            separator = "\n";
            if (!node.mAfter.empty())
            {
                writeSet(out << "after ", node.mAfter) << " -> ";
            }
            writeKey(out, key);
            if (!node.mBefore.empty())
            {
                writeSet(out << " -> before ", node.mBefore);
            }
        }
        return out;
    }

private:
    using KeySet = std::set<KEY>;

    struct DepNode
    {
        DepNode(const NODE& node, KeySet after, KeySet before)
            : mNode(node), mAfter(std::move(after)), mBefore(std::move(before))
        {
        }
        // Writable through the sorted entries of a const graph.
        mutable NODE mNode;
        KeySet mAfter;
        KeySet mBefore;
    };
    using NodeMap = std::map<KEY, DepNode>;

    void computeOrder() const
    {
        // Numbers in order of first mention: each node, then its after keys,
        // then its before keys, nodes taken in ascending key order.
        std::map<KEY, size_t> numbers;
        std::vector<const KEY*> keyOf;
        auto number = [&](const KEY& key)
        {
            const auto [it, inserted] = numbers.try_emplace(key, keyOf.size());
            if (inserted) keyOf.push_back(&it->first);
            return it->second;
        };
        for (const auto& [key, node] : mNodes)
        {
            number(key);
            for (const KEY& after : node.mAfter) number(after);
            for (const KEY& before : node.mBefore) number(before);
        }
        EdgeList edges;
        for (const auto& [key, node] : mNodes)
        {
            const size_t self = numbers[key];
            for (const KEY& after : node.mAfter) edges.emplace_back(numbers[after], self);
            for (const KEY& before : node.mBefore) edges.emplace_back(self, numbers[before]);
        }

        const VertexList order = topo_sort(keyOf.size(), edges);
        for (size_t vertex : order)
        {
            const auto it = mNodes.find(*keyOf[vertex]);
            if (it != mNodes.end()) mCache.push_back(it);
        }
    }

    // Keys need only less-than, so equality is equivalence.
    static bool sameKeys(const KeySet& left, const KeySet& right)
    {
        return left.size() == right.size() &&
               std::equal(left.begin(), left.end(), right.begin(),
                          [](const KEY& a, const KEY& b) { return !(a < b) && !(b < a); });
    }

    static std::ostream& writeKey(std::ostream& out, const KEY& key)
    {
        if constexpr (std::is_convertible_v<const KEY&, std::string_view>)
            return out << '"' << key << '"';
        else
            return out << key;
    }

    static std::ostream& writeSet(std::ostream& out, const KeySet& keys)
    {
        out << '(';
        const char* separator = "";
        for (const KEY& key : keys)
        {
            writeKey(out << separator, key);
            separator = ", ";
        }
        return out << ')';
    }

    NodeMap mNodes;
    // The last order computed; empty until computed.
    mutable std::vector<typename NodeMap::const_iterator> mCache;
};
