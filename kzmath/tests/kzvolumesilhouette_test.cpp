// Outline edges of prim volumes.
#include "kzlogcapture.h"
#include "kzvolume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    KZPointer<KZVolume> volumeOf(const KZVolumeParams& params, F32 detail)
    {
        return KZPointer<KZVolume>(new KZVolume(params, detail));
    }
}

TEST(KZVolumeSilhouette, EdgeListOfOneQuadSideAndOneCellCaps)
{
    const KZPointer<KZVolume> box = volumeOf(KZVolumeParams(), 1.f);
    const struct
    {
        const char* what;
        S32 face;
        std::vector<S32> edges;
    } cases[] = {
        {"top cap", 0, {-1, -1, 0, -1, -1, 0}},
        {"flat side: only the diagonal is shared", 1, {1, -1, -1, -1, -1, 0}},
        {"bottom cap", 5, {-1, -1, 0, -1, -1, 0}},
    };
    for (const auto& c : cases)
    {
        std::vector<S32> edges;
        box->getVolumeFace(c.face).generateSilhouetteEdge(box.get(), edges);
        EXPECT_EQ(c.edges, edges) << c.what;
    }
}

TEST(KZVolumeSilhouette, BoxSeenFromEachAxis)
{
    const KZPointer<KZVolume> box = volumeOf(KZVolumeParams(), 1.f);
    const KZVector3 views[] = {{3.f, 0.f, 0.f}, {-3.f, 0.f, 0.f}, {0.f, 3.f, 0.f},
                               {0.f, -3.f, 0.f}, {0.f, 0.f, 3.f}, {0.f, 0.f, -3.f}};
    KZMatrix4 move;
    move.mMatrix[3][0] = 10.f;
    for (const KZVector3& view : views)
    {
        std::vector<KZVector3> vertices{KZVector3(1.f, 2.f, 3.f)}, normals;
        box->generateSilhouetteVertices(vertices, normals, view, move, KZMatrix3(), 0xffffffffu);
        // Four border edges per face, never a diagonal, whatever the view.
        EXPECT_EQ(48u, vertices.size());
        EXPECT_EQ(48u, normals.size());
        for (const KZVector3& v : vertices)
        {
            EXPECT_NEAR(10.f, std::fabs(v.mV[VX]), 0.5f + 1e-5f);
            EXPECT_NEAR(0.5f, std::fabs(v.mV[VY]), 1e-5f);
            EXPECT_NEAR(0.5f, std::fabs(v.mV[VZ]), 1e-5f);
        }
        for (const KZVector3& n : normals)
            EXPECT_NEAR(1.f, n.length(), 1e-3f);
        // Borders run along one axis; a diagonal would change two.
        for (size_t e = 0; e + 1 < vertices.size(); e += 2)
        {
            int changed = 0;
            for (int axis = 0; axis < 3; ++axis)
                changed += std::fabs(vertices[e].mV[axis] - vertices[e + 1].mV[axis]) > 1e-5f;
            EXPECT_EQ(1, changed) << "edge " << e / 2;
        }
    }

    // Only the faces in the mask: the top cap alone.
    std::vector<KZVector3> vertices, normals;
    box->generateSilhouetteVertices(vertices, normals, views[0], KZMatrix4(), KZMatrix3(), 0x1u);
    EXPECT_EQ(8u, vertices.size());
}

