// Picking on volume faces: the exact one-sided ray-triangle test, the
// segment-box test that prunes, the per-face octree of triangles and the
// travellers that walk it (nearest hit, rebounding, validation).
//
// A face's octree holds pointers into the face's position array: any change
// to its vertices or indices invalidates it. Octrees are built and walked on
// one thread at a time (the main thread); nothing here locks.
#pragma once

#include "kzoctree.h"
#include "kzvector2.h"

class KZVolumeFace;

// One triangle of a face, placed in the face's octree. The face owns all of
// its triangles as one array; the octree only points at them.
class KZVolumeTriangle : public KZRefCount
{
public:
    KZVolumeTriangle() = default;
    ~KZVolumeTriangle() override = default;

    // Centre of the triangle's axis-aligned box.
    virtual const KZVector4a& getPositionGroup() const { return mPositionGroup; }
    virtual F32 getBinRadius() const { return mRadius; }
    S32 getBinIndex() const { return mBinIndex; }
    void setBinIndex(S32 index) { mBinIndex = index; }

    KZVector4a mPositionGroup;
    const KZVector4a* mV[3] = {nullptr, nullptr, nullptr};
    U32 mIndex[3] = {0, 0, 0};
    F32 mRadius = 0.f;
    S32 mBinIndex = -1;
};

using KZVolumeOctreeNode = KZOctreeNode<KZVolumeTriangle, KZVolumeTriangle*>;

// Listener 0 of every node: the box of the node's content (its triangles and
// children), not of its cell. Follows the tree as children are added.
class KZVolumeOctreeListener : public KZOctreeListener<KZVolumeTriangle, KZVolumeTriangle*>
{
public:
    // Attaches itself to node.
    explicit KZVolumeOctreeListener(KZVolumeOctreeNode* node);

    void handleChildAddition(const KZVolumeOctreeNode* parent, KZVolumeOctreeNode* child) override;

    KZVector4a mBounds[2];  // centre, half-size
    KZVector4a mExtents[2]; // minimum, maximum

protected:
    ~KZVolumeOctreeListener() override = default;
};

class KZVolumeOctree : public KZOctreeRoot<KZVolumeTriangle, KZVolumeTriangle*>, public KZRefCount
{
public:
    KZVolumeOctree(const KZVector4a& center, const KZVector4a& size);
    KZVolumeOctree();

    // When set, every face octree is validated once built (a debugging aid,
    // off by default). The GL layer sets it together with its GL debug
    // switch: this library sits below it and cannot read that switch.
    static bool sValidateOnBuild;

protected:
    ~KZVolumeOctree() override = default;
};

// Content bounds of a node: listener 0 of a volume octree node.
const KZVolumeOctreeListener* kzVolumeOctreeBounds(const KZVolumeOctreeNode* node);

// One-sided: only a triangle counter-clockwise as seen from the origin can be
// hit. a weights v1, b weights v2, t is along dir and not limited.
bool KZTriangleRayIntersect(const KZVector4a& v0, const KZVector4a& v1, const KZVector4a& v2, const KZVector4a& orig,
                            const KZVector4a& dir, F32& a, F32& b, F32& t);

// Separating-axis test; touching counts.
bool KZLineSegmentBoxIntersect(const KZVector4a& start, const KZVector4a& end, const KZVector4a& center,
                               const KZVector4a& size);

// Finds the nearest hit (0 <= t <= 1, below *closestT) of the segment start to
// start + dir among a face's triangles and fills the outputs that are given.
class KZOctreeTriangleRayIntersect : public KZOctreeTraveler<KZVolumeTriangle, KZVolumeTriangle*>
{
public:
    KZOctreeTriangleRayIntersect(const KZVector4a& start, const KZVector4a& dir, const KZVolumeFace* face,
                                 F32* closestT, KZVector4a* intersection = nullptr, KZVector2* texCoord = nullptr,
                                 KZVector4a* normal = nullptr, KZVector4a* tangent = nullptr);

    void traverse(const KZVolumeOctreeNode* node) override;
    void visit(const KZVolumeOctreeNode* node) override;

    // Applies one triangle; true when it became the nearest hit.
    bool testTriangle(const KZVolumeTriangle& triangle);

    KZVector4a mStart;
    KZVector4a mDir;
    KZVector4a mEnd;
    KZVector4a* mIntersection;
    KZVector2* mTexCoord;
    KZVector4a* mNormal;
    KZVector4a* mTangent;
    F32* mClosestT;
    const KZVolumeFace* mFace;
    bool mHitFace = false;
    const KZVolumeTriangle* mHitTriangle = nullptr;
};

// Every child before its parent: recomputes each node's content bounds.
class KZVolumeOctreeRebound : public KZOctreeTravelerDepthFirst<KZVolumeTriangle, KZVolumeTriangle*>
{
public:
    void visit(const KZVolumeOctreeNode* node) override;
};

// Checks every node's bounds against its extents, children and triangles;
// reports problems as warnings (faces come from outside) and counts them.
class KZVolumeOctreeValidate : public KZOctreeTraveler<KZVolumeTriangle, KZVolumeTriangle*>
{
public:
    KZ_LOG_CLASS(KZVolumeOctreeValidate);

    void visit(const KZVolumeOctreeNode* node) override;

    U32 mProblems = 0;
};
