#include "kzvolumeoctree.h"

#include "kzvolumeface.h"

#include <bit>
#include <cstdint>

bool KZVolumeOctree::sValidateOnBuild = false;

namespace
{
    KZVector4a absolute(const KZVector4a& v)
    {
        return max4(v, KZVector4a(0.f) - v);
    }

    // Smallest determinant taken as a hit: 1e-5 in single precision.
    const F32 kMinDeterminant = std::bit_cast<F32>(std::uint32_t(0x3727c5ac));
    const F32 kValidateTolerance = 0.001f;
}

KZVolumeOctreeListener::KZVolumeOctreeListener(KZVolumeOctreeNode* node)
{
    mBounds[0].clear();
    mBounds[1].clear();
    mExtents[0].clear();
    mExtents[1].clear();
    node->addListener(this);
}

void KZVolumeOctreeListener::handleChildAddition(const KZVolumeOctreeNode* /*parent*/, KZVolumeOctreeNode* child)
{
    new KZVolumeOctreeListener(child);
}

KZVolumeOctree::KZVolumeOctree(const KZVector4a& center, const KZVector4a& size)
    : KZOctreeRoot<KZVolumeTriangle, KZVolumeTriangle*>(center, size)
{
    new KZVolumeOctreeListener(this);
}

KZVolumeOctree::KZVolumeOctree() : KZVolumeOctree(KZVector4a(0.f, 0.f, 0.f), KZVector4a(1.f, 1.f, 1.f))
{
}

const KZVolumeOctreeListener* kzVolumeOctreeBounds(const KZVolumeOctreeNode* node)
{
    return static_cast<const KZVolumeOctreeListener*>(node->getListener(0));
}

bool KZTriangleRayIntersect(const KZVector4a& v0, const KZVector4a& v1, const KZVector4a& v2, const KZVector4a& orig,
                            const KZVector4a& dir, F32& a, F32& b, F32& t)
{
    const KZVector4a edge1 = v1 - v0;
    const KZVector4a edge2 = v2 - v0;
    const KZVector4a pvec = dir.cross3(edge2);
    const F32 det = edge1.dot3(pvec)[0];
    if (!(det >= kMinDeterminant))
        return false;

    const KZVector4a tvec = orig - v0;
    const F32 u = tvec.dot3(pvec)[0];
    if (!(u >= 0.f && u <= det))
        return false;

    const KZVector4a qvec = tvec.cross3(edge1);
    const F32 v = dir.dot3(qvec)[0];
    if (!(v >= 0.f && u + v <= det))
        return false;

    t = edge2.dot3(qvec)[0] / det;
    a = u / det;
    b = v / det;
    return true;
}

bool KZLineSegmentBoxIntersect(const KZVector4a& start, const KZVector4a& end, const KZVector4a& center,
                               const KZVector4a& size)
{
    const KZVector4a halfDir = (end - start) * 0.5f;
    const KZVector4a mid = (end + start) * 0.5f - center;
    const KZVector4a absDir = absolute(halfDir);
    const KZVector4a absMid = absolute(mid);
    // Each test is written so that a NaN (a non-finite segment or box) fails
    // it: such a segment touches nothing.
    if (!absMid.lessOrEqual(size + absDir).allOf3())
        return false;

    const KZVector4a c = absolute(halfDir.cross3(mid));
    const F32 ex = size[VX], ey = size[VY], ez = size[VZ];
    const F32 dx = absDir[VX], dy = absDir[VY], dz = absDir[VZ];
    return c[VX] <= ey * dz + ez * dy && c[VY] <= ex * dz + ez * dx && c[VZ] <= ex * dy + ey * dx;
}

KZOctreeTriangleRayIntersect::KZOctreeTriangleRayIntersect(const KZVector4a& start, const KZVector4a& dir,
                                                           const KZVolumeFace* face, F32* closestT,
                                                           KZVector4a* intersection, KZVector2* texCoord,
                                                           KZVector4a* normal, KZVector4a* tangent)
    : mStart(start), mDir(dir), mEnd(start + dir), mIntersection(intersection), mTexCoord(texCoord),
      mNormal(normal), mTangent(tangent), mClosestT(closestT), mFace(face)
{
}

void KZOctreeTriangleRayIntersect::traverse(const KZVolumeOctreeNode* node)
{
    const KZVolumeOctreeListener* bounds = kzVolumeOctreeBounds(node);
    if (!bounds || !KZLineSegmentBoxIntersect(mStart, mEnd, bounds->mBounds[0], bounds->mBounds[1]))
        return;
    visit(node);
    for (U32 i = 0; i < node->getChildCount(); ++i)
        traverse(node->getChild(i));
}

void KZOctreeTriangleRayIntersect::visit(const KZVolumeOctreeNode* node)
{
    for (const KZVolumeTriangle* triangle : node->getData())
        testTriangle(*triangle);
}

