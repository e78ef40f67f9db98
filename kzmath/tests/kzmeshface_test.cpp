// Mesh level-of-detail blocks decoded into faces, and the face optimiser.
#include "kzlogcapture.h"
#include "kzpointer.h"
#include "kzsdbuild.h"
#include "kztangentarray.h"
#include "kzuziphelper.h"
#include "kzvolume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using kztest::arrayOf;
using kztest::mapOf;

namespace
{
    KZSD::Binary u16s(std::initializer_list<U32> values)
    {
        KZSD::Binary out;
        for (U32 v : values)
        {
            out.push_back(U8(v & 0xff));
            out.push_back(U8(v >> 8));
        }
        return out;
    }

    // A triangle in the z = 0 plane at the domain's corners, normals +z,
    // texture coordinates along x and y, and one dangling index.
    KZSD triangleFace()
    {
        return mapOf({{"Position", u16s({0, 0, 0, 65535, 0, 0, 0, 65535, 0})},
                      {"PositionDomain", mapOf({{"Min", arrayOf({-1.0, -2.0, 0.0})}, {"Max", arrayOf({1.0, 2.0, 0.0})}})},
                      {"Normal", u16s({32768, 32768, 65535, 32768, 32768, 65535, 32768, 32768, 65535})},
                      {"TexCoord0", u16s({0, 0, 65535, 0, 0, 65535})},
                      {"TexCoord0Domain", mapOf({{"Min", arrayOf({0.0, 0.0})}, {"Max", arrayOf({1.0, 1.0})}})},
                      {"TriangleList", u16s({0, 1, 2, 1})},
                      // Joint 3 at full weight; joints 1 and 2 halved; no influence.
                      {"Weights", KZSD::Binary{3, 0xff, 0xff, 0xff, 1, 0x00, 0x80, 2, 0x00, 0x80, 0xff, 0xff}}});
    }

    KZPointer<KZVolume> meshVolume(U8 flags)
    {
        KZVolumeParams params;
        params.setSculptID(KZUUID("00000000-0000-0000-0000-00000000000b"), U8(SCULPT_KIND_MESH | flags));
        return KZPointer<KZVolume>(new KZVolume(params, 1.f, true));
    }

    bool unpack(KZVolume& volume, const KZSD& faces)
    {
        const std::string block = zip_kzsd(faces);
        return volume.unpackVolumeFaces(reinterpret_cast<const U8*>(block.data()), S32(block.size()));
    }

    S32 findVertex(const KZVolumeFace& face, F32 x, F32 y)
    {
        for (S32 v = 0; v < face.mNumVertices; ++v)
            if (std::fabs(face.mPositions[v][VX] - x) < 1e-6f && std::fabs(face.mPositions[v][VY] - y) < 1e-6f)
                return v;
        return -1;
    }

    void expectUnitOrthogonalTangents(const KZVolumeFace& face)
    {
        ASSERT_NE(face.mTangents, nullptr);
        for (S32 v = 0; v < face.mNumVertices; ++v)
        {
            EXPECT_NEAR(face.mTangents[v].getLength3(), 1.f, 1e-4f) << v;
            EXPECT_NEAR(face.mTangents[v].dot3(face.mNormals[v])[VX], 0.f, 1e-4f) << v;
            EXPECT_EQ(std::fabs(face.mTangents[v][VW]), 1.f);
        }
    }
}

TEST(KZMeshFace, DecodesEndPointsWeightsAndDropsPartialTriangle)
{
    kztest::KZLogCapture log;
    KZPointer<KZVolume> volume = meshVolume(0);
    ASSERT_TRUE(unpack(*volume, arrayOf({triangleFace()})));
    EXPECT_TRUE(log.contains("Incomplete triangle discarded from face! Indices count 4"));
    EXPECT_FALSE(log.contains("Vertex weight count does not match vertex count!"));
    EXPECT_EQ(volume->getSculptLevel(), 0);
    const KZVolumeFace& face = volume->getVolumeFace(0);
    ASSERT_EQ(face.mNumVertices, 3);
    ASSERT_EQ(face.mNumIndices, 3);
    EXPECT_TRUE(face.mOptimized);
    const S32 origin = findVertex(face, -1.f, -2.f);
    const S32 xEnd = findVertex(face, 1.f, -2.f);
    const S32 yEnd = findVertex(face, -1.f, 2.f);
    ASSERT_GE(origin, 0);
    ASSERT_GE(xEnd, 0);
    ASSERT_GE(yEnd, 0);
    EXPECT_FLOAT_EQ(face.mTexCoords[xEnd].mV[VX], 1.f);
    EXPECT_FLOAT_EQ(face.mTexCoords[yEnd].mV[VY], 1.f);
    ASSERT_NE(face.mWeights, nullptr);
    EXPECT_FLOAT_EQ(face.mWeights[origin][VX], 3.999f);
    EXPECT_NEAR(face.mWeights[xEnd][VX], 1.5f, 1e-4f);
    EXPECT_NEAR(face.mWeights[xEnd][VY], 2.5f, 1e-4f);
    EXPECT_FLOAT_EQ(face.mWeights[yEnd][VX], 0.999f);
    expectUnitOrthogonalTangents(face);
    EXPECT_FLOAT_EQ(face.getMin()[VX], -1.f);
    EXPECT_FLOAT_EQ(face.getMax()[VY], 2.f);
}