TEST(KZVolumeSilhouette, FaceWithMoreEdgesThanIndicesStaysInBounds)
{
    kztest::KZLogCapture log;
    const KZPointer<KZVolume> box = volumeOf(KZVolumeParams(), 1.f);
    const struct
    {
        const char* what;
        S32 face;
        S32 numS, numT;
    } cases[] = {
        {"side claiming a 5 x 5 grid over one quad", 1, 5, 5},
        {"side claiming a 2 x 40 grid", 2, 2, 40},
        {"side claiming fewer quads than it holds", 3, 1, 2},
    };
    for (const auto& c : cases)
    {
        KZVolumeFace& face = box->getVolumeFace(c.face);
        face.mNumS = c.numS;
        face.mNumT = c.numT;
        std::vector<S32> edges{7};
        face.generateSilhouetteEdge(box.get(), edges);
        EXPECT_EQ(std::vector<S32>{7}, edges) << c.what;
    }
    EXPECT_TRUE(log.contains("does not hold"));

    // The outline skips those faces and keeps the rest (face 4's border).
    std::vector<KZVector3> vertices, normals;
    box->generateSilhouetteVertices(vertices, normals, KZVector3(3.f, 0.f, 0.f), KZMatrix4(), KZMatrix3(), 0x1eu);
    EXPECT_EQ(8u, vertices.size());

    // A cap of a detailed box cut down to one cell no longer holds its grid.
    log.clear();
    const KZPointer<KZVolume> detailed = volumeOf(KZVolumeParams(), 4.f);
    KZVolumeFace& cap = detailed->getVolumeFace(0);
    ASSERT_GT((detailed->getProfile().getTotal() - 1) / 4, 1);
    const std::vector<U16> kept(cap.mIndices, cap.mIndices + 6);
    ASSERT_TRUE(cap.resizeIndices(6));
    std::copy(kept.begin(), kept.end(), cap.mIndices);
    std::vector<S32> edges;
    cap.generateSilhouetteEdge(detailed.get(), edges);
    EXPECT_TRUE(edges.empty());
    EXPECT_TRUE(log.contains("does not hold"));
}

TEST(KZVolumeSilhouette, UnknownFaceKindWarns)
{
    kztest::KZLogCapture log;
    const KZPointer<KZVolume> box = volumeOf(KZVolumeParams(), 1.f);
    KZVolumeFace& face = box->getVolumeFace(1);
    face.mTypeMask = 0;
    std::vector<S32> edges;
    face.generateSilhouetteEdge(box.get(), edges);
    EXPECT_TRUE(edges.empty());
    EXPECT_TRUE(log.contains("Unknown/uninitialized face type!"));
}

namespace
{
    KZVolumeParams cylinderParams()
    {
        KZVolumeParams params;
        params.setType(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_LINE);
        return params;
    }
}

TEST(KZVolumeSilhouette, CylinderRimsAndTheEdgesWhereItTurnsAway)
{
    const KZPointer<KZVolume> cylinder = volumeOf(cylinderParams(), 1.f);
    ASSERT_EQ(3, cylinder->getNumVolumeFaces());
    const KZVolumeFace& side = cylinder->getVolumeFace(1);
    ASSERT_TRUE(side.mTypeMask & KZVolumeFace::FACE_KIND_SIDE);
    ASSERT_FALSE(side.mTypeMask & KZVolumeFace::FACE_KIND_FLAT);
    ASSERT_EQ(2, side.mNumT);
    const S32 quads = side.mNumS - 1;
    ASSERT_GT(quads, 4);

    // Wraps across the seam in s, not in t: every quad has a rim on both
    // rows; its left and right neighbours are the quads beside it.
    std::vector<S32> edges;
    side.generateSilhouetteEdge(cylinder.get(), edges);
    ASSERT_EQ(size_t(side.mNumIndices), edges.size());
    for (S32 s = 0; s < quads; ++s)
    {
        const S32* quad = &edges[size_t(6 * s)];
        EXPECT_EQ(-1, quad[1]) << s;
        EXPECT_EQ(-1, quad[3]) << s;
        EXPECT_EQ(2 * ((s + quads - 1) % quads) + 1, quad[2]) << s;
        EXPECT_EQ(2 * ((s + 1) % quads), quad[4]) << s;
        EXPECT_EQ(2 * s + 1, quad[0]) << s;
        EXPECT_EQ(2 * s, quad[5]) << s;
    }

    // Seen from far along +x (a little off the axis, so that no quad is
    // seen edge on): the rims of the side, then two upright edges where the
    // facing turns, each given by both of its triangles. The round caps add
    // nothing.
    KZMatrix4 identity;
    std::vector<KZVector3> vertices, normals;
    cylinder->generateSilhouetteVertices(vertices, normals, KZVector3(20.f, 0.37f, 0.f), identity, KZMatrix3(),
                                         0xffffffffu);
    ASSERT_EQ(vertices.size(), normals.size());
    size_t rims = 0, uprights = 0;
    for (size_t e = 0; e + 1 < vertices.size(); e += 2)
    {
        const KZVector3& a = vertices[e];
        const KZVector3& b = vertices[e + 1];
        if (std::fabs(a.mV[VZ] - b.mV[VZ]) < 1e-5f)
        {
            ++rims;
            EXPECT_NEAR(0.5f, std::fabs(a.mV[VZ]), 1e-5f);
            continue;
        }
        ++uprights;
        // Upright, and within one quad of where the side is seen edge on
        // (close to y = +-0.5 from this far away).
        EXPECT_NEAR(a.mV[VX], b.mV[VX], 1e-5f);
        EXPECT_NEAR(a.mV[VY], b.mV[VY], 1e-5f);
        const F32 angle = std::fabs(std::atan2(a.mV[VY], a.mV[VX]));
        EXPECT_NEAR(F_PI / 2.f, angle, F_TWO_PI / F32(quads) + 1e-3f) << a;
    }
    EXPECT_EQ(size_t(2 * quads), rims);
    EXPECT_EQ(4u, uprights);

    // Only the caps: round caps have no edge list.
    cylinder->generateSilhouetteVertices(vertices, normals, KZVector3(20.f, 0.37f, 0.f), identity, KZMatrix3(), 0x5u);
    EXPECT_TRUE(vertices.empty());
}

