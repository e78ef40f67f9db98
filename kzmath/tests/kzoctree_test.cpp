#include "kzoctree.h"

#include "kzlogcapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    class TestElement : public KZRefCount
    {
    public:
        TestElement(std::string name, const KZVector4a& position, F32 radius)
            : mName(std::move(name)), mPosition(position), mRadius(radius)
        {
        }

        const KZVector4a& getPositionGroup() const { return mPosition; }
        F32 getBinRadius() const { return mRadius; }
        S32 getBinIndex() const { return mBinIndex; }
        void setBinIndex(S32 index) { mBinIndex = index; }

        const std::string mName;

    private:
        KZVector4a mPosition;
        F32 mRadius;
        S32 mBinIndex = -1;
    };

    using Node = KZOctreeNode<TestElement, TestElement*>;
    using Root = KZOctreeRoot<TestElement, TestElement*>;
    using Listener = KZOctreeListener<TestElement, TestElement*>;
    using TreeNode = KZTreeNode<TestElement, TestElement*>;

    std::string nameOf(const TreeNode* node)
    {
        const Node* octNode = static_cast<const Node*>(node);
        std::ostringstream out;
        out << "(" << octNode->getCenter()[VX] << "," << octNode->getCenter()[VY] << "," << octNode->getCenter()[VZ]
            << ")/" << octNode->getSize()[VX];
        return out.str();
    }

    // Records every event of the tree and follows it into each new child, as
    // the scene graph's groups do.
    class RecordingListener : public Listener
    {
    public:
        void handleInsertion(const TreeNode* node, TestElement* data) override
        {
            mLog.push_back("insert " + nameOf(node) + " " + data->mName);
        }
        void handleRemoval(const TreeNode* node, TestElement* data) override
        {
            mLog.push_back("remove " + nameOf(node) + " " + data->mName);
        }
        void handleDestruction(const TreeNode* node) override { mLog.push_back("destroy " + nameOf(node)); }
        void handleChildAddition(const Node* parent, Node* child) override
        {
            mLog.push_back("add " + nameOf(parent) + " " + nameOf(child));
            child->addListener(this);
        }
        void handleChildRemoval(const Node* parent, const Node* child) override
        {
            mLog.push_back("drop " + nameOf(parent) + " " + nameOf(child));
        }

        std::vector<std::string> mLog;
    };

    class KZOctreeTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            gOctreeMaxCapacity = 1;
            gOctreeMinSize = 1.f;
        }
        void TearDown() override
        {
            mRoot.reset();
            gOctreeMaxCapacity = mSavedCapacity;
            gOctreeMinSize = mSavedMinSize;
        }

        Root& makeRoot(F32 size, const KZVector4a& center = KZVector4a(0.f, 0.f, 0.f))
        {
            mRoot = std::make_unique<Root>(center, KZVector4a(size, size, size));
            mListener = new RecordingListener;
            mRoot->addListener(mListener.get());
            return *mRoot;
        }
        TestElement* element(const std::string& name, F32 x, F32 y, F32 z, F32 radius)
        {
            mElements.push_back(std::make_unique<TestElement>(name, KZVector4a(x, y, z), radius));
            return mElements.back().get();
        }
        std::vector<std::string> takeLog() { return std::exchange(mListener->mLog, {}); }

        const U32 mSavedCapacity = gOctreeMaxCapacity;
        const F32 mSavedMinSize = gOctreeMinSize;
        std::vector<std::unique_ptr<TestElement>> mElements; // outlive the tree
        std::unique_ptr<Root> mRoot;
        KZPointer<RecordingListener> mListener;
    };

    using Log = std::vector<std::string>;
}

