#include "kzpointer.h"

#include "kzrefcount.h"

#include <gtest/gtest.h>

#include <unordered_set>
#include <utility>

namespace
{
    class Node : public KZRefCount
    {
    public:
        explicit Node(int& deletions) : mDeletions(deletions) {}
        ~Node() override { ++mDeletions; }

        KZPointer<Node> child;

    private:
        int& mDeletions;
    };

    class Leaf : public Node
    {
    public:
        using Node::Node;
    };

    // On deletion, assigns a fresh object to the pointer that is releasing it,
    // as long as the chain lasts.
    class Reassigner : public KZRefCount
    {
    public:
        Reassigner(KZPointer<Reassigner>& target, int chain, int& deletions)
            : mTarget(target), mChain(chain), mDeletions(deletions)
        {
        }
        ~Reassigner() override
        {
            ++mDeletions;
            if (mChain > 0)
            {
                mTarget = new Reassigner(mTarget, mChain - 1, mDeletions);
            }
        }

    private:
        KZPointer<Reassigner>& mTarget;
        const int mChain;
        int& mDeletions;
    };
}

TEST(KZPointerTest, ReferencesWhatItHolds)
{
    int deletions = 0;
    {
        KZPointer<Node> first = new Node(deletions);
        EXPECT_EQ(first->getNumRefs(), 1);
        {
            KZPointer<Node> second = first;
            EXPECT_EQ(first->getNumRefs(), 2);
            EXPECT_TRUE(second == first);
        }
        EXPECT_EQ(first->getNumRefs(), 1);
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 1);
}

TEST(KZPointerTest, NullPointerIsHarmless)
{
    KZPointer<Node> empty;
    EXPECT_TRUE(empty.isNull());
    EXPECT_FALSE(empty);
    EXPECT_TRUE(empty == nullptr);
    KZPointer<Node> copy = empty;
    copy = empty;
    copy = nullptr;
    EXPECT_EQ(copy.get(), nullptr);
}

TEST(KZPointerTest, AssigningTheHeldObjectKeepsItAlive)
{
    int deletions = 0;
    KZPointer<Node> node = new Node(deletions);
    KZPointer<Node>& alias = node;
    node = alias;
    node = node.get();
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(node->getNumRefs(), 1);
}

// The new object is referenced before the old one goes, so an object kept
// alive only by the old one survives being assigned.
TEST(KZPointerTest, AssignmentReferencesTheNewObjectFirst)
{
    int deletions = 0;
    KZPointer<Node> pointer = new Node(deletions);
    pointer->child = new Node(deletions);
    Node* child = pointer->child.get();
    pointer = child;
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(pointer.get(), child);
    EXPECT_EQ(child->getNumRefs(), 1);
}

TEST(KZPointerTest, ObjectsAssignedByADestructorAreReleasedToo)
{
    int deletions = 0;
    {
        KZPointer<Reassigner> pointer;
        pointer = new Reassigner(pointer, 3, deletions);
    }
    EXPECT_EQ(deletions, 4) << "the first object and the three its successors assigned";
}

TEST(KZPointerTest, MovesHandTheReferenceOver)
{
    int deletions = 0;
    KZPointer<Node> first = new Node(deletions);
    KZPointer<Node> second = std::move(first);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(second->getNumRefs(), 1);

    KZPointer<Node> third = new Node(deletions);
    third = std::move(second);
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(third->getNumRefs(), 1);
    KZPointer<Node>& same = third;
    third = std::move(same);
    EXPECT_EQ(third->getNumRefs(), 1);
}

TEST(KZPointerTest, ConvertsFromSubclassPointers)
{
    int deletions = 0;
    KZPointer<Leaf> leaf = new Leaf(deletions);
    KZPointer<Node> node = leaf;
    EXPECT_EQ(leaf->getNumRefs(), 2);
    EXPECT_TRUE(node == leaf);
    node = KZPointer<Leaf>(new Leaf(deletions));
    EXPECT_EQ(node->getNumRefs(), 1);
    EXPECT_EQ(leaf->getNumRefs(), 1);
    KZPointer<const Node> readOnly = node;
    EXPECT_EQ(readOnly->getNumRefs(), 2);
}

TEST(KZPointerTest, UsableAsAKey)
{
    int deletions = 0;
    KZPointer<Node> first = new Node(deletions);
    KZPointer<Node> second = new Node(deletions);
    std::unordered_set<KZPointer<Node>> set{first, second, first};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE((first < second) != (second < first));
}
