// Volumes and the faces generated from profile and path: boxes, cut, hollow
// and round shapes, seams, partial rebuilds of flexible prims, and the
// triangle estimate.
#include "kzvolume.h"

#include "kzfatalhook.h"
#include "kzlogcapture.h"
#include "kzpointer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using Face = KZVolumeFace;

    KZPointer<KZVolume> volumeOf(const KZVolumeParams& params, F32 detail, bool singleFace = false)
    {
        return KZPointer<KZVolume>(new KZVolume(params, detail, singleFace));
    }

    KZVolumeParams shape(U8 profile, U8 path)
    {
        KZVolumeParams params;
        params.setType(profile, path);
        if (path == KZ_PCODE_PATH_CIRCLE)
            params.setRatio(1.f, 0.25f);
        return params;
    }

    std::vector<U16> indicesOf(const Face& face)
    {
        return std::vector<U16>(face.mIndices, face.mIndices + face.mNumIndices);
    }

    void expectNear(F32 x, F32 y, F32 z, const KZVector4a& v, F32 tolerance, const char* what)
    {
        EXPECT_NEAR(x, v[VX], tolerance) << what;
        EXPECT_NEAR(y, v[VY], tolerance) << what;
        EXPECT_NEAR(z, v[VZ], tolerance) << what;
    }

    bool sameXYZ(const KZVector4a& a, const KZVector4a& b)
    {
        return a[VX] == b[VX] && a[VY] == b[VY] && a[VZ] == b[VZ];
    }

    // The corners of the default profile are within this of +-0.5 (single
    // precision sine and cosine).
    constexpr F32 kCorner = 3e-7f;
    // The reciprocal square root estimate's precision.
    constexpr F32 kEstimate = 1e-3f;

    constexpr U32 kTopCap = Face::FACE_KIND_CAP | Face::FACE_KIND_TOP;
    constexpr U32 kBottomCap = Face::FACE_KIND_CAP | Face::FACE_KIND_BOTTOM;
    constexpr U32 kFlatOuter = Face::FACE_KIND_SIDE | Face::FACE_KIND_OUTER | Face::FACE_KIND_FLAT;
}

TEST(KZVolume, BoxAtDetailOne)
{
    const KZPointer<KZVolume> box = volumeOf(KZVolumeParams(), 1.f);
    ASSERT_EQ(6, box->getNumVolumeFaces());
    EXPECT_EQ(6, box->getNumFaces());
    EXPECT_EQ(0x1e3u, box->getFaceMask());
    const U32 kinds[6] = {kTopCap, kFlatOuter, kFlatOuter, kFlatOuter, kFlatOuter, kBottomCap};
    for (S32 i = 0; i < 6; ++i)
    {
        const Face& face = box->getVolumeFace(i);
        EXPECT_EQ(kinds[i], face.mTypeMask) << i;
        EXPECT_EQ(i, face.mID) << i;
        EXPECT_EQ(4, face.mNumVertices) << i;
        EXPECT_EQ(6, face.mNumIndices) << i;
    }
    EXPECT_EQ((std::vector<U16>{0, 2, 3, 3, 1, 0}), indicesOf(box->getVolumeFace(0)));
    EXPECT_EQ((std::vector<U16>{0, 1, 3, 3, 2, 0}), indicesOf(box->getVolumeFace(5)));
    S32 vertices = 0;
    EXPECT_EQ(12, box->getNumTriangles(&vertices));
    EXPECT_EQ(24, vertices);

    // The first side: bottom edge, then top edge; u across, v up.
    const Face& side = box->getVolumeFace(1);
    EXPECT_EQ(0, side.mBeginS);
    EXPECT_EQ(2, side.mNumS);
    EXPECT_EQ(2, side.mNumT);
    const F32 positions[4][3] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}};
    const KZVector2 texCoords[4] = {{0.f, 0.f}, {1.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}};
    // Area-weighted sums: the diagonal's far corner has four shares.
    const F32 normalY[4] = {-2.f, -1.f, -1.f, -4.f};
    for (S32 i = 0; i < 4; ++i)
    {
        expectNear(positions[i][0], positions[i][1], positions[i][2], side.mPositions[i], kCorner, "side position");
        EXPECT_EQ(texCoords[i], side.mTexCoords[i]) << i;
        expectNear(0.f, normalY[i], 0.f, side.mNormals[i], 4e-6f, "side normal");
    }
    EXPECT_EQ((std::vector<U16>{0, 3, 2, 0, 1, 3}), indicesOf(side));
    expectNear(-0.5f, -0.5f, -0.5f, side.getMin(), kCorner, "side minimum");
    expectNear(0.5f, -0.5f, 0.5f, side.getMax(), kCorner, "side maximum");
    EXPECT_EQ(KZVector2(0.f, 0.f), side.mTexCoordExtents[0]);
    EXPECT_EQ(KZVector2(1.f, 1.f), side.mTexCoordExtents[1]);

    // The second side starts at the next corner and again runs u 0 to 1.
    const Face& second = box->getVolumeFace(2);
    EXPECT_EQ(1, second.mBeginS);
    expectNear(0.5f, -0.5f, -0.5f, second.mPositions[0], kCorner, "second side");
    EXPECT_EQ(0.f, second.mTexCoords[0].mV[VX]);
    EXPECT_EQ(1.f, second.mTexCoords[1].mV[VX]);

    // The caps: corners of the box, facing up and down.
    const Face& top = box->getVolumeFace(0);
    const Face& bottom = box->getVolumeFace(5);
    for (S32 i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(0.5f, top.mPositions[i][VZ], kCorner) << i;
        EXPECT_NEAR(-0.5f, bottom.mPositions[i][VZ], kCorner) << i;
        expectNear(0.f, 0.f, 1.f, top.mNormals[i], kEstimate, "top normal");
        expectNear(0.f, 0.f, -1.f, bottom.mNormals[i], kEstimate, "bottom normal");
    }
    expectNear(-0.5f, -0.5f, -0.5f, bottom.getMin(), kCorner, "bottom minimum");
    expectNear(0.f, 0.f, -0.5f, bottom.getCenter(), kCorner, "bottom centre");
}