TEST_F(KZOctreeTest, InsertionPlacesElementsByPositionAndRadius)
{
    struct Element
    {
        const char* name;
        F32 x, y, z, radius;
    };
    struct Case
    {
        const char* name;
        std::vector<Element> elements;
        Log expected;
    };
    const Case cases[] = {
        {"a small element gets one child per level down to the minimum size",
         {{"a", 1.f, 1.f, 1.f, 0.5f}},
         {"add (0,0,0)/8 (4,4,4)/4", "add (4,4,4)/4 (2,2,2)/2", "add (2,2,2)/2 (1,1,1)/1", "insert (1,1,1)/1 a"}},
        {"a cell holds a radius between its size and twice its size",
         {{"e", 3.f, 3.f, 3.f, 5.f}, {"b", 1.f, 1.f, 1.f, 3.f}},
         {"add (0,0,0)/8 (4,4,4)/4", "insert (4,4,4)/4 e", "add (4,4,4)/4 (2,2,2)/2", "insert (2,2,2)/2 b"}},
        {"a full cell keeps it when its parent is full too",
         {{"e", 3.f, 3.f, 3.f, 5.f}, {"b", 1.f, 1.f, 1.f, 3.f}, {"c", 1.5f, 1.5f, 1.5f, 3.f}},
         {"add (0,0,0)/8 (4,4,4)/4", "insert (4,4,4)/4 e", "add (4,4,4)/4 (2,2,2)/2", "insert (2,2,2)/2 b",
          "insert (2,2,2)/2 c"}},
        {"a full cell passes it to a child when its parent has room",
         {{"b", 1.f, 1.f, 1.f, 3.f}, {"c", 1.5f, 1.5f, 1.5f, 3.f}},
         {"add (0,0,0)/8 (4,4,4)/4", "add (4,4,4)/4 (2,2,2)/2", "insert (2,2,2)/2 b", "add (2,2,2)/2 (1,1,1)/1",
          "insert (1,1,1)/1 c"}},
        {"an existing child receives what falls inside it",
         {{"a", 1.f, 1.f, 1.f, 0.5f}, {"d", 1.5f, 1.5f, 1.5f, 0.5f}},
         {"add (0,0,0)/8 (4,4,4)/4", "add (4,4,4)/4 (2,2,2)/2", "add (2,2,2)/2 (1,1,1)/1", "insert (1,1,1)/1 a",
          "insert (1,1,1)/1 d"}},
    };
    for (const Case& c : cases)
    {
        Root& root = makeRoot(8.f);
        for (const Element& e : c.elements)
            root.insert(element(e.name, e.x, e.y, e.z, e.radius));
        EXPECT_EQ(takeLog(), c.expected) << c.name;
        for (const auto& e : mElements)
            EXPECT_NE(e->getBinIndex(), -1) << c.name << " " << e->mName;
        mRoot.reset();
        mElements.clear();
    }
}

