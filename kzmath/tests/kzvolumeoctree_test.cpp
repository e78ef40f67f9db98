// Picking on volumes: the triangle and segment-box tests, the face octree and
// the nearest-hit walk over a generated box.
#include "kzvolumeoctree.h"

#include "kzlogcapture.h"
#include "kzvolume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
    KZPointer<KZVolume> boxOf(F32 detail, bool unique)
    {
        return KZPointer<KZVolume>(new KZVolume(KZVolumeParams(), detail, false, unique));
    }

    // Counts the triangles held in a tree and checks each carries its slot.
    struct CountTriangles : public KZOctreeTraveler<KZVolumeTriangle, KZVolumeTriangle*>
    {
        void visit(const KZVolumeOctreeNode* node) override
        {
            for (size_t i = 0; i < node->getData().size(); ++i)
            {
                EXPECT_EQ(S32(i), node->getData()[i]->getBinIndex());
                ++mCount;
            }
        }
        S32 mCount = 0;
    };
}

TEST(KZVolumeOctree, TriangleTestIsOneSidedAndInclusive)
{
    const KZVector4a v0(0.f, 0.f, 0.f), v1(1.f, 0.f, 0.f), v2(0.f, 1.f, 0.f);
    const struct
    {
        const char* what;
        KZVector4a origin;
        KZVector4a dir;
        bool swapped;
        bool hit;
        F32 a, b, t;
    } cases[] = {
        {"through the centroid from the front", {1.f / 3, 1.f / 3, 1.f}, {0.f, 0.f, -2.f}, false, true, 1.f / 3,
         1.f / 3, 0.5f},
        {"same ray, vertices swapped: facing away", {1.f / 3, 1.f / 3, 1.f}, {0.f, 0.f, -2.f}, true, false, 0, 0, 0},
        {"parallel to the plane", {-1.f, 0.2f, 0.f}, {1.f, 0.f, 0.f}, false, false, 0, 0, 0},
        {"through vertex 0", {0.f, 0.f, 1.f}, {0.f, 0.f, -1.f}, false, true, 0.f, 0.f, 1.f},
        {"through the far edge", {0.5f, 0.5f, 1.f}, {0.f, 0.f, -1.f}, false, true, 0.5f, 0.5f, 1.f},
        {"beyond the end: t unlimited", {0.25f, 0.25f, 3.f}, {0.f, 0.f, -2.f}, false, true, 0.25f, 0.25f, 1.5f},
        {"outside the triangle", {0.8f, 0.8f, 1.f}, {0.f, 0.f, -1.f}, false, false, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        F32 a = -1.f, b = -1.f, t = -1.f;
        const bool hit = c.swapped ? KZTriangleRayIntersect(v0, v2, v1, c.origin, c.dir, a, b, t)
                                   : KZTriangleRayIntersect(v0, v1, v2, c.origin, c.dir, a, b, t);
        ASSERT_EQ(c.hit, hit) << c.what;
        if (!hit)
            continue;
        EXPECT_NEAR(c.a, a, 1e-6f) << c.what;
        EXPECT_NEAR(c.b, b, 1e-6f) << c.what;
        EXPECT_NEAR(c.t, t, 1e-6f) << c.what;
    }
}

TEST(KZVolumeOctree, SegmentBoxTest)
{
    const KZVector4a center(0.f, 0.f, 0.f), size(1.f, 1.f, 1.f);
    const struct
    {
        const char* what;
        KZVector4a start, end;
        bool touches;
    } cases[] = {
        {"entirely inside", {-0.5f, 0.f, 0.f}, {0.5f, 0.2f, 0.1f}, true},
        {"through along x", {-3.f, 0.f, 0.f}, {3.f, 0.f, 0.f}, true},
        {"touching a face", {1.f, -3.f, 0.f}, {1.f, 3.f, 0.f}, true},
        {"short of the box", {-3.f, 0.f, 0.f}, {-1.5f, 0.f, 0.f}, false},
        {"diagonally past a corner", {0.f, 2.5f, 0.f}, {2.5f, 0.f, 0.f}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.touches, KZLineSegmentBoxIntersect(c.start, c.end, center, size)) << c.what;
}

TEST(KZVolumeOctree, OctreeHoldsEveryTriangleWithinItsBounds)
{
    for (F32 detail : {1.f, 4.f})
    {
        const KZPointer<KZVolume> box = boxOf(detail, false);
        for (S32 f = 0; f < box->getNumVolumeFaces(); ++f)
        {
            KZVolumeFace& face = box->getVolumeFace(f);
            ASSERT_EQ(nullptr, face.getOctree());
            face.createOctree();
            ASSERT_NE(nullptr, face.getOctree());
            CountTriangles count;
            count.traverse(face.getOctree());
            EXPECT_EQ(face.mNumIndices / 3, count.mCount) << "detail " << detail << " face " << f;

            // The root's content box is the face's box.
            const KZVolumeOctreeListener* root = kzVolumeOctreeBounds(face.getOctree());
            EXPECT_TRUE(root->mExtents[0].equals3(face.getMin(), 1e-6f)) << f;
            EXPECT_TRUE(root->mExtents[1].equals3(face.getMax(), 1e-6f)) << f;

            KZVolumeOctreeValidate validate;
            validate.traverse(face.getOctree());
            EXPECT_EQ(0u, validate.mProblems) << f;
        }
    }
}

TEST(KZVolumeOctree, PickingABoxAlongEachAxis)
{
    const struct
    {
        const char* what;
        KZVector4a start, end;
        S32 faceNumber; // -1 for all
        S32 face;       // expected, -1 for a miss
        KZVector4a point;
        int axis; // of the outward normal
        F32 sign;
    } cases[] = {
        {"+x into the x = -0.5 side", {-2.f, 0.1f, 0.2f}, {2.f, 0.1f, 0.2f}, -1, 4, {-0.5f, 0.1f, 0.2f}, VX, -1.f},
        {"-x into the x = +0.5 side", {2.f, 0.1f, 0.2f}, {-2.f, 0.1f, 0.2f}, -1, 2, {0.5f, 0.1f, 0.2f}, VX, 1.f},
        {"+y into the y = -0.5 side", {0.1f, -2.f, 0.2f}, {0.1f, 2.f, 0.2f}, -1, 1, {0.1f, -0.5f, 0.2f}, VY, -1.f},
        {"-y into the y = +0.5 side", {0.1f, 2.f, 0.2f}, {0.1f, -2.f, 0.2f}, -1, 3, {0.1f, 0.5f, 0.2f}, VY, 1.f},
        {"-z into the top cap", {0.1f, 0.2f, 2.f}, {0.1f, 0.2f, -2.f}, -1, 0, {0.1f, 0.2f, 0.5f}, VZ, 1.f},
        {"+z into the bottom cap", {0.1f, 0.2f, -2.f}, {0.1f, 0.2f, 2.f}, -1, 5, {0.1f, 0.2f, -0.5f}, VZ, -1.f},
        {"+x restricted to its face", {-2.f, 0.1f, 0.2f}, {2.f, 0.1f, 0.2f}, 4, 4, {-0.5f, 0.1f, 0.2f}, VX, -1.f},
        {"+x restricted to another face", {-2.f, 0.1f, 0.2f}, {2.f, 0.1f, 0.2f}, 1, -1, {}, VX, 0.f},
        {"face number past the last", {-2.f, 0.1f, 0.2f}, {2.f, 0.1f, 0.2f}, 6, -1, {}, VX, 0.f},
        {"passing beside the box", {-2.f, 0.7f, 0.f}, {2.f, 0.7f, 0.f}, -1, -1, {}, VX, 0.f},
        {"ending before the box", {-2.f, 0.f, 0.f}, {-1.f, 0.f, 0.f}, -1, -1, {}, VX, 0.f},
        {"from inside: the far side faces away", {0.f, 0.f, 0.f}, {2.f, 0.f, 0.f}, -1, -1, {}, VX, 0.f},
    };
    for (bool unique : {false, true})
    {
        const KZPointer<KZVolume> box = boxOf(1.f, unique);
        for (const auto& c : cases)
        {
            KZVector4a point(9.f), normal(9.f);
            KZVector2 uv(9.f, 9.f);
            const S32 face = box->lineSegmentIntersect(c.start, c.end, c.faceNumber, &point, &uv, &normal, nullptr);
            ASSERT_EQ(c.face, face) << c.what << (unique ? " (unique)" : " (shared)");
            if (face < 0)
            {
                EXPECT_EQ(9.f, point[VX]) << c.what;
                continue;
            }
            EXPECT_TRUE(point.equals3(c.point, 1e-5f)) << c.what << ": " << point;
            EXPECT_GT(normal[c.axis] * c.sign, 0.f) << c.what << ": " << normal;
            EXPECT_GE(uv.mV[VX], 0.f) << c.what;
            EXPECT_LE(uv.mV[VX], 1.f) << c.what;
            // Shared volumes build octrees lazily; unique ones never do.
            EXPECT_EQ(!unique, box->getVolumeFace(face).getOctree() != nullptr) << c.what;
        }
    }
}

TEST(KZVolumeOctree, OctreeGoesWithTheFacesData)
{
    const KZPointer<KZVolume> box = boxOf(1.f, false);
    KZVolumeFace face = box->getVolumeFace(1);
    face.createOctree();
    ASSERT_NE(nullptr, face.getOctree());
    const KZVolumeFace copy = face;
    EXPECT_EQ(nullptr, copy.getOctree());
    ASSERT_TRUE(face.resizeIndices(3));
    EXPECT_EQ(nullptr, face.getOctree());
}

TEST(KZVolumeOctree, IndicesPastTheVerticesAreLeftOut)
{
    kztest::KZLogCapture log;
    const KZPointer<KZVolume> box = boxOf(1.f, false);
    KZVolumeFace& face = box->getVolumeFace(1);
    face.mIndices[4] = 500;
    face.createOctree();
    CountTriangles count;
    count.traverse(face.getOctree());
    EXPECT_EQ(1, count.mCount);
    EXPECT_TRUE(log.contains("indexes past"));
}

namespace
{
    // Keeps the octree tunables of a test from leaking into the next.
    struct OctreeCapacity
    {
        explicit OctreeCapacity(U32 capacity) { gOctreeMaxCapacity = capacity; }
        ~OctreeCapacity() { gOctreeMaxCapacity = mSaved; }
        const U32 mSaved = gOctreeMaxCapacity;
    };

    KZVolumeParams shapeOf(U8 profile, U8 path)
    {
        KZVolumeParams params;
        params.setType(profile, path);
        if (path == KZ_PCODE_PATH_CIRCLE && profile != KZ_PCODE_PROFILE_HALF_CIRCLE)
            params.setRatio(1.f, 0.25f);
        return params;
    }

    struct Vec3d
    {
        double x, y, z;
    };

    Vec3d toDouble(const KZVector4a& v)
    {
        return {v[VX], v[VY], v[VZ]};
    }
    Vec3d operator-(const Vec3d& a, const Vec3d& b)
    {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    Vec3d cross(const Vec3d& a, const Vec3d& b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    double dot(const Vec3d& a, const Vec3d& b)
    {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    }

    // The nearest hit found the slow way: every triangle of every face, in
    // double precision, through the plane and its barycentric coordinates
    // (not the edge-vector test under test). Rays that pass within a hair of
    // a triangle's edge, graze a triangle or meet two triangles at almost the
    // same distance are reported as ambiguous: rounding may decide those
    // either way.
    struct ReferenceHit
    {
        bool ambiguous = false;
        S32 face = -1;
        double t = 2.0;
        double weights[3] = {0.0, 0.0, 0.0}; // of the triangle's three corners
        U16 corners[3] = {0, 0, 0};
    };

    ReferenceHit referencePick(const KZVolume& volume, const KZVector4a& start, const KZVector4a& end)
    {
        constexpr double kEdge = 1e-4;
        const Vec3d origin = toDouble(start);
        const Vec3d dir = toDouble(end) - origin;
        ReferenceHit best;
        std::vector<double> hits;
        for (S32 f = 0; f < volume.getNumVolumeFaces(); ++f)
        {
            const KZVolumeFace& face = volume.getVolumeFace(f);
            for (S32 k = 0; k + 2 < face.mNumIndices; k += 3)
            {
                const U16 i[3] = {face.mIndices[k], face.mIndices[k + 1], face.mIndices[k + 2]};
                const Vec3d v0 = toDouble(face.mPositions[i[0]]);
                const Vec3d v1 = toDouble(face.mPositions[i[1]]);
                const Vec3d v2 = toDouble(face.mPositions[i[2]]);
                const Vec3d normal = cross(v1 - v0, v2 - v0);
                // Facing the ray: the normal points back at the origin.
                const double facing = -dot(normal, dir);
                if (facing <= 0.0)
                    continue;
                const double t = dot(normal, v0 - origin) / dot(normal, dir);
                const Vec3d p{origin.x + t * dir.x, origin.y + t * dir.y, origin.z + t * dir.z};
                // Barycentric weights by sub-triangle areas along the normal.
                const double area = dot(normal, normal);
                const double w1 = dot(cross(v0 - p, v2 - p), normal) / -area;
                const double w2 = dot(cross(v0 - p, v1 - p), normal) / area;
                const double w0 = 1.0 - w1 - w2;
                const double least = std::min({w0, w1, w2});
                if (least < -kEdge || t < -kEdge || t > 1.0 + kEdge)
                    continue;
                if (least < kEdge || t < kEdge || t > 1.0 - kEdge || facing < 1e-4)
                {
                    best.ambiguous = true;
                    continue;
                }
                hits.push_back(t);
                if (t < best.t)
                {
                    best.face = f;
                    best.t = t;
                    best.weights[0] = w0;
                    best.weights[1] = w1;
                    best.weights[2] = w2;
                    std::copy(std::begin(i), std::end(i), std::begin(best.corners));
                }
            }
        }
        for (double t : hits)
            if (t != best.t && std::fabs(t - best.t) < 1e-5)
                best.ambiguous = true;
        return best;
    }

    // Points in [-2, 2]^3 from a fixed seed, converted by hand so that every
    // standard library yields the same ones.
    KZVector4a randomPoint(std::mt19937& random)
    {
        F32 c[3];
        for (F32& v : c)
            v = F32(random() >> 8) / F32(1 << 24) * 4.f - 2.f;
        return KZVector4a(c[0], c[1], c[2]);
    }

    KZVector4a weighted(const KZVector4a* values, const ReferenceHit& hit)
    {
        return values[hit.corners[0]] * F32(hit.weights[0]) + values[hit.corners[1]] * F32(hit.weights[1]) +
               values[hit.corners[2]] * F32(hit.weights[2]);
    }
}

TEST(KZVolumeOctree, PickingAgreesWithABruteForceReferenceOnRealShapes)
{
    const struct
    {
        const char* what;
        KZVolumeParams params;
        F32 detail;
    } shapes[] = {
        {"box", KZVolumeParams(), 4.f},
        {"cylinder", shapeOf(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_LINE), 4.f},
        {"sphere", shapeOf(KZ_PCODE_PROFILE_HALF_CIRCLE, KZ_PCODE_PATH_CIRCLE), 4.f},
        {"torus", shapeOf(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_CIRCLE), 2.5f},
    };
    for (U32 capacity : {OCTREE_DEFAULT_MAX_CAPACITY, 4u})
    {
        // A small capacity makes deep trees with many pruned branches.
        const OctreeCapacity tunable(capacity);
        for (const auto& shape : shapes)
        {
            const KZPointer<KZVolume> shared(new KZVolume(shape.params, shape.detail, false, false));
            const KZPointer<KZVolume> unique(new KZVolume(shape.params, shape.detail, false, true));
            // Tangents made up front, so that the reference reads the same
            // (renormalised) normals as the picks.
            for (KZVolume* volume : {shared.get(), unique.get()})
                for (S32 f = 0; f < volume->getNumVolumeFaces(); ++f)
                    volume->getVolumeFace(f).createTangents();

            std::mt19937 random(20240501);
            S32 hits = 0, misses = 0;
            for (int ray = 0; ray < 400; ++ray)
            {
                const KZVector4a start = randomPoint(random);
                // Half the segments aimed through the middle, half anywhere.
                KZVector4a end = randomPoint(random);
                if (ray % 2 == 0)
                    end = KZVector4a(0.f) - start + end * 0.1f;
                const ReferenceHit expected = referencePick(*shared, start, end);
                if (expected.ambiguous)
                    continue;
                for (KZVolume* volume : {shared.get(), unique.get()})
                {
                    const std::string where = std::string(shape.what) + (volume->isUnique() ? " unique" : " shared") +
                                              " capacity " + std::to_string(capacity) + " ray " +
                                              std::to_string(ray);
                    KZVector4a point(9.f), normal(9.f), tangent(9.f);
                    KZVector2 uv(9.f, 9.f);
                    const S32 face = volume->lineSegmentIntersect(start, end, -1, &point, &uv, &normal, &tangent);
                    ASSERT_EQ(expected.face, face) << where;
                    if (face < 0)
                        continue;
                    const KZVolumeFace& hitFace = volume->getVolumeFace(face);
                    const KZVector4a expectedPoint = start + (end - start) * F32(expected.t);
                    EXPECT_TRUE(point.equals3(expectedPoint, 1e-4f)) << where << ": " << point;
                    EXPECT_TRUE(normal.equals3(weighted(hitFace.mNormals, expected), 1e-3f)) << where;
                    const KZVector4a expectedTangent = weighted(hitFace.mTangents, expected);
                    EXPECT_TRUE(tangent.equals3(expectedTangent, 1e-3f)) << where;
                    EXPECT_NEAR(expectedTangent[VW], tangent[VW], 1e-3f) << where;
                    const KZVector2* tc = hitFace.mTexCoords;
                    const KZVector2 expectedUV = tc[expected.corners[0]] * F32(expected.weights[0]) +
                                                 tc[expected.corners[1]] * F32(expected.weights[1]) +
                                                 tc[expected.corners[2]] * F32(expected.weights[2]);
                    EXPECT_NEAR(expectedUV.mV[VX], uv.mV[VX], 1e-3f) << where;
                    EXPECT_NEAR(expectedUV.mV[VY], uv.mV[VY], 1e-3f) << where;
                }
                (expected.face < 0 ? misses : hits)++;
            }
            // Enough of both to mean something.
            EXPECT_GT(hits, 100) << shape.what;
            EXPECT_GT(misses, 20) << shape.what;
        }
    }
}

TEST(KZVolumeOctree, TangentIsBuiltWhenAskedFor)
{
    for (bool unique : {false, true})
    {
        const KZPointer<KZVolume> box = boxOf(1.f, unique);
        ASSERT_EQ(nullptr, box->getVolumeFace(4).mTangents);
        KZVector4a normal, tangent;
        const S32 face = box->lineSegmentIntersect(KZVector4a(-2.f, 0.1f, 0.2f), KZVector4a(2.f, 0.1f, 0.2f), -1,
                                                   nullptr, nullptr, &normal, &tangent);
        ASSERT_EQ(4, face);
        EXPECT_NE(nullptr, box->getVolumeFace(4).mTangents);
        // A unit tangent in the plane of the side, with its handedness in w.
        EXPECT_NEAR(1.f, tangent.getLength3(), 1e-3f) << tangent;
        EXPECT_NEAR(0.f, tangent.dot3(normal)[0], 1e-3f) << tangent;
        EXPECT_NEAR(1.f, std::fabs(tangent[VW]), 1e-6f) << tangent;
        // Faces that were not tested keep their state.
        EXPECT_EQ(nullptr, box->getVolumeFace(1).mTangents);
    }
}

TEST(KZVolumeOctree, NearestOfOverlappingFacesWinsAndTiesKeepTheFirst)
{
    const KZPointer<KZVolume> box = boxOf(1.f, false);
    const KZVolumeFace side = box->getVolumeFace(4); // x = -0.5, facing -x
    auto shifted = [&](F32 dx) {
        KZVolumeFace face = side;
        const KZVector4a offset(dx, 0.f, 0.f);
        for (S32 v = 0; v < face.mNumVertices; ++v)
            face.mPositions[v] = face.mPositions[v] + offset;
        for (KZVector4a& extent : face.mExtents)
            extent = extent + offset;
        return face;
    };
    const struct
    {
        const char* what;
        std::vector<KZVolumeFace> faces;
        S32 expected;
        F32 x;
    } cases[] = {
        {"the nearer face listed second", {shifted(0.2f), shifted(0.f)}, 1, -0.5f},
        {"the nearer face listed first", {shifted(0.f), shifted(0.2f)}, 0, -0.5f},
        {"the same distance: the first face keeps it", {shifted(0.f), shifted(0.f)}, 0, -0.5f},
    };
    for (bool unique : {false, true})
    {
        for (const auto& c : cases)
        {
            const KZPointer<KZVolume> volume = boxOf(1.f, unique);
            volume->copyFacesFrom(c.faces);
            KZVector4a point;
            EXPECT_EQ(c.expected, volume->lineSegmentIntersect(KZVector4a(-2.f, 0.1f, 0.2f),
                                                               KZVector4a(2.f, 0.1f, 0.2f), -1, &point))
                << c.what;
            EXPECT_NEAR(c.x, point[VX], 1e-6f) << c.what;
        }
    }
}

TEST(KZVolumeOctree, FaceWithoutATriangleNeverHits)
{
    const KZPointer<KZVolume> box = boxOf(1.f, false);
    KZVolumeFace& face = box->getVolumeFace(4);
    ASSERT_TRUE(face.resizeIndices(2));
    face.mIndices[0] = 0;
    face.mIndices[1] = 1;
    face.createOctree();
    ASSERT_NE(nullptr, face.getOctree());
    CountTriangles count;
    count.traverse(face.getOctree());
    EXPECT_EQ(0, count.mCount);
    EXPECT_EQ(-1, box->lineSegmentIntersect(KZVector4a(-2.f, 0.1f, 0.2f), KZVector4a(2.f, 0.1f, 0.2f), 4));
}

TEST(KZVolumeOctree, NonFiniteSegmentsHitNothing)
{
    const F32 nan = std::numeric_limits<F32>::quiet_NaN();
    const F32 inf = std::numeric_limits<F32>::infinity();
    const struct
    {
        const char* what;
        KZVector4a start, end;
    } cases[] = {
        {"NaN start", {nan, 0.1f, 0.2f}, {2.f, 0.1f, 0.2f}},
        {"NaN end", {-2.f, 0.1f, 0.2f}, {2.f, nan, 0.2f}},
        {"infinite start", {-inf, 0.1f, 0.2f}, {2.f, 0.1f, 0.2f}},
        {"infinite both ways", {-inf, 0.1f, 0.2f}, {inf, 0.1f, 0.2f}},
        {"infinite end", {-2.f, 0.1f, 0.2f}, {2.f, 0.1f, inf}},
    };
    kztest::KZLogCapture log;
    for (bool unique : {false, true})
    {
        const KZPointer<KZVolume> box = boxOf(1.f, unique);
        for (const auto& c : cases)
        {
            KZVector4a point(9.f);
            EXPECT_EQ(-1, box->lineSegmentIntersect(c.start, c.end, -1, &point)) << c.what;
            EXPECT_EQ(9.f, point[VX]) << c.what;
            EXPECT_FALSE(KZLineSegmentBoxIntersect(c.start, c.end, KZVector4a(0.f), KZVector4a(1.f))) << c.what;
            // Nothing was built for a segment that can hit nothing.
            EXPECT_EQ(nullptr, box->getVolumeFace(4).getOctree()) << c.what;
        }
    }
    // A box that is not finite is touched by nothing either.
    EXPECT_FALSE(KZLineSegmentBoxIntersect(KZVector4a(-2.f, 0.f, 0.f), KZVector4a(2.f, 0.f, 0.f),
                                           KZVector4a(nan, 0.f, 0.f), KZVector4a(1.f)));
}

TEST(KZVolumeOctree, ValidationReportsAndCarriesOn)
{
    kztest::KZLogCapture log;
    const bool saved = KZVolumeOctree::sValidateOnBuild;
    KZVolumeOctree::sValidateOnBuild = true;
    const KZPointer<KZVolume> sphere(
        new KZVolume(shapeOf(KZ_PCODE_PROFILE_HALF_CIRCLE, KZ_PCODE_PATH_CIRCLE), 4.f, false, false));
    {
        const OctreeCapacity tunable(4);
        EXPECT_EQ(0, sphere->lineSegmentIntersect(KZVector4a(0.1f, 0.05f, 2.f), KZVector4a(0.1f, 0.05f, -2.f)));
    }
    KZVolumeOctree::sValidateOnBuild = saved;
    // A correct tree passes.
    EXPECT_FALSE(log.contains("protrudes"));
    EXPECT_FALSE(log.contains("Bad bounding box"));

    // A tree whose bounds no longer fit its triangles is reported, not fatal.
    KZVolumeOctree* tree = sphere->getVolumeFace(0).getOctree();
    ASSERT_NE(nullptr, tree);
    ASSERT_GT(tree->getChildCount(), 0u);
    auto* root = const_cast<KZVolumeOctreeListener*>(kzVolumeOctreeBounds(tree));
    root->mBounds[1] = root->mBounds[1] * 0.5f;
    KZVolumeOctreeValidate validate;
    validate.traverse(tree);
    EXPECT_GT(validate.mProblems, 0u);
    EXPECT_TRUE(log.contains("Bad bounding box data found."));
    EXPECT_TRUE(log.contains("Child protrudes from bounding box."));
}