TEST(KZVolumeSilhouette, ShapesWithoutOutline)
{
    KZVolumeParams mesh;
    mesh.setSculptID(KZUUID("00000000-0000-0000-0000-000000000005"), SCULPT_KIND_MESH);
    KZVolumeParams hollow;
    hollow.setHollow(0.5f);
    KZVolumeParams cut;
    cut.setBeginAndEndT(0.f, 0.5f);
    KZVolumeParams triangle;
    triangle.setType(KZ_PCODE_PROFILE_TRIANGLE_3, KZ_PCODE_PATH_LINE);
    const struct
    {
        const char* what;
        KZVolumeParams params;
        bool meshLoaded;
        std::vector<bool> capHasEdges; // by face, for the cap faces only
    } cases[] = {
        {"plain box", KZVolumeParams(), false, {true, true}},
        {"mesh volume", mesh, false, {true, true}},
        {"box with its mesh asset loaded", KZVolumeParams(), true, {false, false}},
        {"hollow box", hollow, false, {false, false}},
        {"box cut along its path", cut, false, {false, false}},
        {"triangular prism", triangle, false, {false, false}},
    };
    for (const auto& c : cases)
    {
        const KZPointer<KZVolume> volume = volumeOf(c.params, 1.f);
        volume->setMeshAssetLoaded(c.meshLoaded);
        size_t cap = 0;
        for (S32 f = 0; f < volume->getNumVolumeFaces(); ++f)
        {
            const KZVolumeFace& face = volume->getVolumeFace(f);
            if (!(face.mTypeMask & KZVolumeFace::FACE_KIND_CAP))
                continue;
            std::vector<S32> edges{42};
            face.generateSilhouetteEdge(volume.get(), edges);
            ASSERT_LT(cap, c.capHasEdges.size()) << c.what;
            if (c.capHasEdges[cap++])
                EXPECT_EQ(size_t(face.mNumIndices), edges.size()) << c.what << " face " << f;
            else
                EXPECT_EQ(std::vector<S32>{42}, edges) << c.what << " face " << f;
        }
        EXPECT_EQ(c.capHasEdges.size(), cap) << c.what;
    }

    // A mesh volume outlines nothing, and the lists are emptied first.
    const KZPointer<KZVolume> volume = volumeOf(mesh, 1.f);
    std::vector<KZVector3> vertices{KZVector3(1.f, 2.f, 3.f)}, normals{KZVector3(0.f, 0.f, 1.f)};
    volume->generateSilhouetteVertices(vertices, normals, KZVector3(3.f, 0.f, 0.f), KZMatrix4(), KZMatrix3(),
                                       0xffffffffu);
    EXPECT_TRUE(vertices.empty());
    EXPECT_TRUE(normals.empty());
}

