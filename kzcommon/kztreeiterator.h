// Depth-first walks over any tree, given two functions that return the
// begin and end of a node's children (a bidirectional range).
//
//   KZTreeDFSIter<Node*, Node::child_iter> it(root, beginChildren, endChildren);
//   for (; it != KZTreeDFSIter<Node*, Node::child_iter>(); ++it)
//   {
//       if (isFolded(*it)) it.skipDescendants();
//   }
//
// Children are visited in the order of their range. The walks keep nodes,
// not child iterators, so the tree may be rearranged between steps.
#pragma once

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

// What both walks share: the two child functions.
template <typename NODE, typename CHILD_ITER>
class KZTreeIterBase
{
public:
    using func_t = std::function<CHILD_ITER(NODE)>;

protected:
    KZTreeIterBase() = default;
    KZTreeIterBase(func_t beginChildren, func_t endChildren)
        : mBeginChildren(std::move(beginChildren)), mEndChildren(std::move(endChildren))
    {
    }

    // Last child first, so that a stack of them yields the first child first.
    template <typename PUSH>
    void forChildrenReversed(NODE node, PUSH push) const
    {
        const CHILD_ITER first = mBeginChildren(node);
        for (CHILD_ITER child = mEndChildren(node); child != first;)
        {
            --child;
            push(*child);
        }
    }

private:
    func_t mBeginChildren;
    func_t mEndChildren;
};

// Pre-order: a node, then its subtrees.
template <typename NODE, typename CHILD_ITER>
class KZTreeDFSIter : public KZTreeIterBase<NODE, CHILD_ITER>
{
    using Base = KZTreeIterBase<NODE, CHILD_ITER>;

public:
    // The end of every walk.
    KZTreeDFSIter() = default;
    KZTreeDFSIter(NODE start, typename Base::func_t beginChildren, typename Base::func_t endChildren)
        : Base(std::move(beginChildren), std::move(endChildren))
    {
        mStack.push_back(start);
    }

    NODE operator*() const { return mStack.back(); }
    NODE operator->() const { return mStack.back(); }

    KZTreeDFSIter& operator++()
    {
        const NODE node = mStack.back();
        mStack.pop_back();
        if (!mSkipDescendants) this->forChildrenReversed(node, [this](NODE child) { mStack.push_back(child); });
        mSkipDescendants = false;
        return *this;
    }

    bool operator==(const KZTreeDFSIter& other) const
    {
        if (mStack.empty() || other.mStack.empty()) return mStack.empty() == other.mStack.empty();
        return mStack.back() == other.mStack.back();
    }

    // The next step passes over the current node's descendants.
    void skipDescendants(bool skip = true) { mSkipDescendants = skip; }

private:
    std::vector<NODE> mStack;
    bool mSkipDescendants = false;
};

// Post-order: a node's subtrees, then the node.
template <typename NODE, typename CHILD_ITER>
class KZTreeDFSPostIter : public KZTreeIterBase<NODE, CHILD_ITER>
{
    using Base = KZTreeIterBase<NODE, CHILD_ITER>;

public:
    // The end of every walk.
    KZTreeDFSPostIter() = default;
    KZTreeDFSPostIter(NODE start, typename Base::func_t beginChildren, typename Base::func_t endChildren)
        : Base(std::move(beginChildren), std::move(endChildren))
    {
        mStack.emplace_back(start, false);
        descend();
    }

    NODE operator*() const { return mStack.back().first; }
    NODE operator->() const { return mStack.back().first; }

    KZTreeDFSPostIter& operator++()
    {
        mStack.pop_back();
        descend();
        return *this;
    }

    bool operator==(const KZTreeDFSPostIter& other) const
    {
        if (mStack.empty() || other.mStack.empty()) return mStack.empty() == other.mStack.empty();
        return mStack.back().first == other.mStack.back().first;
    }

    // The ancestors of the current node, still waiting, are left out of
    // this walk; the rest of the tree is still visited.
    void skipAncestors(bool skip = true) { mSkipAncestors = skip; }

private:
    // Makes the deepest first unvisited node current.
    void descend()
    {
        if (mSkipAncestors)
        {
            std::erase_if(mStack, [](const auto& entry) { return entry.second; });
            mSkipAncestors = false;
        }
        while (!mStack.empty() && !mStack.back().second)
        {
            mStack.back().second = true;
            this->forChildrenReversed(mStack.back().first, [this](NODE child) { mStack.emplace_back(child, false); });
        }
    }

    // Each node with whether its children are already on the stack.
    std::vector<std::pair<NODE, bool>> mStack;
    bool mSkipAncestors = false;
};