TEST(KZVolume, FaceSizesOfBoxesAndCaps)
{
    KZVolumeParams halfBox;
    halfBox.setBeginAndEndT(0.f, 0.5f);
    KZVolumeParams hollowBox;
    hollowBox.setHollow(0.5f);
    const struct
    {
        const char* what;
        KZVolumeParams params;
        F32 detail;
        S32 face;
        U32 kind;
        S32 vertices;
        S32 indices;
    } cases[] = {
        {"box cap at detail 4: a 4 x 4 grid", KZVolumeParams(), 4.f, 0, kTopCap, 16, 54},
        {"box side at detail 4", KZVolumeParams(), 4.f, 1, kFlatOuter, 16, 54},
        {"cut box cap: a fan round an added centre", halfBox, 1.f, 0, kTopCap, 6, 12},
        {"solid cylinder cap", shape(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_LINE), 1.f, 0, kTopCap, 8, 18},
        {"hollow box cap", hollowBox, 1.f, 0, kTopCap | Face::FACE_KIND_HOLLOW, 10, 24},
        {"hollow box inner side: vertices doubled", hollowBox, 1.f, 5,
         Face::FACE_KIND_SIDE | Face::FACE_KIND_INNER | Face::FACE_KIND_FLAT | Face::FACE_KIND_HOLLOW, 20, 54},
    };
    for (const auto& c : cases)
    {
        const KZPointer<KZVolume> volume = volumeOf(c.params, c.detail);
        ASSERT_LT(c.face, volume->getNumVolumeFaces()) << c.what;
        const Face& face = volume->getVolumeFace(c.face);
        EXPECT_EQ(c.kind, face.mTypeMask) << c.what;
        EXPECT_EQ(c.vertices, face.mNumVertices) << c.what;
        EXPECT_EQ(c.indices, face.mNumIndices) << c.what;
    }
}

