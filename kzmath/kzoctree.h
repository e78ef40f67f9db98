// A loose octree that indexes elements by a position and a radius: the
// triangles of a volume face and the scene graph's spatial partitions. The
// tree places elements in cells, grows its root, prunes empty branches, tells
// listeners about every change and lets travellers walk it.
//
// Element contract (T):
//   const KZVector4a& getPositionGroup() const;  x, y, z place the element
//   F32 getBinRadius() const;                    its size for placement
//   S32 getBinIndex() const; void setBinIndex(S32);
//       its slot in the holding node's element list, -1 while in no node
//       (a new element must carry -1)
// T_PTR is the handle the nodes keep: a raw pointer, or KZPointer<T> so that
// a node holds a reference to each element it stores.
//
// A tree belongs to one thread at a time; nothing is locked.
#pragma once

#include "kzerror.h"
#include "kzmath.h"
#include "kzpointer.h"
#include "kzrefcount.h"
#include "kzvector4a.h"

#include <cmath>
#include <vector>

// Elements a cell holds before new ones go to its children, and the smallest
// cell size worth splitting. The render pipeline sets them from its settings;
// the defaults keep a tree usable (and finite) before it does.
extern U32 gOctreeMaxCapacity;
extern F32 gOctreeMinSize;

inline constexpr U32 OCTREE_DEFAULT_MAX_CAPACITY = 128;
inline constexpr F32 OCTREE_DEFAULT_MIN_SIZE = 0.01f;
// Elements larger than this, or this far from the root's centre on an axis,
// are refused at the root.
inline constexpr F32 OCTREE_MAX_ELEMENT_RADIUS = 4096.f;
inline constexpr F32 OCTREE_MAX_DISTANCE = 1048576.f;

template <class T, typename T_PTR>
class KZTreeNode;

template <class T, typename T_PTR>
class KZTreeListener : public KZRefCount
{
public:
    using node_type = KZTreeNode<T, T_PTR>;

    virtual void handleInsertion(const node_type* /*node*/, T* /*data*/) {}
    virtual void handleRemoval(const node_type* /*node*/, T* /*data*/) {}
    virtual void handleDestruction(const node_type* /*node*/) {}

protected:
    ~KZTreeListener() override = default;
};

template <class T, typename T_PTR>
class KZTreeNode
{
public:
    using listener_type = KZTreeListener<T, T_PTR>;

    KZTreeNode() = default;
    KZTreeNode(const KZTreeNode&) = delete;
    KZTreeNode& operator=(const KZTreeNode&) = delete;
    virtual ~KZTreeNode() = default;

    virtual bool insert(T* data) = 0;
    virtual bool remove(T* data) = 0;
    virtual void notifyRemoval(T* data)
    {
        for (U32 i = 0; i < getListenerCount(); ++i)
            mListeners[i]->handleRemoval(this, data);
    }
    virtual bool hasListeners() const { return !mListeners.empty(); }
    virtual U32 getListenerCount() const { return static_cast<U32>(mListeners.size()); }
    // Null when index is out of range.
    virtual listener_type* getListener(U32 index) const
    {
        return index < mListeners.size() ? mListeners[index].get() : nullptr;
    }
    // Appended, taking a reference.
    virtual void addListener(listener_type* listener) { mListeners.push_back(listener); }

protected:
    std::vector<KZPointer<listener_type>> mListeners;
};

template <class T, typename T_PTR>
class KZOctreeNode;

template <class T, typename T_PTR>
class KZOctreeRoot;

template <class T, typename T_PTR>
class KZOctreeListener : public KZTreeListener<T, T_PTR>
{
public:
    using oct_node = KZOctreeNode<T, T_PTR>;

    virtual void handleStateChange(const KZTreeNode<T, T_PTR>* /*node*/) {}
    virtual void handleChildAddition(const oct_node* /*parent*/, oct_node* /*child*/) {}
    virtual void handleChildRemoval(const oct_node* /*parent*/, const oct_node* /*child*/) {}
};

