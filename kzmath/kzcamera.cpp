#include "kzcamera.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Entry m: +1 on each axis whose bit is set in the plane mask m, else -1.
    const KZVector4a kSignTable[8] = {
        {-1.f, -1.f, -1.f, 0.f}, {1.f, -1.f, -1.f, 0.f}, {-1.f, 1.f, -1.f, 0.f}, {1.f, 1.f, -1.f, 0.f},
        {-1.f, -1.f, 1.f, 0.f},  {1.f, -1.f, 1.f, 0.f},  {-1.f, 1.f, 1.f, 0.f},  {1.f, 1.f, 1.f, 0.f},
    };

    // Corners P, Q, R of each frustum slot; the normal (Q - P) x (R - P) points out.
    constexpr int kPlaneCorners[6][3] = {
        {4, 0, 7}, // left
        {1, 5, 6}, // right
        {0, 1, 2}, // near
        {1, 0, 4}, // bottom
        {3, 2, 6}, // top
        {5, 4, 6}, // far
    };

    constexpr F32 kBoundingSphereFactor = 1.05f;
    constexpr F32 kChangeTolerance = 1e-5f;

    U8 planeMask(const KZPlane& plane)
    {
        U8 mask = 0;
        for (int axis = 0; axis < 3; ++axis)
        {
            if (plane[axis] >= 0.f)
                mask |= static_cast<U8>(1 << axis);
        }
        return mask;
    }

    KZPlane planeThrough(const KZVector3& p, const KZVector3& q, const KZVector3& r)
    {
        KZVector3 normal = cross(q - p, r - p);
        normal.normVec();
        return KZPlane(p, normal);
    }
}

KZCamera::KZCamera()
{
    std::fill(std::begin(mPlaneMask), std::end(mPlaneMask), PLANE_MASK_NONE);
    calculateBoundingSphere();
}

KZCamera::~KZCamera() = default;

void KZCamera::setView(F32 viewAngle)
{
    mView = std::clamp(viewAngle, MIN_VIEW, MAX_VIEW);
    calculateBoundingSphere();
}

void KZCamera::setAspect(F32 aspect)
{
    mAspect = std::clamp(aspect, MIN_ASPECT, MAX_ASPECT);
    calculateBoundingSphere();
}

void KZCamera::setNear(F32 nearDistance)
{
    mNearPlane = std::clamp(nearDistance, MIN_NEAR, MAX_NEAR);
    calculateBoundingSphere();
}

void KZCamera::setFar(F32 farDistance)
{
    mFarPlane = std::clamp(farDistance, MIN_FAR, MAX_FAR);
    calculateBoundingSphere();
}

F32 KZCamera::getMinView() const
{
    return mAspect > 1.f ? MIN_VIEW : MIN_VIEW / mAspect;
}

F32 KZCamera::getMaxView() const
{
    return mAspect > 1.f ? MAX_VIEW / mAspect : MAX_VIEW;
}

void KZCamera::setUserClipPlane(const KZPlane& plane)
{
    mPlaneCount = AGENT_PLANE_USER_CLIP_COUNT;
    mAgentPlanes[AGENT_PLANE_USER_CLIP] = plane;
    mPlaneMask[AGENT_PLANE_USER_CLIP] = planeMask(plane);
}

void KZCamera::disableUserClipPlane()
{
    mPlaneCount = AGENT_PLANE_NO_USER_CLIP_COUNT;
}

void KZCamera::calcAgentFrustumPlanes(const KZVector3* corners)
{
    std::copy(corners, corners + 8, mAgentFrustum);
    mFrustumCornerDist = (mAgentFrustum[5] - getOrigin()).length();

    for (U32 slot = 0; slot < AGENT_PLANE_NO_USER_CLIP_COUNT; ++slot)
    {
        const int* index = kPlaneCorners[slot];
        mAgentPlanes[slot] = planeThrough(corners[index[0]], corners[index[1]], corners[index[2]]);
    }
    for (U32 slot = 0; slot < mPlaneCount; ++slot)
        mPlaneMask[slot] = planeMask(mAgentPlanes[slot]);
}

