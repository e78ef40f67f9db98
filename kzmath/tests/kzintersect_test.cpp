#include "kzintersect.h"

#include "kzmathexpect.h"
#include "kzquaternion.h"

#include <gtest/gtest.h>

#include <limits>

using kztest::expectNear;

namespace
{
    const F32 kNaN = std::numeric_limits<F32>::quiet_NaN();
    const F32 kInf = std::numeric_limits<F32>::infinity();
    const KZVector3 kDown(0.f, 0.f, -1.f);
    const KZVector3 kUp(0.f, 0.f, 1.f);
    const KZVector3 kAlongX(1.f, 0.f, 0.f);
}

TEST(KZIntersectTest, LinePlane)
{
    KZVector3 hit(7.f, 7.f, 7.f);
    EXPECT_FALSE(line_plane({0.f, 0.f, 1.f}, {1.f, 0.f, 0.f}, {0.f, 0.f, 0.f}, kUp, hit));
    EXPECT_EQ(hit, KZVector3(7.f, 7.f, 7.f));

    ASSERT_TRUE(line_plane({3.f, 4.f, 0.f}, {1.f, 1.f, 1.f}, {0.f, 0.f, 0.f}, kUp, hit));
    EXPECT_EQ(hit, KZVector3(3.f, 4.f, 0.f));
    ASSERT_TRUE(line_plane({3.f, 4.f, 5.f}, {0.f, 1.f, 1.f}, {0.f, 0.f, 2.f}, kUp, hit));
    expectNear({3.f, 1.f, 2.f}, hit, 1e-6f, "oblique");
}

TEST(KZIntersectTest, RayTriangle)
{
    struct Case
    {
        const char* name;
        KZVector3 point;
        KZVector3 direction;
        KZVector3 p0, p1, p2;
        bool hit;
        KZVector3 intersection;
        KZVector3 normal;
    };
    const KZVector3 a(0.f, 0.f, 0.f), b(1.f, 0.f, 0.f), c(0.f, 1.f, 0.f);
    const Case cases[] = {
        {"corner counts", {0.f, 0.f, 5.f}, kDown, a, b, c, true, {0.f, 0.f, 0.f}, kUp},
        {"from below, same normal", {0.f, 0.f, -5.f}, kUp, a, b, c, true, {0.f, 0.f, 0.f}, kUp},
        {"inside", {0.25f, 0.25f, 5.f}, kDown, a, b, c, true, {0.25f, 0.25f, 0.f}, kUp},
        {"on the long edge", {0.5f, 0.5f, 5.f}, kDown, a, b, c, true, {0.5f, 0.5f, 0.f}, kUp},
        {"reversed winding", {0.25f, 0.25f, 5.f}, kDown, a, c, b, true, {0.25f, 0.25f, 0.f}, kDown},
        {"beside", {0.75f, 0.75f, 5.f}, kDown, a, b, c, false, {}, {}},
        {"pointing away", {0.25f, 0.25f, 5.f}, kUp, a, b, c, false, {}, {}},
        {"parallel", {0.25f, 0.25f, 5.f}, kAlongX, a, b, c, false, {}, {}},
        {"degenerate", {0.5f, 0.f, 5.f}, kDown, a, b, {2.f, 0.f, 0.f}, false, {}, {}},
    };
    for (const Case& t : cases)
    {
        KZVector3 intersection, normal;
        ASSERT_EQ(ray_triangle(t.point, t.direction, t.p0, t.p1, t.p2, intersection, normal), t.hit) << t.name;
        if (t.hit)
        {
            expectNear(t.intersection, intersection, 1e-6f, t.name);
            expectNear(t.normal, normal, 1e-6f, t.name);
        }
    }
}

TEST(KZIntersectTest, RayAndSegmentAgainstSphere)
{
    struct Case
    {
        const char* name;
        KZVector3 point;
        KZVector3 direction;
        F32 radius;
        bool hit;
        KZVector3 intersection;
        KZVector3 normal;
    };
    const Case cases[] = {
        {"from the centre: exit point", {0.f, 0.f, 0.f}, kAlongX, 1.f, true, {1.f, 0.f, 0.f}, {1.f, 0.f, 0.f}},
        {"from outside: entry point", {-5.f, 0.f, 0.f}, kAlongX, 1.f, true, {-1.f, 0.f, 0.f}, {-1.f, 0.f, 0.f}},
        {"sphere behind", {5.f, 0.f, 0.f}, kAlongX, 1.f, false, {}, {}},
        {"grazing at the radius", {-5.f, 1.f, 0.f}, kAlongX, 1.f, true, {0.f, 1.f, 0.f}, {0.f, 1.f, 0.f}},
        {"passing by", {-5.f, 1.001f, 0.f}, kAlongX, 1.f, false, {}, {}},
        {"on the surface going out", {1.f, 0.f, 0.f}, kAlongX, 1.f, true, {1.f, 0.f, 0.f}, {1.f, 0.f, 0.f}},
        {"zero radius through the centre", {-5.f, 0.f, 0.f}, kAlongX, 0.f, true, {0.f, 0.f, 0.f}, {0.f, 0.f, 0.f}},
        {"zero radius missed", {-5.f, 0.1f, 0.f}, kAlongX, 0.f, false, {}, {}},
    };
    for (const Case& t : cases)
    {
        KZVector3 intersection, normal;
        ASSERT_EQ(ray_sphere(t.point, t.direction, KZVector3(), t.radius, intersection, normal), t.hit) << t.name;
        if (t.hit)
        {
            expectNear(t.intersection, intersection, 1e-6f, t.name);
            expectNear(t.normal, normal, 1e-6f, t.name);
        }
    }

    struct SegmentCase
    {
        const char* name;
        KZVector3 end;
        bool hit;
    };
    const SegmentCase segments[] = {
        {"stops short", {-2.f, 0.f, 0.f}, false},
        {"ends on the surface", {-1.f, 0.f, 0.f}, true},
        {"goes through", {5.f, 0.f, 0.f}, true},
    };
    for (const SegmentCase& s : segments)
    {
        KZVector3 intersection, normal;
        EXPECT_EQ(linesegment_sphere({-5.f, 0.f, 0.f}, s.end, KZVector3(), 1.f, intersection, normal), s.hit) << s.name;
    }
}