template <class T, typename T_PTR>
class KZOctreeTraveler
{
public:
    using oct_node = KZOctreeNode<T, T_PTR>;

    virtual ~KZOctreeTraveler() = default;
    // The node, then each child in child order.
    virtual void traverse(const oct_node* node)
    {
        visit(node);
        for (U32 i = 0; i < node->getChildCount(); ++i)
            traverse(node->getChild(i));
    }
    virtual void visit(const oct_node* node) = 0;
};

template <class T, typename T_PTR>
class KZOctreeTravelerDepthFirst : public KZOctreeTraveler<T, T_PTR>
{
public:
    using oct_node = KZOctreeNode<T, T_PTR>;

    // Each child in child order, then the node.
    void traverse(const oct_node* node) override
    {
        for (U32 i = 0; i < node->getChildCount(); ++i)
            traverse(node->getChild(i));
        this->visit(node);
    }
};

template <class T, typename T_PTR>
class KZOctreeNode : public KZTreeNode<T, T_PTR>
{
public:
    using BaseType = KZTreeNode<T, T_PTR>;
    using oct_node = KZOctreeNode<T, T_PTR>;
    using oct_listener = KZOctreeListener<T, T_PTR>;
    using element_list = std::vector<T_PTR>;

    static constexpr U8 NO_CHILD = 255;

    // A child's octant is taken from the parent's centre against its own.
    KZOctreeNode(const KZVector4a& center, const KZVector4a& size, oct_node* parent)
        : mCenter(center), mSize(size), mParent(parent)
    {
        mOctant = parent ? octantOf(parent->mCenter, mCenter) : NO_CHILD;
        updateMinMax();
        clearChildren();
    }

    // Listeners hear of the destruction; the elements leave the tree (bin
    // index -1, references released) and the children are destroyed.
    ~KZOctreeNode() override
    {
        for (U32 i = 0; i < this->getListenerCount(); ++i)
            this->mListeners[i]->handleDestruction(this);
        this->mListeners.clear();
        for (T_PTR& data : mData)
            raw(data)->setBinIndex(-1);
        mData.clear();
        destroy();
    }

    // Octree nodes take octree listeners only.
    void addListener(typename BaseType::listener_type* listener) override
    {
        KZ_ASSERT(dynamic_cast<oct_listener*>(listener) != nullptr);
        BaseType::addListener(listener);
    }
    oct_listener* getOctListener(U32 index) const { return static_cast<oct_listener*>(this->getListener(index)); }

    const KZVector4a& getCenter() const { return mCenter; }
    const KZVector4a& getSize() const { return mSize; }
    const KZVector4a& getMin() const { return mMin; }
    const KZVector4a& getMax() const { return mMax; }
    oct_node* getParent() const { return mParent; }
    U8 getOctant() const { return mOctant; }
    U32 getChildCount() const { return mChildCount; }
    oct_node* getChild(U32 index) const { return mChild[index]; }
    U32 getElementCount() const { return static_cast<U32>(mData.size()); }
    const element_list& getData() const { return mData; }
    bool isEmpty() const { return mData.empty(); }

    virtual bool isLeaf() const { return mChildCount == 0; }
    // Only a root balances.
    virtual bool balance() { return false; }

    oct_node* getOctParent() const { return mParent; }
    oct_node* getRoot()
    {
        oct_node* node = this;
        while (node->mParent)
            node = node->mParent;
        return node;
    }

    // min < p <= max on x, y and z.
    bool isInside(const KZVector4a& p) const
    {
        return mMin.lessThan(p).allOf3() && p.lessOrEqual(mMax).allOf3();
    }
    // The element's position is inside and its radius no more than the cell.
    bool contains(const KZVector4a& p, F32 radius) const
    {
        return radius <= 2.f * size() && isInside(p);
    }
    // Whether an element of this radius belongs in this cell by size.
    bool holds(F32 radius) const
    {
        if (!mParent)
            return false;
        return (radius <= gOctreeMinSize && size() <= gOctreeMinSize) || (size() < radius && radius <= 2.f * size());
    }