TEST(KZVolumeSilhouette, GriddedCapsOfABoxAtHigherDetail)
{
    const KZPointer<KZVolume> box = volumeOf(KZVolumeParams(), 4.f);
    const S32 grid = (box->getProfile().getTotal() - 1) / 4;
    ASSERT_GT(grid, 1);
    for (S32 f : {0, box->getNumVolumeFaces() - 1})
    {
        const KZVolumeFace& cap = box->getVolumeFace(f);
        ASSERT_TRUE(cap.mTypeMask & KZVolumeFace::FACE_KIND_CAP);
        std::vector<S32> edges;
        cap.generateSilhouetteEdge(box.get(), edges);
        ASSERT_EQ(size_t(6 * grid * grid), edges.size());
        // Two border edges per cell along the grid's rim: 4 G of them.
        EXPECT_EQ(4 * grid, S32(std::count(edges.begin(), edges.end(), -1))) << f;
    }
    // Each cap outlines its square: 4 G edges from any view.
    std::vector<KZVector3> vertices, normals;
    box->generateSilhouetteVertices(vertices, normals, KZVector3(0.f, 0.f, -5.f), KZMatrix4(), KZMatrix3(), 0x1u);
    EXPECT_EQ(size_t(2 * 4 * grid), vertices.size());
    for (const KZVector3& v : vertices)
    {
        EXPECT_NEAR(0.5f, v.mV[VZ], 1e-5f);
        EXPECT_NEAR(0.5f, std::max(std::fabs(v.mV[VX]), std::fabs(v.mV[VY])), 1e-5f) << v;
    }
}

TEST(KZVolumeSilhouette, DegenerateTriangleTakesItsNeighboursFacing)
{
    const struct
    {
        const char* what;
        S32 degenerate; // triangle of the one-quad side made a sliver
        size_t edges;   // emitted
    } cases[] = {
        // Undecided at its turn: it takes its neighbour's facing and emits
        // nothing; the neighbour emits its two borders.
        {"first triangle", 0, 2},
        // Given the first one's facing before its turn: it emits its two
        // borders like any triangle.
        {"second triangle", 1, 4},
    };
    for (const auto& c : cases)
    {
        const KZPointer<KZVolume> box = volumeOf(KZVolumeParams(), 1.f);
        KZVolumeFace& side = box->getVolumeFace(1);
        ASSERT_EQ(6, side.mNumIndices);
        const U16* mine = side.mIndices + 3 * c.degenerate;
        const U16* other = side.mIndices + 3 * (1 - c.degenerate);
        // The corner only this triangle uses moves onto the middle of the
        // shared edge.
        std::vector<U16> shared;
        U16 lone = 0;
        for (int k = 0; k < 3; ++k)
        {
            if (std::find(other, other + 3, mine[k]) != other + 3)
                shared.push_back(mine[k]);
            else
                lone = mine[k];
        }
        ASSERT_EQ(2u, shared.size()) << c.what;
        side.mPositions[lone] = (side.mPositions[shared[0]] + side.mPositions[shared[1]]) * 0.5f;

        std::vector<KZVector3> vertices, normals;
        box->generateSilhouetteVertices(vertices, normals, KZVector3(0.f, -5.f, 0.f), KZMatrix4(), KZMatrix3(), 0x2u);
        EXPECT_EQ(2 * c.edges, vertices.size()) << c.what;
    }
}

TEST(KZVolumeSilhouette, FaceNumbersFromThirtyTwoWrapInTheMask)
{
    const KZPointer<KZVolume> box = volumeOf(KZVolumeParams(), 1.f);
    std::vector<KZVolumeFace> faces(34, box->getVolumeFace(1));
    box->copyFacesFrom(faces);
    std::vector<KZVector3> vertices, normals;
    // Bit 1 selects faces 1 and 33.
    box->generateSilhouetteVertices(vertices, normals, KZVector3(0.f, -5.f, 0.f), KZMatrix4(), KZMatrix3(), 0x2u);
    EXPECT_EQ(16u, vertices.size());
}