TEST(KZIntersectTest, RayAndSegmentAgainstTetrahedron)
{
    const KZVector3 unit(1.f, 1.f, 1.f);
    KZVector3 intersection, normal;
    ASSERT_TRUE(ray_tetrahedron({0.1f, 0.05f, 5.f}, kDown, KZVector3(), unit, KZQuaternion(), intersection, normal));
    expectNear({0.1f, 0.05f, 0.4861f}, intersection, 1e-4f, "face B C A");
    expectNear({0.4714f, 0.8165f, 0.3333f}, normal, 1e-4f, "face B C A");

    // The three upper faces tie at the apex; the first tried is reported.
    ASSERT_TRUE(ray_tetrahedron({0.f, 0.f, 5.f}, kDown, KZVector3(), unit, KZQuaternion(), intersection, normal));
    expectNear({0.f, 0.f, 0.75f}, intersection, 1e-6f, "apex");
    expectNear({0.4714f, 0.8165f, 0.3333f}, normal, 1e-4f, "apex");

    // From below only the bottom face is turned towards the ray.
    ASSERT_TRUE(ray_tetrahedron({0.f, 0.f, -5.f}, kUp, KZVector3(), unit, KZQuaternion(), intersection, normal));
    expectNear({0.f, 0.f, -0.25f}, intersection, 1e-6f, "bottom");
    expectNear(kDown, normal, 1e-6f, "bottom");

    // Placed, scaled and turned upside down: the apex points to -z.
    const KZQuaternion flip(F_PI, KZVector3(1.f, 0.f, 0.f));
    ASSERT_TRUE(ray_tetrahedron({10.f, 0.f, -5.f}, kUp, {10.f, 0.f, 0.f}, {2.f, 2.f, 2.f}, flip, intersection, normal));
    expectNear({10.f, 0.f, -1.5f}, intersection, 1e-5f, "flipped apex");

    EXPECT_FALSE(ray_tetrahedron({3.f, 0.f, 5.f}, kDown, KZVector3(), unit, KZQuaternion(), intersection, normal));

    EXPECT_FALSE(linesegment_tetrahedron({0.f, 0.f, 5.f}, {0.f, 0.f, 1.f}, KZVector3(), unit, KZQuaternion(),
                                         intersection, normal));
    EXPECT_TRUE(linesegment_tetrahedron({0.f, 0.f, 5.f}, {0.f, 0.f, 0.f}, KZVector3(), unit, KZQuaternion(),
                                        intersection, normal));
}

TEST(KZIntersectTest, PointToBoxOffsetAndBoxValidity)
{
    const KZVector3 box[2] = {{0.f, 0.f, 0.f}, {1.f, 1.f, 1.f}};
    EXPECT_EQ(point_to_box_offset({5.f, 0.5f, -3.f}, box), KZVector3(4.f, 0.f, -3.f));
    EXPECT_EQ(point_to_box_offset({0.5f, 0.5f, 0.5f}, box), KZVector3(0.f, 0.f, 0.f));

    struct Case
    {
        const char* name;
        KZVector3 min;
        KZVector3 max;
        bool valid;
    };
    const Case cases[] = {
        {"all zero", {0.f, 0.f, 0.f}, {0.f, 0.f, 0.f}, false},
        {"one tiny number", {0.f, 0.f, 0.f}, {0.f, 0.f, 1e-30f}, true},
        {"NaN", {0.f, kNaN, 0.f}, {1.f, 1.f, 1.f}, false},
        {"infinite", {0.f, 0.f, 0.f}, {1.f, kInf, 1.f}, false},
        {"ordinary", {-1.f, -1.f, -1.f}, {1.f, 1.f, 1.f}, true},
    };
    for (const Case& c : cases)
    {
        const KZVector3 corners[2] = {c.min, c.max};
        EXPECT_EQ(box_valid_and_non_zero(corners), c.valid) << c.name;
    }
}