TEST_F(KZOctreeTest, RootGrowsInPlaceWithoutChildren)
{
    Root& root = makeRoot(1.f);
    root.insert(element("g", 3.f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(takeLog(), (Log{"add (1,1,1)/2 (2,0,0)/1", "insert (2,0,0)/1 g"}));
    EXPECT_EQ(root.getCenter()[VX], 1.f);
    EXPECT_EQ(root.getSize()[VX], 2.f);
    EXPECT_EQ(root.getMin()[VY], -1.f);
    EXPECT_EQ(root.getMax()[VZ], 3.f);
}

TEST_F(KZOctreeTest, RootGrowsANewLevelAboveItsChildren)
{
    Root& root = makeRoot(4.f);
    root.insert(element("a", 1.f, 1.f, 1.f, 0.5f));
    takeLog();
    root.insert(element("h", -6.f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(takeLog(), (Log{"add (-4,4,4)/8 (0,0,0)/4", "add (-4,4,4)/8 (-8,0,0)/4", "add (-8,0,0)/4 (-6,2,2)/2",
                              "add (-6,2,2)/2 (-7,1,1)/1", "insert (-7,1,1)/1 h"}));
    ASSERT_EQ(root.getChildCount(), 2u);
    const Node* oldCell = root.getChild(0);
    EXPECT_EQ(oldCell->getOctant(), 1);
    ASSERT_EQ(oldCell->getChildCount(), 1u);
    EXPECT_EQ(oldCell->getChild(0)->getParent(), oldCell);
    EXPECT_EQ(nameOf(oldCell->getChild(0)), "(2,2,2)/2");
}

TEST_F(KZOctreeTest, RemovalPrunesEmptiedBranchesButNeverTheRoot)
{
    Root& root = makeRoot(4.f);
    TestElement* a = element("a", 1.f, 1.f, 1.f, 0.5f);
    TestElement* d = element("d", 1.5f, 1.5f, 1.5f, 0.5f);
    root.insert(a);
    root.insert(d);
    takeLog();

    EXPECT_TRUE(root.remove(a));
    EXPECT_EQ(a->getBinIndex(), -1);
    EXPECT_EQ(d->getBinIndex(), 0); // moved into the freed slot
    EXPECT_EQ(takeLog(), (Log{"remove (1,1,1)/1 a"}));

    EXPECT_TRUE(root.remove(d));
    EXPECT_EQ(takeLog(), (Log{"remove (1,1,1)/1 d", "drop (2,2,2)/2 (1,1,1)/1", "destroy (1,1,1)/1",
                              "drop (0,0,0)/4 (2,2,2)/2", "destroy (2,2,2)/2"}));
    EXPECT_EQ(root.getChildCount(), 0u);
}

TEST_F(KZOctreeTest, StaleBinIndexFallsBackToTheAddressSearch)
{
    kztest::KZLogCapture capture;
    Root& root = makeRoot(4.f);
    TestElement* a = element("a", 1.f, 1.f, 1.f, 0.5f);
    root.insert(a);
    takeLog();
    a->setBinIndex(5);
    EXPECT_TRUE(root.remove(a));
    EXPECT_EQ(capture.count("!!! OCTREE REMOVING ELEMENT BY ADDRESS, SEVERE PERFORMANCE PENALTY |||"), 1u);
    EXPECT_EQ(capture.count("FOUND!"), 1u);
    EXPECT_EQ(takeLog(), (Log{"remove (1,1,1)/1 a", "drop (2,2,2)/2 (1,1,1)/1", "destroy (1,1,1)/1",
                              "drop (0,0,0)/4 (2,2,2)/2", "destroy (2,2,2)/2"}));
}

TEST_F(KZOctreeTest, BalanceCollapsesOneEmptyLevelPerCall)
{
    Root& root = makeRoot(4.f);
    TestElement* a = element("a", 1.f, 1.f, 1.f, 0.5f);
    root.insert(a);
    takeLog();

    EXPECT_FALSE(root.balance());
    EXPECT_EQ(takeLog(), (Log{"destroy (2,2,2)/2"}));
    EXPECT_EQ(nameOf(&root), "(2,2,2)/2");
    ASSERT_EQ(root.getChildCount(), 1u);
    EXPECT_EQ(root.getChild(0)->getParent(), &root);
    EXPECT_EQ(nameOf(root.getChild(0)), "(1,1,1)/1");

    // The only child is now a leaf.
    EXPECT_TRUE(root.balance());
    EXPECT_TRUE(takeLog().empty());
    EXPECT_EQ(root.findNodeFor(a), root.getChild(0));
}

TEST_F(KZOctreeTest, LimitsAndInvalidElementsAreRefused)
{
    const F32 nan = std::numeric_limits<F32>::quiet_NaN();
    const F32 inf = std::numeric_limits<F32>::infinity();
    struct Case
    {
        const char* name;
        F32 x, radius;
        bool inserted;
        const char* warning; // null: none
    };
    const Case cases[] = {
        {"radius at the limit", 0.5f, 4096.f, true, nullptr},
        {"radius above the limit", 0.5f, 4096.001f, false, "!!! ELEMENT EXCEEDS MAXIMUM SIZE IN OCTREE ROOT !!!"},
        {"just inside the distance limit", 1048575.f, 0.5f, true, nullptr},
        {"at the distance limit", 1048576.f, 0.5f, false, nullptr},
        {"NaN position", nan, 0.5f, false, "!!! NON-FINITE ELEMENT REFUSED BY OCTREE ROOT !!!"},
        {"NaN radius", 0.5f, nan, false, "!!! NON-FINITE ELEMENT REFUSED BY OCTREE ROOT !!!"},
        {"infinite position", -inf, 0.5f, false, "!!! NON-FINITE ELEMENT REFUSED BY OCTREE ROOT !!!"},
    };
    for (const Case& c : cases)
    {
        kztest::KZLogCapture capture;
        Root& root = makeRoot(1.f);
        TestElement* e = element("e", c.x, 0.5f, 0.5f, c.radius);
        root.insert(e);
        EXPECT_EQ(e->getBinIndex() != -1, c.inserted) << c.name;
        EXPECT_EQ(capture.lines().size(), c.warning ? 1u : 0u) << c.name;
        if (c.warning)
        {
            EXPECT_TRUE(capture.contains(c.warning)) << c.name;
        }
        if (!c.inserted)
        {
            EXPECT_TRUE(takeLog().empty()) << c.name;
            EXPECT_EQ(nameOf(&root), "(0,0,0)/1") << c.name;
        }
        mRoot.reset();
    }

    kztest::KZLogCapture capture;
    Root& root = makeRoot(4.f);
    root.insert(nullptr);
    EXPECT_TRUE(capture.contains("!!! INVALID ELEMENT ADDED TO OCTREE ROOT !!!"));
    TestElement* a = element("a", 1.f, 1.f, 1.f, 0.5f);
    root.insert(a);
    root.insert(a);
    EXPECT_EQ(capture.count("!!! INVALID ELEMENT ADDED TO OCTREE BRANCH !!!"), 1u);
}

TEST_F(KZOctreeTest, CompiledInTunablesLetATinyElementSettle)
{
    gOctreeMaxCapacity = OCTREE_DEFAULT_MAX_CAPACITY;
    gOctreeMinSize = OCTREE_DEFAULT_MIN_SIZE;
    EXPECT_GT(gOctreeMaxCapacity, 0u);
    EXPECT_GT(gOctreeMinSize, 0.f);
    Root& root = makeRoot(1.f);
    TestElement* point = element("p", 0.3f, 0.3f, 0.3f, 0.f);
    root.insert(point);
    ASSERT_EQ(point->getBinIndex(), 0);
    const Node* holder = root.findNodeFor(point);
    // Splitting stops once a child would move the centre by less than the minimum size.
    EXPECT_EQ(holder->getSize()[VX], 0.015625f);
    ASSERT_EQ(holder->getElementCount(), 1u);
    EXPECT_EQ(holder->getData()[0], point);
}

TEST_F(KZOctreeTest, TravelersVisitParentsBeforeOrAfterChildren)
{
    struct Recorder : KZOctreeTraveler<TestElement, TestElement*>
    {
        void visit(const Node* node) override { mVisited.push_back(nameOf(node)); }
        std::vector<std::string> mVisited;
    };
    struct DepthFirstRecorder : KZOctreeTravelerDepthFirst<TestElement, TestElement*>
    {
        void visit(const Node* node) override { mVisited.push_back(nameOf(node)); }
        std::vector<std::string> mVisited;
    };
    Root& root = makeRoot(4.f);
    root.insert(element("a", 1.f, 1.f, 1.f, 0.5f));
    Recorder before;
    before.traverse(&root);
    EXPECT_EQ(before.mVisited, (Log{"(0,0,0)/4", "(2,2,2)/2", "(1,1,1)/1"}));
    DepthFirstRecorder after;
    after.traverse(&root);
    EXPECT_EQ(after.mVisited, (Log{"(1,1,1)/1", "(2,2,2)/2", "(0,0,0)/4"}));
}

TEST_F(KZOctreeTest, ReferenceHandlesHoldTheirElements)
{
    using RefRoot = KZOctreeRoot<TestElement, KZPointer<TestElement>>;
    KZPointer<TestElement> e = new TestElement("e", KZVector4a(1.f, 1.f, 1.f), 0.5f);
    {
        RefRoot root(KZVector4a(0.f, 0.f, 0.f), KZVector4a(4.f, 4.f, 4.f));
        root.insert(e.get());
        EXPECT_EQ(e->getNumRefs(), 2);
        EXPECT_TRUE(root.remove(e.get()));
        EXPECT_EQ(e->getNumRefs(), 1);
        root.insert(e.get());
    }
    // Destroying the tree takes the element out and releases it.
    EXPECT_EQ(e->getBinIndex(), -1);
    EXPECT_EQ(e->getNumRefs(), 1);
}