void KZCamera::calcRegionFrustumPlanes(const KZVector3& shift, F32 farClip)
{
    for (U32 slot = 0; slot < AGENT_PLANE_USER_CLIP_COUNT; ++slot)
    {
        if (mPlaneMask[slot] == PLANE_MASK_NONE)
            continue;
        const KZPlane& agent = mAgentPlanes[slot];
        const KZVector3 normal = agent.getNormal();
        F32 offset = agent.getOffset() + dot(normal, shift);
        if (slot == AGENT_PLANE_FAR)
        {
            const F32 side = agent.dist(getOrigin()) < 0.f ? -1.f : 1.f;
            offset = side * farClip - dot(normal, getOrigin()) + dot(normal, shift);
        }
        mRegionPlanes[slot] = KZPlane(normal.mV[VX], normal.mV[VY], normal.mV[VZ], offset);
    }
}

void KZCamera::calculateFrustumPlanesFromWindow(F32, F32, F32, F32)
{
    calculateBoundingSphere();
}

bool KZCamera::isChanged()
{
    if (mPlaneCount == 0)
        return false;
    bool changed = false;
    for (U32 slot = 0; slot < mPlaneCount; ++slot)
    {
        if (mPlaneMask[slot] != PLANE_MASK_NONE && !changed)
        {
            for (int lane = 0; lane < 4 && !changed; ++lane)
            {
                // A NaN difference fails the comparison and counts as a change.
                changed = !(std::fabs(mAgentPlanes[slot][lane] - mLastAgentPlanes[slot][lane]) < kChangeTolerance);
            }
        }
        mLastAgentPlanes[slot] = mAgentPlanes[slot];
    }
    return changed;
}

S32 KZCamera::AABBInFrustum(const KZVector4a& center, const KZVector4a& radius, const KZPlane* planes) const
{
    return boxInPlanes(center, radius, planes ? planes : mAgentPlanes, false);
}

S32 KZCamera::AABBInFrustumNoFarClip(const KZVector4a& center, const KZVector4a& radius, const KZPlane* planes) const
{
    return boxInPlanes(center, radius, planes ? planes : mAgentPlanes, true);
}

S32 KZCamera::AABBInRegionFrustumNoFarClip(const KZVector4a& center, const KZVector4a& radius) const
{
    return boxInPlanes(center, radius, mRegionPlanes, true);
}

S32 KZCamera::sphereInFrustum(const KZVector3& center, F32 radius) const
{
    bool cut = false;
    for (U32 slot = 0; slot < AGENT_PLANE_NO_USER_CLIP_COUNT; ++slot)
    {
        if (mPlaneMask[slot] == PLANE_MASK_NONE)
            continue;
        const F32 distance = mAgentPlanes[slot].dist(center);
        if (distance > radius)
            return OUTSIDE;
        if (distance > -radius)
            cut = true;
    }
    return cut ? PARTLY_INSIDE : INSIDE;
}

void KZCamera::calculateBoundingSphere()
{
    const F32 halfFar = mFarPlane * 0.5f;
    mFrustumCenter = transformToAbsolute(KZVector3(halfFar, 0.f, 0.f));
    mFrustumRadiusSquared = kBoundingSphereFactor * halfFar * halfFar;
}

S32 KZCamera::boxInPlanes(const KZVector4a& center, const KZVector4a& radius, const KZPlane* planes,
                          bool skipFar) const
{
    if (mPlaneCount == 0)
        return INSIDE;
    bool cut = false;
    const U32 count = std::min<U32>(mPlaneCount, AGENT_PLANE_USER_CLIP_COUNT);
    for (U32 slot = 0; slot < count; ++slot)
    {
        if (skipFar && slot == AGENT_PLANE_FAR)
            continue;
        const U8 mask = mPlaneMask[slot];
        if (mask > 7)
            continue;
        const KZVector4a& sign = kSignTable[mask];
        const KZPlane& plane = planes[slot];
        const F32 minusOffset = -plane[VW];
        // Corners nearest to and farthest from the outside of this plane.
        const KZVector4a nearest = center - sign * radius;
        if (plane.dot3(nearest)[0] > minusOffset)
            return OUTSIDE;
        if (!cut)
        {
            const KZVector4a farthest = center + sign * radius;
            cut = plane.dot3(farthest)[0] > minusOffset;
        }
    }
    return cut ? PARTLY_INSIDE : INSIDE;
}