TEST(KZVolume, HollowBoxCapIsAStripBetweenOutlineAndHole)
{
    KZVolumeParams params;
    params.setHollow(0.5f);
    const KZPointer<KZVolume> volume = volumeOf(params, 1.f);
    ASSERT_EQ(7, volume->getNumVolumeFaces());
    const Face& top = volume->getVolumeFace(0);
    const Face& bottom = volume->getVolumeFace(6);
    const std::vector<U16> topStrip = {0, 1, 9, 1, 8, 9, 1, 2, 8, 2, 7, 8, 2, 3, 7, 3, 6, 7, 3, 4, 6, 4, 5, 6};
    EXPECT_EQ(topStrip, indicesOf(top));
    std::vector<U16> bottomStrip = topStrip;
    for (size_t i = 0; i < bottomStrip.size(); i += 3)
        std::swap(bottomStrip[i + 1], bottomStrip[i + 2]);
    EXPECT_EQ(bottomStrip, indicesOf(bottom));
    for (S32 i = 0; i < top.mNumVertices; ++i)
    {
        expectNear(0.f, 0.f, 1.f, top.mNormals[i], kEstimate, "top");
        expectNear(0.f, 0.f, -1.f, bottom.mNormals[i], kEstimate, "bottom");
    }
}

TEST(KZVolume, FlatInnerSideGivesEachSegmentItsOwnVertices)
{
    KZVolumeParams params;
    params.setHollow(0.5f);
    const KZPointer<KZVolume> volume = volumeOf(params, 1.f);
    const Face& inner = volume->getVolumeFace(5);
    ASSERT_EQ(10, inner.mNumS);
    ASSERT_EQ(20, inner.mNumVertices);
    const auto& mesh = volume->getMesh();
    // Hole point 0 once, points 1 to 4 twice, then point 0 closing the ring.
    const S32 holePoint[10] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 0};
    for (S32 ring = 0; ring < 2; ++ring)
    {
        for (S32 i = 0; i < 10; ++i)
            EXPECT_TRUE(sameXYZ(mesh[5 + holePoint[i] + 10 * ring], inner.mPositions[10 * ring + i]))
                << ring << " " << i;
    }
}

TEST(KZVolume, SeamsOfRoundShapes)
{
    // A sphere's first and last columns are its poles.
    KZVolumeParams sphereParams;
    sphereParams.setType(KZ_PCODE_PROFILE_HALF_CIRCLE, KZ_PCODE_PATH_CIRCLE);
    const KZPointer<KZVolume> sphere = volumeOf(sphereParams, 1.f);
    ASSERT_EQ(1, sphere->getNumVolumeFaces());
    const Face& skin = sphere->getVolumeFace(0);
    for (S32 ring = 0; ring < skin.mNumT; ++ring)
    {
        expectNear(1.f, 0.f, 0.f, skin.mNormals[skin.mNumS * ring], 0.f, "first column");
        expectNear(-1.f, 0.f, 0.f, skin.mNormals[skin.mNumS * ring + skin.mNumS - 1], 0.f, "last column");
    }

    // A cylinder's seam is welded only once its path has a ring between the
    // ends (split points from detail 2.5 on).
    const struct
    {
        F32 detail;
        bool welded;
    } cylinders[] = {{1.f, false}, {1.5f, false}, {2.5f, true}, {4.f, true}};
    for (const auto& c : cylinders)
    {
        const KZPointer<KZVolume> cylinder = volumeOf(shape(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_LINE), c.detail);
        const Face& side = cylinder->getVolumeFace(1);
        ASSERT_EQ(Face::FACE_KIND_SIDE | Face::FACE_KIND_OUTER, side.mTypeMask);
        for (S32 ring = 0; ring < side.mNumT; ++ring)
        {
            const KZVector4a& first = side.mNormals[side.mNumS * ring];
            const KZVector4a& last = side.mNormals[side.mNumS * ring + side.mNumS - 1];
            EXPECT_EQ(c.welded, sameXYZ(first, last)) << c.detail << " ring " << ring;
        }
    }
}

TEST(KZVolume, FaceOrderOfCutAndClosedShapes)
{
    KZVolumeParams cutCylinder = shape(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_LINE);
    cutCylinder.setBeginAndEndS(0.f, 0.5f);
    constexpr U32 kOpen = Face::FACE_KIND_OPEN;
    constexpr U32 kEnd = Face::FACE_KIND_END | Face::FACE_KIND_FLAT | kOpen;
    const struct
    {
        const char* what;
        KZVolumeParams params;
        std::vector<U32> kinds;
    } cases[] = {
        {"cut cylinder", cutCylinder,
         {kTopCap | kOpen, Face::FACE_KIND_SIDE | Face::FACE_KIND_OUTER | kOpen, kBottomCap | kOpen, kEnd, kEnd}},
        {"torus", shape(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_CIRCLE), {Face::FACE_KIND_SIDE | Face::FACE_KIND_OUTER}},
    };
    for (const auto& c : cases)
    {
        const KZPointer<KZVolume> volume = volumeOf(c.params, 1.f);
        ASSERT_EQ(S32(c.kinds.size()), volume->getNumVolumeFaces()) << c.what;
        for (size_t i = 0; i < c.kinds.size(); ++i)
            EXPECT_EQ(c.kinds[i], volume->getVolumeFace(S32(i)).mTypeMask) << c.what << " face " << i;
    }
}