TEST(KZMeshFace, MirrorAndInvertFlipNormalsAndWinding)
{
    struct Case
    {
        const char* name;
        U8 flags;
        F32 positionSign;
        F32 normalZ;
        F32 windingZ; // z of the triangle's geometric normal
    };
    const Case cases[] = {
        {"plain", 0, 1.f, 1.f, 1.f},
        // Negating x and y turns the triangle in its plane; the swapped
        // winding is what flips it.
        {"mirror", SCULPT_BIT_MIRROR, -1.f, -1.f, -1.f},
        {"invert", SCULPT_BIT_INVERT, 1.f, -1.f, -1.f},
        {"both", SCULPT_BIT_MIRROR | SCULPT_BIT_INVERT, -1.f, 1.f, 1.f},
    };
    for (const Case& c : cases)
    {
        KZPointer<KZVolume> volume = meshVolume(c.flags);
        ASSERT_TRUE(unpack(*volume, arrayOf({triangleFace()}))) << c.name;
        const KZVolumeFace& face = volume->getVolumeFace(0);
        EXPECT_GE(findVertex(face, c.positionSign * 1.f, c.positionSign * -2.f), 0) << c.name;
        EXPECT_NEAR(face.mNormals[0][VZ], c.normalZ, 1e-4f) << c.name;
        const KZVector4a& a = face.mPositions[face.mIndices[0]];
        const KZVector4a& b = face.mPositions[face.mIndices[1]];
        const KZVector4a& d = face.mPositions[face.mIndices[2]];
        EXPECT_GT((b - a).cross3(d - a)[VZ] * c.windingZ, 0.f) << c.name;
    }
}

TEST(KZMeshFace, HostileBlocksFailAndKeepTheFaces)
{
    const F32 inf = std::numeric_limits<F32>::infinity();
    auto with = [](const char* key, KZSD value) {
        KZSD face = triangleFace();
        face[key] = value;
        return arrayOf({face});
    };
    struct Case
    {
        const char* name;
        KZSD faces;
    };
    KZSD tooMany = KZSD::emptyArray();
    for (size_t i = 0; i <= KZVolume::kMaxMeshFaces; ++i)
        tooMany.append(triangleFace());
    const std::vector<Case> cases = {
        {"index past the vertices", with("TriangleList", u16s({0, 1, 3}))},
        {"infinite domain", with("PositionDomain", mapOf({{"Min", arrayOf({0.0, 0.0, 0.0})}, {"Max", arrayOf({F64(inf), 1.0, 1.0})}}))},
        {"zero scale", with("NormalizedScale", arrayOf({1.0, 0.0, 1.0}))},
        {"NaN scale", with("NormalizedScale", arrayOf({std::nan(""), 1.0, 1.0}))},
        {"too many vertices", with("Position", KZSD::Binary(6 * (KZVolumeFace::kMaxVertices + 1), 0))},
        {"too many faces", tooMany},
        {"empty", KZSD::emptyArray()},
        {"not an array", mapOf({{"a", 1}})},
    };
    for (const Case& c : cases)
    {
        KZPointer<KZVolume> volume = meshVolume(0);
        ASSERT_TRUE(unpack(*volume, arrayOf({triangleFace(), triangleFace()})));
        EXPECT_FALSE(unpack(*volume, c.faces)) << c.name;
        EXPECT_EQ(volume->getNumVolumeFaces(), 2) << c.name;
    }
    KZPointer<KZVolume> volume = meshVolume(0);
    const U8 garbage[] = {1, 2, 3, 4};
    EXPECT_FALSE(volume->unpackVolumeFaces(garbage, 4));
    EXPECT_FALSE(volume->unpackVolumeFaces(nullptr, 0));
}

TEST(KZMeshFace, ShortArraysAndEarlyWeightsAreZeroFilled)
{
    KZSD face = triangleFace();
    face["Normal"] = u16s({32768, 32768, 65535});     // one vertex of three
    face["TexCoord0"] = u16s({0, 0});                 // one of three
    face["Weights"] = KZSD::Binary{4, 0xff, 0xff, 0xff}; // one record
    kztest::KZLogCapture log;
    KZPointer<KZVolume> volume = meshVolume(0);
    ASSERT_TRUE(unpack(*volume, arrayOf({face})));
    EXPECT_TRUE(log.contains("Vertex weight count does not match vertex count!"));
    const KZVolumeFace& decoded = volume->getVolumeFace(0);
    ASSERT_NE(decoded.mWeights, nullptr);
    for (S32 v = 0; v < decoded.mNumVertices; ++v)
    {
        EXPECT_TRUE(std::isfinite(decoded.mNormals[v].getLength3()));
        const F32 w = decoded.mWeights[v][VX];
        EXPECT_TRUE(w == 4.999f || w == 0.999f) << w;
    }
}

