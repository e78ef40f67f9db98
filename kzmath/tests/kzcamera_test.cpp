#include "kzcamera.h"

#include "kzmathexpect.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>

using kztest::expectNear;

namespace
{
    // A frustum from the origin along +x with 45-degree half angles: inside
    // means 1 < x < 10, |y| < x and |z| < x.
    void squareFrustum(KZVector3 corners[8])
    {
        const KZVector3 nearRect[4] = {{1.f, 1.f, -1.f}, {1.f, -1.f, -1.f}, {1.f, -1.f, 1.f}, {1.f, 1.f, 1.f}};
        for (int i = 0; i < 4; ++i)
        {
            corners[i] = nearRect[i];
            corners[i + 4] = nearRect[i] * 10.f;
        }
    }

    struct Box
    {
        KZVector4a center;
        KZVector4a radius;
    };

    KZCamera planesCamera()
    {
        KZCamera camera;
        KZVector3 corners[8];
        squareFrustum(corners);
        camera.calcAgentFrustumPlanes(corners);
        return camera;
    }
}

TEST(KZCameraTest, NewCameraHasTheDefaultsAndNoPlanes)
{
    KZCamera camera;
    EXPECT_EQ(std::bit_cast<U32>(camera.getView()), 0x3F860A92u);
    EXPECT_EQ(std::bit_cast<U32>(camera.getAspect()), 0x3FAAAAABu);
    EXPECT_EQ(camera.getNear(), 0.25f);
    EXPECT_EQ(camera.getFar(), 64.f);
    EXPECT_EQ(camera.getViewHeightInPixels(), -1);
    EXPECT_EQ(camera.getPlaneCount(), 6u);
    for (U32 slot = 0; slot < 7; ++slot)
        EXPECT_EQ(camera.getPlaneMask(slot), KZCamera::PLANE_MASK_NONE) << slot;
    EXPECT_EQ(camera.getFrustumCenter(), KZVector3(32.f, 0.f, 0.f));
    EXPECT_FLOAT_EQ(camera.getFrustumRadiusSquared(), 1.05f * 32.f * 32.f);

    const Box boxes[] = {{{0.f, 0.f, 0.f}, {1.f, 1.f, 1.f}}, {{-1e6f, 5.f, 3.f}, {0.1f, 0.1f, 0.1f}}};
    for (const Box& box : boxes)
    {
        EXPECT_EQ(camera.AABBInFrustum(box.center, box.radius), KZCamera::INSIDE);
        EXPECT_EQ(camera.sphereInFrustum(KZVector3(box.center), 1.f), KZCamera::INSIDE);
    }
    EXPECT_FALSE(camera.isChanged());
}

TEST(KZCameraTest, SettersClampIntoTheirRanges)
{
    struct Case
    {
        const char* name;
        std::function<void(KZCamera&)> set;
        std::function<F32(const KZCamera&)> get;
        F32 expected;
    };
    const auto view = [](F32 v) { return [v](KZCamera& c) { c.setView(v); }; };
    const auto aspect = [](F32 v) { return [v](KZCamera& c) { c.setAspect(v); }; };
    const auto nearDistance = [](F32 v) { return [v](KZCamera& c) { c.setNear(v); }; };
    const auto farDistance = [](F32 v) { return [v](KZCamera& c) { c.setFar(v); }; };
    const auto getView = [](const KZCamera& c) { return c.getView(); };
    const auto getAspect = [](const KZCamera& c) { return c.getAspect(); };
    const auto getNear = [](const KZCamera& c) { return c.getNear(); };
    const auto getFar = [](const KZCamera& c) { return c.getFar(); };
    const Case cases[] = {
        {"view below", view(0.f), getView, 0.08726646f},
        {"view above", view(4.f), getView, 3.0543261f},
        {"view on bound", view(3.0543261f), getView, 3.0543261f},
        {"view within", view(1.f), getView, 1.f},
        {"aspect above", aspect(100.f), getAspect, 50.f},
        {"aspect below", aspect(0.f), getAspect, 0.02f},
        {"near above", nearDistance(2000.f), getNear, 1023.9f},
        {"near below", nearDistance(0.f), getNear, 0.1f},
        {"far below", farDistance(0.1f), getFar, 0.2f},
        {"far above", farDistance(1e6f), getFar, 100000.f},
        {"near beyond far kept", [](KZCamera& c) { c.setFar(20.f); c.setNear(50.f); }, getNear, 50.f},
        {"far below near kept", [](KZCamera& c) { c.setFar(20.f); c.setNear(50.f); }, getFar, 20.f},
    };
    for (const Case& c : cases)
    {
        KZCamera camera;
        c.set(camera);
        EXPECT_EQ(c.get(camera), c.expected) << c.name;
    }

    KZCamera camera;
    camera.setOrigin(1.f, 2.f, 3.f);
    camera.setFar(10.f);
    EXPECT_EQ(camera.getFrustumCenter(), KZVector3(6.f, 2.f, 3.f));
    EXPECT_FLOAT_EQ(camera.getFrustumRadiusSquared(), 1.05f * 25.f);
}

