// The view frustum of a camera: a coordinate frame looking along its x axis
// (y left, z up) with a vertical view angle, an aspect ratio, near and far
// distances and the viewport height, plus up to seven clipping planes in
// agent coordinates, the same planes shifted into one region's coordinates,
// and the eight corner points of the frustum.
//
// The culling tests run for every octree node and drawable each frame: each
// plane keeps a mask of its normal's signs so that the nearest and farthest
// box corners are found from a table instead of testing eight corners.
// Main thread only.
#pragma once

#include "kzcoordframe.h"
#include "kzplane.h"

class KZCamera : public KZCoordFrame
{
public:
    // Plane slots.
    enum : U32
    {
        AGENT_PLANE_LEFT = 0,
        AGENT_PLANE_RIGHT = 1,
        AGENT_PLANE_NEAR = 2,
        AGENT_PLANE_BOTTOM = 3,
        AGENT_PLANE_TOP = 4,
        AGENT_PLANE_FAR = 5,
        AGENT_PLANE_USER_CLIP = 6,
        AGENT_PLANE_USER_CLIP_COUNT = 7, // every slot
        AGENT_PLANE_NO_USER_CLIP_COUNT = 6
    };
    // A slot with this mask is not in use.
    static constexpr U8 PLANE_MASK_NONE = 0xff;

    // Results of the box and sphere tests.
    enum : S32
    {
        OUTSIDE = 0,
        PARTLY_INSIDE = 1,
        INSIDE = 2
    };

    // Ranges the setters clamp into.
    static constexpr F32 MIN_VIEW = 0.08726646f; // 5 degrees
    static constexpr F32 MAX_VIEW = 3.0543261f;  // 175 degrees
    static constexpr F32 MIN_ASPECT = 0.02f;
    static constexpr F32 MAX_ASPECT = 50.f;
    static constexpr F32 MIN_NEAR = 0.1f;
    static constexpr F32 MAX_NEAR = 1023.9f;
    static constexpr F32 MIN_FAR = 0.2f;
    static constexpr F32 MAX_FAR = 100000.f;

    static constexpr F32 DEFAULT_FIELD_OF_VIEW = 1.0471976f; // pi / 3
    static constexpr F32 DEFAULT_ASPECT_RATIO = 4.f / 3.f;
    static constexpr F32 DEFAULT_NEAR_PLANE = 0.25f;
    static constexpr F32 DEFAULT_FAR_PLANE = 64.f;

    KZCamera();
    virtual ~KZCamera();

    virtual void setView(F32 viewAngle);
    void setAspect(F32 aspect);
    void setNear(F32 nearDistance);
    void setFar(F32 farDistance);
    void setViewHeightInPixels(S32 height) { mViewHeightInPixels = height; }

    F32 getView() const { return mView; }
    F32 getAspect() const { return mAspect; }
    F32 getNear() const { return mNearPlane; }
    F32 getFar() const { return mFarPlane; }
    S32 getViewHeightInPixels() const { return mViewHeightInPixels; }
    U32 getPlaneCount() const { return mPlaneCount; }
    const KZPlane& getAgentPlane(U32 slot) const { return mAgentPlanes[slot]; }
    const KZPlane& getRegionPlane(U32 slot) const { return mRegionPlanes[slot]; }
    U8 getPlaneMask(U32 slot) const { return mPlaneMask[slot]; }
    const KZVector3* getAgentFrustum() const { return mAgentFrustum; }
    F32 getFrustumCornerDist() const { return mFrustumCornerDist; }
    const KZVector3& getFrustumCenter() const { return mFrustumCenter; }
    F32 getFrustumRadiusSquared() const { return mFrustumRadiusSquared; }

    // Bounds for the view angle callers pass to setView, given the aspect.
    F32 getMinView() const;
    F32 getMaxView() const;

    // The user clip plane takes part in the box tests until disabled.
    void setUserClipPlane(const KZPlane& plane);
    void disableUserClipPlane();
    KZPlane getUserClipPlane() const { return mAgentPlanes[AGENT_PLANE_USER_CLIP]; }

    // corners: eight agent points, near rectangle first (bottom left, bottom
    // right, top right, top left as seen from the camera), then the far
    // corner behind each.
    void calcAgentFrustumPlanes(const KZVector3* corners);
    // shift: the region's origin in agent coordinates. The region far plane
    // lies farClip from the camera along the far normal.
    void calcRegionFrustumPlanes(const KZVector3& shift, F32 farClip);
    // The rectangle (relative to the window centre) changes no stored value;
    // only the bounding sphere is brought up to date.
    void calculateFrustumPlanesFromWindow(F32 x1, F32 y1, F32 x2, F32 y2);

    // Whether the agent planes moved since the last call.
    bool isChanged();

    // Box given by centre and half-extents (fourth lanes ignored); planes
    // defaults to the agent planes. The masks are always this camera's.
    S32 AABBInFrustum(const KZVector4a& center, const KZVector4a& radius, const KZPlane* planes = nullptr) const;
    S32 AABBInFrustumNoFarClip(const KZVector4a& center, const KZVector4a& radius,
                               const KZPlane* planes = nullptr) const;
    S32 AABBInRegionFrustumNoFarClip(const KZVector4a& center, const KZVector4a& radius) const;
    // The six frustum planes only, never the user clip plane.
    S32 sphereInFrustum(const KZVector3& center, F32 radius) const;

private:
    void calculateBoundingSphere();
    S32 boxInPlanes(const KZVector4a& center, const KZVector4a& radius, const KZPlane* planes,
                    bool skipFar) const;

    KZPlane mAgentPlanes[AGENT_PLANE_USER_CLIP_COUNT];
    KZPlane mRegionPlanes[AGENT_PLANE_USER_CLIP_COUNT];
    KZPlane mLastAgentPlanes[AGENT_PLANE_USER_CLIP_COUNT];
    U8 mPlaneMask[AGENT_PLANE_USER_CLIP_COUNT];
    F32 mView = DEFAULT_FIELD_OF_VIEW;
    F32 mAspect = DEFAULT_ASPECT_RATIO;
    S32 mViewHeightInPixels = -1;
    F32 mNearPlane = DEFAULT_NEAR_PLANE;
    F32 mFarPlane = DEFAULT_FAR_PLANE;
    KZVector3 mFrustumCenter;
    F32 mFrustumRadiusSquared = 0.f;
    U32 mPlaneCount = AGENT_PLANE_NO_USER_CLIP_COUNT;
    KZVector3 mAgentFrustum[8];
    F32 mFrustumCornerDist = 0.f;
};