    // Places the element; true when it was stored in this node's own list.
    bool insert(T* data) override
    {
        if (!data || data->getBinIndex() != -1)
        {
            KZ_WARNS("OctreeErrors") << "!!! INVALID ELEMENT ADDED TO OCTREE BRANCH !!!" << KZ_ENDL;
            return false;
        }
        const KZVector4a& p = data->getPositionGroup();
        const F32 radius = data->getBinRadius();
        if (!isInside(p))
        {
            if (mParent)
            {
                KZ_WARNS("OctreeErrors") << "Octree insertion failed, starting over from root!" << KZ_ENDL;
                getRoot()->insert(data);
            }
            else
            {
                KZ_WARNS("OctreeErrors") << "Octree insertion failed! Root expansion failed." << KZ_ENDL;
            }
            return false;
        }

        if ((getElementCount() < gOctreeMaxCapacity || size() <= gOctreeMinSize) && holds(radius))
            return store(data);
        if (radius > size() && mParent && mParent->getElementCount() >= gOctreeMaxCapacity)
            return store(data);

        for (U32 i = 0; i < mChildCount; ++i)
        {
            if (mChild[i]->isInside(p))
            {
                mChild[i]->insert(data);
                return false;
            }
        }

        // A child towards the position.
        const KZVector4a half = mSize * 0.5f;
        if (half.lessThan(KZVector4a(gOctreeMinSize)).allOf3())
            return store(data);
        oct_node* child = new oct_node(mCenter + towards(mCenter, p) * half, half, this);
        addChild(child);
        child->insert(data);
        return false;
    }

    // Removes the element from the tree; true when found by its bin index or by address.
    bool remove(T* data) override
    {
        const S32 index = data->getBinIndex();
        if (index >= 0 && static_cast<size_t>(index) < mData.size() && raw(mData[index]) == data)
        {
            removeAt(static_cast<size_t>(index));
            return true;
        }

        const KZVector4a& p = data->getPositionGroup();
        const F32 radius = data->getBinRadius();
        if (contains(p, radius))
        {
            oct_node* node = findNodeFor(p, radius);
            if (node != this)
                return node->remove(data);
        }

        KZ_WARNS() << "!!! OCTREE REMOVING ELEMENT BY ADDRESS, SEVERE PERFORMANCE PENALTY |||" << KZ_ENDL;
        getRoot()->removeByAddress(data);
        return true;
    }

    // Searches this subtree by address; true when found (and removed).
    bool removeByAddress(T* data)
    {
        for (size_t i = 0; i < mData.size(); ++i)
        {
            if (raw(mData[i]) == data)
            {
                // The warning comes first: removing may delete this node.
                KZ_WARNS() << "FOUND!" << KZ_ENDL;
                removeAt(i);
                return true;
            }
        }
        for (U32 i = 0; i < mChildCount; ++i)
        {
            if (mChild[i]->removeByAddress(data))
                return true;
        }
        return false;
    }

    // The smallest node from which an element at p with this radius is reachable.
    oct_node* findNodeFor(const KZVector4a& p, F32 radius)
    {
        oct_node* node = this;
        while (!node->contains(p, radius))
        {
            const F32 nodeSize = node->size();
            if (!node->mParent || (nodeSize <= gOctreeMinSize && radius <= gOctreeMinSize) ||
                (nodeSize < radius && radius <= 2.f * nodeSize))
                return node;
            node = node->mParent;
        }
        while (true)
        {
            const U8 slot = node->mChildMap[octantOf(node->mCenter, p)];
            if (slot == NO_CHILD || radius > node->size())
                return node;
            node = node->mChild[slot];
        }
    }
    oct_node* findNodeFor(T* data) { return findNodeFor(data->getPositionGroup(), data->getBinRadius()); }