TEST(KZCameraTest, ViewBoundsFollowTheAspect)
{
    struct Case
    {
        F32 aspect;
        F32 minView;
        F32 maxView;
    };
    const Case cases[] = {
        {0.5f, 0.17453292f, 3.0543261f},
        {2.f, 0.08726646f, 1.5271630f},
        {1.f, 0.08726646f, 3.0543261f},
    };
    for (const Case& c : cases)
    {
        KZCamera camera;
        camera.setAspect(c.aspect);
        EXPECT_FLOAT_EQ(camera.getMinView(), c.minView) << c.aspect;
        EXPECT_FLOAT_EQ(camera.getMaxView(), c.maxView) << c.aspect;
    }
}

TEST(KZCameraTest, PlanesPointOutOfTheFrustum)
{
    KZCamera camera;
    camera.setOrigin(0.f, 0.f, 0.f);
    KZVector3 corners[8];
    squareFrustum(corners);
    camera.calcAgentFrustumPlanes(corners);

    const F32 h = 0.70710677f;
    const KZPlane expected[6] = {
        {-h, h, 0.f, 0.f},   // left (+y)
        {-h, -h, 0.f, 0.f},  // right
        {-1.f, 0.f, 0.f, 1.f}, // near
        {-h, 0.f, -h, 0.f},  // bottom
        {-h, 0.f, h, 0.f},   // top
        {1.f, 0.f, 0.f, -10.f}, // far
    };
    const U8 masks[6] = {6, 4, 6, 2, 6, 7};
    for (U32 slot = 0; slot < 6; ++slot)
    {
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_NEAR(camera.getAgentPlane(slot)[lane], expected[slot][lane], 1e-6f) << slot << " " << lane;
        EXPECT_EQ(camera.getPlaneMask(slot), masks[slot]) << slot;
    }
    EXPECT_EQ(camera.getPlaneMask(6), KZCamera::PLANE_MASK_NONE);
    EXPECT_FLOAT_EQ(camera.getFrustumCornerDist(), corners[5].length());
    EXPECT_EQ(camera.getAgentFrustum()[6], corners[6]);
}

TEST(KZCameraTest, BoxesAndSpheresAreOutsidePartlyInsideOrInside)
{
    struct Case
    {
        const char* name;
        Box box;
        S32 withFar;
        S32 noFar;
        S32 sphere; // a sphere at the box centre with the box's x half-extent
    };
    const Case cases[] = {
        {"inside", {{5.f, 0.f, 0.f}, {0.5f, 0.5f, 0.5f}}, 2, 2, 2},
        {"beyond left", {{5.f, 8.f, 0.f}, {0.5f, 0.5f, 0.5f}}, 0, 0, 0},
        {"beyond left, straddling top", {{5.f, 8.f, 5.f}, {0.5f, 0.5f, 1.f}}, 0, 0, 0},
        {"straddling left", {{5.f, 5.f, 0.f}, {0.5f, 0.5f, 0.5f}}, 1, 1, 1},
        {"behind near", {{0.5f, 0.f, 0.f}, {0.2f, 0.2f, 0.2f}}, 0, 0, 0},
        {"beyond far only", {{12.f, 0.f, 0.f}, {0.5f, 0.5f, 0.5f}}, 0, 2, 0},
        {"beyond far, straddling top", {{12.f, 0.f, 12.f}, {0.5f, 0.5f, 0.5f}}, 0, 1, 0},
        {"nearest corner on the far plane", {{10.5f, 0.f, 0.f}, {0.5f, 0.5f, 0.5f}}, 1, 2, 1},
        {"farthest corner on the far plane", {{9.5f, 0.f, 0.f}, {0.5f, 0.5f, 0.5f}}, 2, 2, 2},
        {"fourth lanes ignored", {{5.f, 0.f, 0.f, 1e9f}, {0.5f, 0.5f, 0.5f, 1e9f}}, 2, 2, 2},
    };
    const KZCamera camera = planesCamera();
    for (const Case& c : cases)
    {
        EXPECT_EQ(camera.AABBInFrustum(c.box.center, c.box.radius), c.withFar) << c.name;
        EXPECT_EQ(camera.AABBInFrustumNoFarClip(c.box.center, c.box.radius), c.noFar) << c.name;
        EXPECT_EQ(camera.sphereInFrustum(KZVector3(c.box.center), c.box.radius[VX]), c.sphere) << c.name;
    }
}