TEST(KZVolume, LevelOfDetailScaleBias)
{
    const struct
    {
        const char* what;
        KZVolumeParams params;
        KZVector3 bias;
    } cases[] = {
        {"box", KZVolumeParams(), KZVector3(0.5f, 0.5f, 0.5f)},
        {"cylinder", shape(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_LINE), KZVector3(0.6f, 0.6f, 0.f)},
        {"torus", shape(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_CIRCLE), KZVector3(0.6f, 0.6f, 0.6f)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bias, volumeOf(c.params, 1.f)->getLODScaleBias()) << c.what;
}

TEST(KZVolume, TriangleEstimatePerLevel)
{
    KZVolumeParams twistedTorus = shape(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_CIRCLE);
    twistedTorus.setTwistEnd(1.f);
    const struct
    {
        const char* what;
        KZVolumeParams params;
        std::array<S32, 4> counts;
    } cases[] = {
        // 2Q + (P - 1)(2Q - 2) for P path and Q profile points.
        {"box", KZVolumeParams(), {18, 18, 18, 18}},
        {"cylinder", shape(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_LINE), {26, 38, 62, 98}},
        {"torus", shape(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_CIRCLE), {74, 164, 452, 1154}},
        {"twisted torus", twistedTorus, {86, 218, 662, 1730}},
        {"arc", shape(KZ_PCODE_PROFILE_SQUARE, KZ_PCODE_PATH_ARC), {42, 42, 42, 42}},
    };
    for (const auto& c : cases)
    {
        std::array<S32, 4> counts{};
        KZVolume::getLoDTriangleCounts(c.params, counts);
        EXPECT_EQ(c.counts, counts) << c.what;
    }
}

TEST(KZVolume, SingleFaceVolumesAndFaceCopies)
{
    const KZPointer<KZVolume> empty = volumeOf(KZVolumeParams(), 1.f, true);
    EXPECT_EQ(0, empty->getNumVolumeFaces());
    EXPECT_EQ(-2, empty->getSculptLevel());
    empty->copyFacesFrom({});
    EXPECT_EQ(0, empty->getSculptLevel());

    const KZPointer<KZVolume> box = volumeOf(KZVolumeParams(), 1.f);
    empty->copyVolumeFaces(box.get());
    ASSERT_EQ(6, empty->getNumVolumeFaces());
    EXPECT_EQ(indicesOf(box->getVolumeFace(0)), indicesOf(empty->getVolumeFace(0)));
    std::vector<Face> faces;
    box->copyFacesTo(faces);
    EXPECT_EQ(6u, faces.size());
    box->copyVolumeFaces(box.get());
    EXPECT_EQ(6, box->getNumVolumeFaces());
    EXPECT_EQ(0, box->getSculptLevel());
}

TEST(KZVolume, MeshAssetFlags)
{
    const KZPointer<KZVolume> volume = volumeOf(KZVolumeParams(), 1.f);
    volume->setMeshAssetUnavaliable(true);
    EXPECT_TRUE(volume->isMeshAssetUnavaliable());
    volume->setMeshAssetLoaded(true);
    EXPECT_TRUE(volume->isMeshAssetLoaded());
    EXPECT_FALSE(volume->isMeshAssetUnavaliable());
    volume->setMeshAssetUnavaliable(true);
    EXPECT_FALSE(volume->isMeshAssetUnavaliable());
}

TEST(KZVolume, RebuildingALoadedMeshReadsOnlyTheProfileFacesThatExist)
{
    KZVolumeParams params;
    params.setSculptID(KZUUID("00000000-0000-0000-0000-000000000005"), SCULPT_KIND_MESH);
    const KZPointer<KZVolume> volume = volumeOf(params, 1.f);
    ASSERT_EQ(6, volume->getNumVolumeFaces());

    // Eight mesh faces arrive, more than the box profile has.
    std::vector<Face> meshFaces(8);
    for (S32 i = 0; i < 8; ++i)
    {
        meshFaces[size_t(i)].mID = 100 + i;
        ASSERT_TRUE(meshFaces[size_t(i)].resizeVertices(3));
    }
    volume->copyFacesFrom(meshFaces);
    volume->setMeshAssetLoaded(true);
    EXPECT_EQ(8, volume->getNumFaces());

    volume->createVolumeFaces();
    ASSERT_EQ(8, volume->getNumVolumeFaces());
    EXPECT_EQ(0, volume->getVolumeFace(0).mID);
    EXPECT_EQ(106, volume->getVolumeFace(6).mID);
    EXPECT_EQ(107, volume->getVolumeFace(7).mID);
    EXPECT_EQ(3, volume->getVolumeFace(7).mNumVertices);
}

TEST(KZVolume, FlexiblePrimRebuildsFromThePointsItWrites)
{
    kztest::KZLogCapture log;
    KZVolumeParams params;
    params.setType(KZ_PCODE_PROFILE_SQUARE, KZ_PCODE_PATH_FLEXIBLE);
    const KZPointer<KZVolume> volume = new KZVolume(params, 1.f, false, true);
    ASSERT_EQ(6, volume->getNumVolumeFaces());
    EXPECT_EQ(2, volume->getVolumeFace(1).mNumT);

    // Five path points: the faces go until the points are written.
    ASSERT_TRUE(volume->resizePath(5));
    EXPECT_EQ(0, volume->getNumVolumeFaces());
    volume->createVolumeFaces();
    EXPECT_EQ(0, volume->getNumVolumeFaces());
    EXPECT_EQ(1u, log.count("Volume faces not built"));

    auto writePoints = [&volume](F32 lean)
    {
        auto& points = volume->getPath().getPath();
        for (S32 i = 0; i < 5; ++i)
        {
            KZPath::PathPt& point = points[i];
            point.mRot = KZMatrix4a();
            point.mPos = KZVector4a(lean * F32(i), 0.f, F32(i) * 0.25f - 0.5f, 0.f);
            point.mScale = KZVector4a(1.f, 1.f, 0.f, 1.f);
            point.mTexT = F32(i) * 0.25f;
        }
    };
    writePoints(0.f);
    volume->regen();
    ASSERT_EQ(6, volume->getNumVolumeFaces());
    const Face& side = volume->getVolumeFace(1);
    EXPECT_EQ(5, side.mNumT);
    EXPECT_EQ(10, side.mNumVertices);
    const KZVector4a* positions = side.mPositions;
    const U16* indices = side.mIndices;

    // The same count again: a partial rebuild in the same arrays.
    writePoints(0.1f);
    volume->regen();
    EXPECT_EQ(positions, side.mPositions);
    EXPECT_EQ(indices, side.mIndices);
    expectNear(0.4f - 0.5f, -0.5f, 0.5f, side.mPositions[8], kCorner, "leaning top");
}

TEST(KZVolume, MeshPointStatistic)
{
    const S32 before = KZVolume::sNumMeshPoints;
    {
        const KZPointer<KZVolume> box = volumeOf(KZVolumeParams(), 1.f);
        EXPECT_EQ(before + 10, KZVolume::sNumMeshPoints);
    }
    EXPECT_EQ(before, KZVolume::sNumMeshPoints);
}

TEST(KZVolume, CircleBelowHalfDetailHasNothingToDraw)
{
    const KZPointer<KZVolume> volume = volumeOf(shape(KZ_PCODE_PROFILE_SQUARE, KZ_PCODE_PATH_CIRCLE), 0.1f);
    EXPECT_TRUE(volume->getMesh().empty());
    S32 vertices = -1;
    EXPECT_EQ(0, volume->getNumTriangles(&vertices));
    EXPECT_EQ(0, vertices);
}

TEST(KZVolumeDeathTest, AFaceOfNoKindIsFatal)
{
    auto buildUnknown = []
    {
        kztest::installFatalHook();
        const KZPointer<KZVolume> volume = new KZVolume(KZVolumeParams(), 1.f);
        KZVolumeFace face;
        face.create(volume.get());
    };
    EXPECT_DEATH(buildUnknown(), kztest::exactFatalPattern("Unknown/uninitialized face type!"));
}
