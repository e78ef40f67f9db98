// Storage of volume faces: the vertex and index blocks, their limits, and
// copies.
#include "kzvolumeface.h"

#include "kzallocationwatch.h"
#include "kzlogcapture.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
    bool same(const KZVector4a& a, const KZVector4a& b)
    {
        return a[VX] == b[VX] && a[VY] == b[VY] && a[VZ] == b[VZ] && a[VW] == b[VW];
    }

    bool lineAligned(const void* block)
    {
        return (reinterpret_cast<std::uintptr_t>(block) & 63) == 0;
    }

    // A face of n vertices and 3 (n - 2) indices with recognisable contents.
    void fill(KZVolumeFace& face, S32 vertices, bool tangents)
    {
        ASSERT_TRUE(face.resizeVertices(vertices));
        ASSERT_TRUE(face.resizeIndices(3 * (vertices - 2)));
        for (S32 i = 0; i < vertices; ++i)
        {
            face.mPositions[i] = KZVector4a(F32(i), 1.f, 2.f, 0.f);
            face.mNormals[i] = KZVector4a(0.f, 0.f, F32(i), 0.f);
            face.mTexCoords[i] = KZVector2(F32(i), 0.5f);
        }
        for (S32 i = 0; i < face.mNumIndices; ++i)
            face.mIndices[i] = U16(i % vertices);
        if (tangents)
        {
            ASSERT_TRUE(face.allocateTangents(vertices));
            for (S32 i = 0; i < vertices; ++i)
                face.mTangents[i] = KZVector4a(1.f, F32(i), 0.f, 1.f);
        }
        face.mID = 3;
        face.mTypeMask = KZVolumeFace::FACE_KIND_SIDE;
        face.mNumS = vertices;
        face.mNumT = 1;
        face.mExtents[0] = KZVector4a(-1.f);
        face.mOptimized = true;
        face.mNormalizedScale = KZVector3(2.f, 3.f, 4.f);
        face.mTexCoordExtents[1] = KZVector2(9.f, 9.f);
    }

    void expectSameContents(const KZVolumeFace& expected, const KZVolumeFace& actual)
    {
        ASSERT_EQ(expected.mNumVertices, actual.mNumVertices);
        ASSERT_EQ(expected.mNumIndices, actual.mNumIndices);
        for (S32 i = 0; i < expected.mNumVertices; ++i)
        {
            EXPECT_TRUE(same(expected.mPositions[i], actual.mPositions[i])) << i;
            EXPECT_TRUE(same(expected.mNormals[i], actual.mNormals[i])) << i;
            EXPECT_EQ(expected.mTexCoords[i], actual.mTexCoords[i]) << i;
        }
        for (S32 i = 0; i < expected.mNumIndices; ++i)
            EXPECT_EQ(expected.mIndices[i], actual.mIndices[i]) << i;
        EXPECT_EQ(expected.mID, actual.mID);
        EXPECT_EQ(expected.mTypeMask, actual.mTypeMask);
        EXPECT_EQ(expected.mNumS, actual.mNumS);
        EXPECT_EQ(expected.mOptimized, actual.mOptimized);
        EXPECT_EQ(expected.mNormalizedScale, actual.mNormalizedScale);
        EXPECT_TRUE(same(expected.getMin(), actual.getMin()));
    }
}

TEST(KZVolumeFace, ANewFaceHasUnitExtentsAndNoArrays)
{
    const KZVolumeFace face;
    EXPECT_TRUE(same(face.getMin(), KZVector4a(-0.5f)));
    EXPECT_TRUE(same(face.getMax(), KZVector4a(0.5f)));
    EXPECT_EQ(nullptr, face.mPositions);
    EXPECT_EQ(nullptr, face.mNormals);
    EXPECT_EQ(nullptr, face.mTexCoords);
    EXPECT_EQ(nullptr, face.mIndices);
    EXPECT_EQ(nullptr, face.mTangents);
    EXPECT_EQ(0, face.mNumVertices);
    EXPECT_EQ(0, face.mNumIndices);
    EXPECT_EQ(KZVector3(1.f, 1.f, 1.f), face.mNormalizedScale);
}

