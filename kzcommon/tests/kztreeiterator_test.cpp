#include "kztreeiterator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    struct Node
    {
        char mName;
        std::vector<Node*> mChildren;
    };
    using ChildIter = std::vector<Node*>::iterator;
    using PreOrder = KZTreeDFSIter<Node*, ChildIter>;
    using PostOrder = KZTreeDFSPostIter<Node*, ChildIter>;

    ChildIter childrenBegin(Node* node)
    {
        return node->mChildren.begin();
    }
    ChildIter childrenEnd(Node* node)
    {
        return node->mChildren.end();
    }

    // r has the children a, b and c; a has d and e; c has f.
    class KZTreeIteratorTest : public testing::Test
    {
    protected:
        KZTreeIteratorTest()
        {
            r.mChildren = {&a, &b, &c};
            a.mChildren = {&d, &e};
            c.mChildren = {&f};
        }

        // The walk's order, skipping around the node named skipAt.
        template <typename Iter>
        std::string walk(char skipAt, void (Iter::*skip)(bool))
        {
            std::string order;
            for (Iter it(&r, &childrenBegin, &childrenEnd); it != Iter(); ++it)
            {
                order += it->mName;
                if (it->mName == skipAt) (it.*skip)(true);
            }
            return order;
        }

        Node d{'d', {}}, e{'e', {}}, f{'f', {}}, a{'a', {}}, b{'b', {}}, c{'c', {}}, r{'r', {}};
    };
}

TEST_F(KZTreeIteratorTest, PreOrderVisitsANodeBeforeItsChildrenInTheirOrder)
{
    EXPECT_EQ(walk<PreOrder>(' ', &PreOrder::skipDescendants), "radebcf");
    EXPECT_EQ(walk<PreOrder>('a', &PreOrder::skipDescendants), "rabcf");
    EXPECT_EQ(walk<PreOrder>('r', &PreOrder::skipDescendants), "r");
}

TEST_F(KZTreeIteratorTest, PostOrderVisitsChildrenFirstAndCanLeaveOutTheAncestors)
{
    EXPECT_EQ(walk<PostOrder>(' ', &PostOrder::skipAncestors), "deabfcr");
    // d's ancestors a and r wait no longer; the rest of the tree still comes.
    EXPECT_EQ(walk<PostOrder>('d', &PostOrder::skipAncestors), "debfc");
    EXPECT_EQ(walk<PostOrder>('f', &PostOrder::skipAncestors), "deabf");
}

TEST_F(KZTreeIteratorTest, TheWalkFollowsATreeChangedBetweenSteps)
{
    std::string order;
    for (PreOrder it(&r, &childrenBegin, &childrenEnd); it != PreOrder(); ++it)
    {
        order += it->mName;
        // Moving f under b before b's children are read.
        if (it->mName == 'a')
        {
            c.mChildren.clear();
            b.mChildren.push_back(&f);
        }
    }
    EXPECT_EQ(order, "radebfc");
}