TEST(KZCameraTest, UserClipPlaneCutsBoxesButNotSpheres)
{
    KZCamera camera = planesCamera();
    const Box box{{5.f, 0.f, 0.f}, {0.5f, 0.5f, 0.5f}};
    const KZPlane clip(1.f, 0.f, 0.f, -3.f); // outside beyond x = 3

    camera.setUserClipPlane(clip);
    EXPECT_EQ(camera.getPlaneCount(), 7u);
    EXPECT_EQ(camera.getPlaneMask(6), 7);
    EXPECT_EQ(camera.AABBInFrustum(box.center, box.radius), KZCamera::OUTSIDE);
    EXPECT_EQ(camera.AABBInFrustumNoFarClip(box.center, box.radius), KZCamera::OUTSIDE);
    EXPECT_EQ(camera.sphereInFrustum(KZVector3(5.f, 0.f, 0.f), 0.5f), KZCamera::INSIDE);
    EXPECT_EQ(camera.AABBInFrustum({3.f, 0.f, 0.f}, {0.5f, 0.5f, 0.5f}), KZCamera::PARTLY_INSIDE);

    // Recomputing the planes keeps the clip plane and refreshes its mask.
    KZVector3 corners[8];
    squareFrustum(corners);
    camera.calcAgentFrustumPlanes(corners);
    EXPECT_EQ(camera.AABBInFrustum(box.center, box.radius), KZCamera::OUTSIDE);

    camera.disableUserClipPlane();
    EXPECT_EQ(camera.getPlaneCount(), 6u);
    EXPECT_EQ(camera.AABBInFrustum(box.center, box.radius), KZCamera::INSIDE);
    EXPECT_EQ(camera.getUserClipPlane()[VW], -3.f);
}

TEST(KZCameraTest, GivenPlanesReplaceTheAgentPlanesButNotTheMasks)
{
    const KZCamera camera = planesCamera();
    KZPlane shifted[7];
    for (U32 slot = 0; slot < 6; ++slot)
        shifted[slot] = camera.getAgentPlane(slot);
    shifted[KZCamera::AGENT_PLANE_FAR] = KZPlane(1.f, 0.f, 0.f, -20.f);
    const Box box{{12.f, 0.f, 0.f}, {0.5f, 0.5f, 0.5f}};
    EXPECT_EQ(camera.AABBInFrustum(box.center, box.radius), KZCamera::OUTSIDE);
    EXPECT_EQ(camera.AABBInFrustum(box.center, box.radius, shifted), KZCamera::INSIDE);
}

TEST(KZCameraTest, RegionPlanesAreShiftedAndTheFarPlaneMovesToTheClipDistance)
{
    KZCamera camera = planesCamera();
    camera.calcRegionFrustumPlanes(KZVector3(0.f, 0.f, 0.f), 20.f);
    for (U32 slot = 0; slot < 5; ++slot)
    {
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(camera.getRegionPlane(slot)[lane], camera.getAgentPlane(slot)[lane]) << slot;
    }
    const KZPlane& far = camera.getRegionPlane(KZCamera::AGENT_PLANE_FAR);
    EXPECT_EQ(far.getNormal(), KZVector3(1.f, 0.f, 0.f));
    EXPECT_EQ(far.getOffset(), -20.f);

    // Region origin at agent (100, 0, 0): region (-95, 0, 0) is agent (5, 0, 0).
    camera.calcRegionFrustumPlanes(KZVector3(100.f, 0.f, 0.f), 20.f);
    EXPECT_EQ(camera.AABBInRegionFrustumNoFarClip({-95.f, 0.f, 0.f}, {0.5f, 0.5f, 0.5f}), KZCamera::INSIDE);
    EXPECT_EQ(camera.AABBInRegionFrustumNoFarClip({-95.f, 8.f, 0.f}, {0.5f, 0.5f, 0.5f}), KZCamera::OUTSIDE);
    EXPECT_NEAR(camera.getRegionPlane(KZCamera::AGENT_PLANE_FAR).dist(KZVector3(-80.f, 0.f, 0.f)), 0.f, 1e-4f);
}

TEST(KZCameraTest, IsChangedReportsPlaneMovementsOfAtLeastTheTolerance)
{
    KZCamera camera;
    KZVector3 corners[8];
    squareFrustum(corners);
    camera.calcAgentFrustumPlanes(corners);
    EXPECT_TRUE(camera.isChanged());
    EXPECT_FALSE(camera.isChanged());

    struct Case
    {
        const char* name;
        F32 farDistance;
        bool changed;
    };
    // The far plane's offset is -farDistance.
    const Case cases[] = {
        {"moved by a tenth of the tolerance", 10.000001f, false},
        {"moved by a tenth", 10.1f, true},
        {"back again", 10.f, true},
    };
    for (const Case& c : cases)
    {
        for (int i = 4; i < 8; ++i)
            corners[i] = corners[i - 4] * c.farDistance;
        camera.calcAgentFrustumPlanes(corners);
        EXPECT_EQ(camera.isChanged(), c.changed) << c.name;
    }
}

TEST(KZCameraTest, CoincidentCornersGiveAZeroNormalThatNeitherRejectsNorCuts)
{
    KZCamera camera;
    KZVector3 corners[8];
    squareFrustum(corners);
    corners[1] = corners[2] = corners[0];
    camera.calcAgentFrustumPlanes(corners);
    const KZPlane& nearPlane = camera.getAgentPlane(KZCamera::AGENT_PLANE_NEAR);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(nearPlane[lane], 0.f) << lane;
    EXPECT_EQ(camera.getPlaneMask(KZCamera::AGENT_PLANE_NEAR), 7);
}