    void deleteChild(oct_node* child)
    {
        for (U32 i = 0; i < mChildCount; ++i)
        {
            if (mChild[i] == child)
            {
                removeChild(i, true);
                return;
            }
        }
        KZ_WARNS("OctreeErrors") << "Octree failed to delete requested child." << KZ_ENDL;
    }

    // Detaches child number index, destroying it when asked. A node left with
    // neither children nor elements is deleted by its parent in turn, so this
    // node may be gone on return.
    void removeChild(U32 index, bool destroyChild = false)
    {
        oct_node* child = mChild[index];
        for (U32 i = 0; i < this->getListenerCount(); ++i)
            getOctListener(i)->handleChildRemoval(this, child);
        if (destroyChild)
        {
            child->destroy();
            delete child;
        }
        mChild[index] = mChild[mChildCount - 1];
        mChild[mChildCount - 1] = nullptr;
        --mChildCount;
        rebuildChildMap();
        pruneIfEmpty();
    }

    // Destroys every child subtree.
    void destroy()
    {
        for (U32 i = 0; i < mChildCount; ++i)
        {
            delete mChild[i];
            mChild[i] = nullptr;
        }
        clearChildren();
    }

protected:
    friend class KZOctreeRoot<T, T_PTR>;

    static T* raw(T* data) { return data; }
    static T* raw(const KZPointer<T>& data) { return data.get(); }

    // Bit k set when center is less than p on axis k.
    static U8 octantOf(const KZVector4a& center, const KZVector4a& p)
    {
        return static_cast<U8>(center.lessThan(p).signMask() & 7);
    }
    // -1 on each axis where center >= p, +1 where center < p.
    static KZVector4a towards(const KZVector4a& center, const KZVector4a& p)
    {
        return KZVector4a(center[VX] < p[VX] ? 1.f : -1.f, center[VY] < p[VY] ? 1.f : -1.f,
                          center[VZ] < p[VZ] ? 1.f : -1.f);
    }

    F32 size() const { return mSize[VX]; }

    void updateMinMax()
    {
        mMax = mCenter + mSize;
        mMin = mCenter - mSize;
    }

    void clearChildren()
    {
        mChildCount = 0;
        for (U32 i = 0; i < 8; ++i)
        {
            mChild[i] = nullptr;
            mChildMap[i] = NO_CHILD;
        }
    }

    void rebuildChildMap()
    {
        for (U8& slot : mChildMap)
            slot = NO_CHILD;
        for (U32 i = 0; i < mChildCount; ++i)
            mChildMap[mChild[i]->mOctant] = static_cast<U8>(i);
    }

    // Records a new child and tells this node's listeners.
    void addChild(oct_node* child, bool silent = false)
    {
        mChildMap[child->mOctant] = static_cast<U8>(mChildCount);
        mChild[mChildCount++] = child;
        if (silent)
            return;
        for (U32 i = 0; i < this->getListenerCount(); ++i)
            getOctListener(i)->handleChildAddition(this, child);
    }

    bool store(T* data)
    {
        mData.push_back(T_PTR(data));
        data->setBinIndex(static_cast<S32>(mData.size() - 1));
        for (U32 i = 0; i < this->getListenerCount(); ++i)
            this->mListeners[i]->handleInsertion(this, data);
        return true;
    }

    // Takes element number index out of this node's list. This node may be
    // deleted on return.
    void removeAt(size_t index)
    {
        // Keeps the handle (and with it the element) alive until the listeners are told.
        T_PTR held = mData[index];
        T* data = raw(held);
        data->setBinIndex(-1);
        if (index + 1 != mData.size())
        {
            mData[index] = mData.back();
            raw(mData[index])->setBinIndex(static_cast<S32>(index));
        }
        mData.pop_back();
        this->notifyRemoval(data);
        pruneIfEmpty();
    }

    void pruneIfEmpty()
    {
        if (mChildCount == 0 && mData.empty() && mParent)
            mParent->deleteChild(this);
    }