TEST(KZMeshFace, QuadWeldsToFourVerticesWithTangentsAlongX)
{
    // Two triangles of a unit quad, every corner its own vertex.
    const F32 corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (const F32 sx : {1.f, 2.f})
    {
        KZVolumeFace face;
        ASSERT_TRUE(face.resizeVertices(6));
        ASSERT_TRUE(face.resizeIndices(6));
        face.mNormalizedScale.set(sx, 1.f, 1.f);
        for (S32 i = 0; i < 6; ++i)
        {
            face.mPositions[i].set(corners[i][0], corners[i][1], 0.f);
            face.mNormals[i].set(0.f, 0.f, 1.f);
            face.mTexCoords[i].set(corners[i][0], corners[i][1]);
            face.mIndices[i] = U16(i);
        }
        ASSERT_TRUE(face.cacheOptimize(true));
        EXPECT_EQ(face.mNumVertices, 4);
        EXPECT_EQ(face.mNumIndices, 6);
        expectUnitOrthogonalTangents(face);
        for (S32 v = 0; v < 4; ++v)
        {
            EXPECT_NEAR(face.mTangents[v][VX], 1.f, 1e-4f);
            EXPECT_EQ(face.mTangents[v][VW], 1.f);
            EXPECT_NEAR(face.mNormals[v][VZ], 1.f, 1e-4f);
        }
        EXPECT_GE(findVertex(face, 1.f, 1.f), 0) << "positions unscaled again";
    }
}

TEST(KZMeshFace, RemapAndOptimizeMergeAndGuardIndices)
{
    // Two vertices at one place with normals +z and +y, one unreferenced
    // vertex, and a flat z axis; index 9 is past the vertices.
    auto build = [](KZVolumeFace& face) {
        ASSERT_TRUE(face.resizeVertices(4));
        ASSERT_TRUE(face.resizeIndices(6));
        const F32 normals[4][3] = {{0, 0, 1}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}};
        const F32 positions[4][2] = {{0, 0}, {0, 0}, {1, 0}, {5, 5}};
        for (S32 v = 0; v < 4; ++v)
        {
            face.mPositions[v].set(positions[v][0], positions[v][1], 0.f);
            face.mNormals[v].set(normals[v][0], normals[v][1], normals[v][2]);
            face.mTexCoords[v].set(0.f, 0.f);
        }
        const U16 indices[6] = {0, 1, 2, 0, 2, 9};
        std::copy(indices, indices + 6, face.mIndices);
        face.mExtents[0] = KZVector4a(0.f, 0.f, 0.f);
        face.mExtents[1] = KZVector4a(5.f, 5.f, 0.f);
    };
    struct Case
    {
        const char* name;
        F32 cutoff;
        S32 vertices;
    };
    // The clamped index names vertex 3, so all four stay referenced.
    const Case cases[] = {{"exact normals", 2.f, 4}, {"cutoff 0.5", 0.5f, 4}, {"cutoff -0.5", -0.5f, 3}};
    for (const Case& c : cases)
    {
        KZVolumeFace face;
        build(face);
        face.optimize(c.cutoff);
        EXPECT_EQ(face.mNumVertices, c.vertices) << c.name;
        for (S32 i = 0; i < face.mNumIndices; ++i)
            EXPECT_LT(face.mIndices[i], face.mNumVertices) << c.name;
    }
    KZVolumeFace face;
    build(face);
    face.mIndices[5] = 2; // vertex 3 unreferenced
    face.mIndices[4] = 9; // and one index past the end, clamped to 3
    face.remap();
    EXPECT_EQ(face.mNumVertices, 4);
    for (S32 i = 0; i < face.mNumIndices; ++i)
        EXPECT_LT(face.mIndices[i], face.mNumVertices);
    KZVolumeFace dropped;
    build(dropped);
    dropped.mIndices[5] = 2;
    dropped.remap();
    EXPECT_EQ(dropped.mNumVertices, 3) << "unreferenced vertex dropped";
}

TEST(KZMeshFace, CalculateTangentArrayFallsBackWithoutTextureArea)
{
    const KZVector4a positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const KZVector4a normals[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    const KZVector2 texCoords[3] = {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
    const U16 indices[3] = {0, 1, 2};
    KZVector4a tangents[3];
    KZCalculateTangentArray(3, positions, normals, texCoords, 1, indices, tangents);
    for (const KZVector4a& t : tangents)
    {
        EXPECT_EQ(t[VZ], 1.f);
        EXPECT_EQ(t[VW], 1.f);
    }
}