TEST(KZVolumeFace, VertexBlockHoldsPositionsNormalsAndPaddedTextureCoordinates)
{
    kztest::KZAllocationWatch watch;
    KZVolumeFace face;
    ASSERT_TRUE(face.resizeVertices(3));
    EXPECT_EQ(3, face.mNumVertices);
    EXPECT_EQ(3, face.mNumAllocatedVertices);
    EXPECT_TRUE(lineAligned(face.mPositions));
    EXPECT_EQ(face.mPositions + 3, face.mNormals);
    EXPECT_EQ(reinterpret_cast<KZVector2*>(face.mNormals + 3), face.mTexCoords);
    if (kztest::KZAllocationWatch::available())
    {
        // 3 x 32 bytes and 24 bytes of texture coordinates rounded to 32.
        EXPECT_EQ(3u * 32 + 32, watch.largest());
    }

    ASSERT_TRUE(face.resizeVertices(0));
    EXPECT_EQ(nullptr, face.mPositions);
    EXPECT_EQ(nullptr, face.mNormals);
    EXPECT_EQ(nullptr, face.mTexCoords);
    EXPECT_EQ(0, face.mNumVertices);
    EXPECT_EQ(0, face.mNumAllocatedVertices);
}

TEST(KZVolumeFace, IndexBlockIsRoundedToSixteenBytes)
{
    kztest::KZAllocationWatch watch;
    KZVolumeFace face;
    ASSERT_TRUE(face.resizeIndices(7));
    EXPECT_EQ(7, face.mNumIndices);
    if (kztest::KZAllocationWatch::available())
    {
        EXPECT_EQ(16u, watch.largest());
    }
    ASSERT_TRUE(face.resizeIndices(0));
    EXPECT_EQ(nullptr, face.mIndices);
}

TEST(KZVolumeFace, SizesBeyondWhatSixteenBitIndicesAddressAreRefused)
{
    kztest::KZLogCapture log;
    const struct
    {
        S32 vertices;
        S32 indices;
    } cases[] = {{KZVolumeFace::kMaxVertices + 1, 3}, {-1, 3}, {3, KZVolumeFace::kMaxIndices + 1}, {3, -3}};
    for (const auto& c : cases)
    {
        KZVolumeFace face;
        fill(face, 4, true);
        const bool verticesOk = face.resizeVertices(c.vertices);
        const bool indicesOk = face.resizeIndices(c.indices);
        EXPECT_FALSE(verticesOk && indicesOk) << c.vertices << " " << c.indices;
        if (!verticesOk)
        {
            EXPECT_EQ(0, face.mNumVertices);
            EXPECT_EQ(nullptr, face.mPositions);
            EXPECT_EQ(nullptr, face.mTangents);
        }
        if (!indicesOk)
        {
            EXPECT_EQ(0, face.mNumIndices);
            EXPECT_EQ(nullptr, face.mIndices);
        }
    }
    EXPECT_EQ(4u, log.count("Refusing a face of "));
    EXPECT_TRUE(KZVolumeFace().resizeVertices(KZVolumeFace::kMaxVertices));
}

TEST(KZVolumeFace, CopiesCarryVerticesIndicesAndTangents)
{
    KZVolumeFace source;
    fill(source, 5, true);

    const KZVolumeFace constructed(source);
    expectSameContents(source, constructed);
    ASSERT_NE(nullptr, constructed.mTangents);
    EXPECT_NE(source.mTangents, constructed.mTangents);
    for (S32 i = 0; i < 5; ++i)
        EXPECT_TRUE(same(source.mTangents[i], constructed.mTangents[i])) << i;
    // Texture-coordinate extents are not copied: a new copy has them zero.
    EXPECT_EQ(KZVector2(0.f, 0.f), constructed.mTexCoordExtents[1]);

    KZVolumeFace assigned;
    fill(assigned, 3, false);
    assigned.mTexCoordExtents[1] = KZVector2(7.f, 7.f);
    assigned = source;
    expectSameContents(source, assigned);
    ASSERT_NE(nullptr, assigned.mTangents);
    EXPECT_EQ(KZVector2(7.f, 7.f), assigned.mTexCoordExtents[1]);

    // Copying a face without tangents drops the target's.
    KZVolumeFace plain;
    fill(plain, 4, false);
    assigned = plain;
    expectSameContents(plain, assigned);
    EXPECT_EQ(nullptr, assigned.mTangents);

    // And an empty face leaves no blocks.
    assigned = KZVolumeFace();
    EXPECT_EQ(nullptr, assigned.mPositions);
    EXPECT_EQ(nullptr, assigned.mIndices);
    EXPECT_EQ(0, assigned.mNumVertices);
}

TEST(KZVolumeFace, AssigningAFaceToItselfChangesNothing)
{
    KZVolumeFace face;
    fill(face, 6, true);
    const KZVolumeFace before(face);
    const KZVector4a* positions = face.mPositions;
    KZVolumeFace& alias = face;
    face = alias;
    EXPECT_EQ(positions, face.mPositions);
    expectSameContents(before, face);
}