    KZVector4a mCenter;
    KZVector4a mSize;
    KZVector4a mMax;
    KZVector4a mMin;
    oct_node* mParent = nullptr;
    U8 mOctant = NO_CHILD;
    oct_node* mChild[8];
    U8 mChildMap[8];
    U32 mChildCount = 0;
    element_list mData;
};

template <class T, typename T_PTR>
class KZOctreeRoot : public KZOctreeNode<T, T_PTR>
{
public:
    using BaseType = KZOctreeNode<T, T_PTR>;
    using oct_node = KZOctreeNode<T, T_PTR>;

    KZOctreeRoot(const KZVector4a& center, const KZVector4a& size) : BaseType(center, size, nullptr) {}

    bool isLeaf() const override { return false; }

    // Collapses a root whose only child is an empty branch, one level per
    // call: false when it changed the tree, true when there was nothing to do.
    bool balance() override
    {
        if (this->mChildCount != 1)
            return true;
        oct_node* child = this->mChild[0];
        if (child->isLeaf() || !child->isEmpty())
            return true;

        this->mCenter = child->mCenter;
        this->mSize = child->mSize;
        this->updateMinMax();
        this->clearChildren();
        for (U32 i = 0; i < child->mChildCount; ++i)
        {
            oct_node* grandchild = child->mChild[i];
            grandchild->mParent = this;
            this->addChild(grandchild, true);
        }
        child->clearChildren();
        delete child;
        return false;
    }

    bool insert(T* data) override
    {
        if (!data)
        {
            KZ_WARNS("OctreeErrors") << "!!! INVALID ELEMENT ADDED TO OCTREE ROOT !!!" << KZ_ENDL;
            return false;
        }
        const KZVector4a& p = data->getPositionGroup();
        const F32 radius = data->getBinRadius();
        // A NaN would pass every limit below and the root would grow forever.
        if (!kz_is_finite(radius) || !kz_is_finite(p[VX]) || !kz_is_finite(p[VY]) || !kz_is_finite(p[VZ]))
        {
            KZ_WARNS("OctreeErrors") << "!!! NON-FINITE ELEMENT REFUSED BY OCTREE ROOT !!!" << KZ_ENDL;
            return false;
        }
        if (radius > OCTREE_MAX_ELEMENT_RADIUS)
        {
            KZ_WARNS("OctreeErrors") << "!!! ELEMENT EXCEEDS MAXIMUM SIZE IN OCTREE ROOT !!!" << KZ_ENDL;
            return false;
        }
        for (int axis = 0; axis < 3; ++axis)
        {
            if (std::fabs(p[axis] - this->mCenter[axis]) >= OCTREE_MAX_DISTANCE)
                return false;
        }

        if (this->size() > radius && this->isInside(p))
        {
            oct_node* node = this->findNodeFor(p, radius);
            if (node == this)
                return BaseType::insert(data);
            if (node->isInside(p))
                node->insert(data);
            else
                KZ_WARNS("OctreeErrors") << "Failed to insert data at child node" << KZ_ENDL;
            return false;
        }

        if (this->mChildCount == 0)
        {
            while (!(this->size() > radius && this->isInside(p)))
            {
                this->mCenter += this->towards(this->mCenter, p) * this->mSize;
                this->mSize *= 2.f;
                this->updateMinMax();
            }
            return BaseType::insert(data);
        }

        while (!(this->size() > radius && this->isInside(p)))
        {
            const KZVector4a oldCenter = this->mCenter;
            const KZVector4a oldSize = this->mSize;
            this->mCenter += this->towards(oldCenter, p) * oldSize;
            this->mSize *= 2.f;
            this->updateMinMax();

            oct_node* level = new oct_node(oldCenter, oldSize, this);
            for (U32 i = 0; i < this->mChildCount; ++i)
            {
                oct_node* child = this->mChild[i];
                child->mParent = level;
                level->addChild(child, true);
            }
            this->clearChildren();
            this->addChild(level);
        }
        return insert(data);
    }
};