bool KZOctreeTriangleRayIntersect::testTriangle(const KZVolumeTriangle& triangle)
{
    F32 a = 0.f, b = 0.f, t = 0.f;
    if (!KZTriangleRayIntersect(*triangle.mV[0], *triangle.mV[1], *triangle.mV[2], mStart, mDir, a, b, t))
        return false;
    if (!(t >= 0.f && t <= 1.f && t < *mClosestT))
        return false;

    *mClosestT = t;
    mHitFace = true;
    mHitTriangle = &triangle;
    const U32 i0 = triangle.mIndex[0], i1 = triangle.mIndex[1], i2 = triangle.mIndex[2];
    const F32 c = 1.f - a - b;
    if (mIntersection)
        *mIntersection = mStart + mDir * t;
    if (mTexCoord && mFace->mTexCoords)
    {
        const KZVector2* uv = mFace->mTexCoords;
        *mTexCoord = uv[i2] * b + uv[i1] * a + uv[i0] * c;
    }
    if (mNormal && mFace->mNormals)
    {
        const KZVector4a* n = mFace->mNormals;
        *mNormal = n[i2] * b + n[i1] * a + n[i0] * c;
    }
    if (mTangent && mFace->mTangents)
    {
        const KZVector4a* tan = mFace->mTangents;
        *mTangent = tan[i2] * b + tan[i1] * a + tan[i0] * c;
    }
    return true;
}

void KZVolumeOctreeRebound::visit(const KZVolumeOctreeNode* node)
{
    auto* bounds = const_cast<KZVolumeOctreeListener*>(kzVolumeOctreeBounds(node));
    if (!bounds)
        return;
    if (node->isEmpty() && node->getChildCount() == 0)
        return;

    KZVector4a minimum, maximum;
    if (!node->isEmpty())
    {
        const KZVolumeTriangle* first = node->getData()[0];
        minimum = *first->mV[0];
        maximum = minimum;
        for (const KZVolumeTriangle* triangle : node->getData())
        {
            for (const KZVector4a* vertex : triangle->mV)
            {
                minimum = min4(minimum, *vertex);
                maximum = max4(maximum, *vertex);
            }
        }
    }
    else
    {
        const KZVolumeOctreeListener* child = kzVolumeOctreeBounds(node->getChild(0));
        minimum = child->mExtents[0];
        maximum = child->mExtents[1];
    }
    for (U32 i = 0; i < node->getChildCount(); ++i)
    {
        const KZVolumeOctreeListener* child = kzVolumeOctreeBounds(node->getChild(i));
        minimum = min4(minimum, child->mExtents[0]);
        maximum = max4(maximum, child->mExtents[1]);
    }
    bounds->mExtents[0] = minimum;
    bounds->mExtents[1] = maximum;
    bounds->mBounds[0] = (minimum + maximum) * 0.5f;
    bounds->mBounds[1] = (maximum - minimum) * 0.5f;
}

void KZVolumeOctreeValidate::visit(const KZVolumeOctreeNode* node)
{
    const KZVolumeOctreeListener* bounds = kzVolumeOctreeBounds(node);
    if (!bounds)
        return;
    const KZVector4a& center = bounds->mBounds[0];
    const KZVector4a& size = bounds->mBounds[1];
    const KZVector4a tolerance(kValidateTolerance);
    if (!absolute(center - size - bounds->mExtents[0]).lessThan(tolerance).allOf3() ||
        !absolute(center + size - bounds->mExtents[1]).lessThan(tolerance).allOf3())
    {
        ++mProblems;
        KZ_WARNS("kzmath/kzvolumeoctree") << "Bad bounding box data found." << KZ_ENDL;
    }

    const KZVector4a low = center - size - tolerance;
    const KZVector4a high = center + size + tolerance;
    auto outside = [&](const KZVector4a& p) { return p.lessThan(low).anyOf3() || p.greaterThan(high).anyOf3(); };
    for (U32 i = 0; i < node->getChildCount(); ++i)
    {
        const KZVolumeOctreeListener* child = kzVolumeOctreeBounds(node->getChild(i));
        if (child && (outside(child->mExtents[0]) || outside(child->mExtents[1])))
        {
            ++mProblems;
            KZ_WARNS("kzmath/kzvolumeoctree") << "Child protrudes from bounding box." << KZ_ENDL;
        }
    }
    for (const KZVolumeTriangle* triangle : node->getData())
    {
        for (const KZVector4a* vertex : triangle->mV)
        {
            // A non-finite vertex compares false everywhere: count it too.
            if (outside(*vertex) || !(vertex->lessOrEqual(high).allOf3() && vertex->greaterOrEqual(low).allOf3()))
            {
                ++mProblems;
                KZ_WARNS("kzmath/kzvolumeoctree") << "Triangle protrudes from node." << KZ_ENDL;
            }
        }
    }
}
