// Sculpted volumes: grid sizes, sampling of the map with the stitching of
// each kind, mirror and invert, placeholders, and maps too short for their
// stated size.
#include "kzvolume.h"

#include "kzlogcapture.h"
#include "kzpointer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    KZPointer<KZVolume> sculptVolume(U8 sculptType, F32 detail)
    {
        KZVolumeParams params;
        params.setType(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_CIRCLE);
        params.setSculptID(KZUUID("00000000-0000-0000-0000-00000000000a"), sculptType);
        return KZPointer<KZVolume>(new KZVolume(params, detail));
    }

    // Red 20 x column, green 20 x row, blue 255; components per pixel as
    // given (a fourth byte of 1).
    std::vector<U8> gradientMap(U16 width, U16 height, S8 components)
    {
        std::vector<U8> pixels;
        for (U16 y = 0; y < height; ++y)
        {
            for (U16 x = 0; x < width; ++x)
            {
                pixels.push_back(U8(20 * x));
                pixels.push_back(U8(20 * y));
                pixels.push_back(255);
                if (components == 4)
                    pixels.push_back(1);
            }
        }
        return pixels;
    }

    F32 channel(U32 value)
    {
        return F32(value) * 0.003921569f - 0.5f;
    }

    void sculptWith(KZVolume& volume, U16 width, U16 height, S8 components, const std::vector<U8>& pixels,
                    S32 level = 2)
    {
        volume.sculpt(width, height, components, pixels.data(), pixels.size(), level, true);
    }
}

TEST(KZVolumeSculpt, GridSizePerDetailAndMap)
{
    const struct
    {
        U16 width;
        U16 height;
        F32 detail;
        U32 rings;
        U32 points;
    } cases[] = {
        {64, 64, 1.f, 7, 7},   {64, 64, 1.5f, 9, 9}, {64, 64, 2.f, 9, 9},  {64, 64, 2.5f, 17, 17},
        {64, 64, 3.f, 17, 17}, {64, 64, 4.f, 33, 33}, {16, 16, 4.f, 9, 9}, {64, 16, 4.f, 9, 33},
        // One vertex of map: 4 x 4 asked, then a path of no sides, made one.
        {2, 2, 1.f, 2, 5},
    };
    for (const auto& c : cases)
    {
        const KZPointer<KZVolume> volume = sculptVolume(SCULPT_KIND_SPHERE, c.detail);
        EXPECT_EQ(0, volume->getNumVolumeFaces());
        sculptWith(*volume, c.width, c.height, 3, gradientMap(c.width, c.height, 3));
        EXPECT_EQ(c.rings, volume->getPath().getPath().size()) << c.width << "x" << c.height << " at " << c.detail;
        EXPECT_EQ(c.points, volume->getProfile().getPoints().size())
            << c.width << "x" << c.height << " at " << c.detail;
        EXPECT_EQ(c.rings * c.points, volume->getMesh().size());
        EXPECT_EQ(1, volume->getNumVolumeFaces());
        EXPECT_EQ(2, volume->getSculptLevel());
    }
}

TEST(KZVolumeSculpt, MirrorAndInvertOfAPlane)
{
    // A 12 x 12 map at detail 1: a 7 x 7 grid reading every second column.
    const std::vector<U8> pixels = gradientMap(12, 12, 3);
    const struct
    {
        const char* what;
        U8 flags;
        bool reversed;
        bool negated;
    } cases[] = {
        {"plain", 0, false, false},
        {"invert", SCULPT_BIT_INVERT, true, false},
        {"mirror", SCULPT_BIT_MIRROR, true, true},
        {"mirror and invert", SCULPT_BIT_MIRROR | SCULPT_BIT_INVERT, false, true},
    };
    for (const auto& c : cases)
    {
        const KZPointer<KZVolume> volume = sculptVolume(SCULPT_KIND_PLANE | c.flags, 1.f);
        sculptWith(*volume, 12, 12, 3, pixels);
        const auto& mesh = volume->getMesh();
        ASSERT_EQ(49u, mesh.size()) << c.what;
        for (S32 s = 0; s < 7; ++s)
        {
            for (S32 t = 0; t < 7; ++t)
            {
                const S32 r = c.reversed ? 6 - t : t;
                // The plane's right edge reads the last column; its last row
                // the last row.
                const U32 column = r == 6 ? 11 : U32(2 * r);
                const U32 row = s == 6 ? 11 : U32(2 * s);
                const KZVector4a& point = mesh[7 * s + t];
                const F32 x = channel(20 * column);
                EXPECT_EQ(c.negated ? -x : x, point[VX]) << c.what << " " << s << " " << t;
                EXPECT_EQ(channel(20 * row), point[VY]) << c.what << " " << s << " " << t;
                EXPECT_EQ(channel(255), point[VZ]) << c.what << " " << s << " " << t;
            }
        }
        // The face builder reverses u by the same rule.
        const KZVolumeFace& face = volume->getVolumeFace(0);
        EXPECT_EQ(c.reversed ? 1.f : 0.f, face.mTexCoords[0].mV[VX]) << c.what;
        EXPECT_EQ(c.reversed ? 0.f : 1.f, face.mTexCoords[6].mV[VX]) << c.what;
    }
}

TEST(KZVolumeSculpt, StitchingOfSphereTorusAndCylinder)
{
    const std::vector<U8> pixels = gradientMap(12, 12, 3);
    const struct
    {
        const char* what;
        U8 kind;
        U32 firstRowColumn; // of every point of the first row; 99: its own
        U32 lastRow;
        U32 lastRowColumn;
        U32 rightEdgeColumn;
    } cases[] = {
        {"sphere", SCULPT_KIND_SPHERE, 6, 11, 6, 0},
        {"torus", SCULPT_KIND_TORUS, 99, 0, 99, 0},
        {"cylinder", SCULPT_KIND_CYLINDER, 99, 11, 99, 0},
    };
    for (const auto& c : cases)
    {
        const KZPointer<KZVolume> volume = sculptVolume(c.kind, 1.f);
        sculptWith(*volume, 12, 12, 3, pixels);
        const auto& mesh = volume->getMesh();
        ASSERT_EQ(49u, mesh.size());
        for (S32 t = 0; t < 7; ++t)
        {
            const U32 ownColumn = t == 6 ? c.rightEdgeColumn : U32(2 * t);
            const U32 first = c.firstRowColumn == 99 ? ownColumn : c.firstRowColumn;
            const U32 last = c.lastRowColumn == 99 ? ownColumn : c.lastRowColumn;
            EXPECT_EQ(channel(20 * first), mesh[t][VX]) << c.what << " first row " << t;
            EXPECT_EQ(channel(0), mesh[t][VY]) << c.what << " first row " << t;
            EXPECT_EQ(channel(20 * last), mesh[42 + t][VX]) << c.what << " last row " << t;
            EXPECT_EQ(channel(20 * c.lastRow), mesh[42 + t][VY]) << c.what << " last row " << t;
        }
    }
}

TEST(KZVolumeSculpt, TheFourthByteOfAPixelIsSkipped)
{
    const KZPointer<KZVolume> three = sculptVolume(SCULPT_KIND_CYLINDER, 1.f);
    sculptWith(*three, 12, 12, 3, gradientMap(12, 12, 3));
    const KZPointer<KZVolume> four = sculptVolume(SCULPT_KIND_CYLINDER, 1.f);
    sculptWith(*four, 12, 12, 4, gradientMap(12, 12, 4));
    ASSERT_EQ(three->getMesh().size(), four->getMesh().size());
    for (U32 i = 0; i < three->getMesh().size(); ++i)
    {
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(three->getMesh()[i][axis], four->getMesh()[i][axis]) << i;
    }
}

TEST(KZVolumeSculpt, AFlatMapBecomesTheSpherePlaceholderAboveTheLowestDetail)
{
    const std::vector<U8> grey(12 * 12 * 3, 128);
    const F32 middle = 128.f * 0.003921569f - 0.5f;
    EXPECT_NEAR(0.0019608f, middle, 1e-7f);

    const KZPointer<KZVolume> low = sculptVolume(SCULPT_KIND_SPHERE, 1.f);
    sculptWith(*low, 12, 12, 3, grey, 1);
    for (const KZVector4a& point : low->getMesh())
    {
        EXPECT_EQ(middle, point[VX]);
        EXPECT_EQ(middle, point[VY]);
        EXPECT_EQ(middle, point[VZ]);
    }
    EXPECT_EQ(1.f, low->getSurfaceArea());
    EXPECT_EQ(1, low->getSculptLevel());

    const KZPointer<KZVolume> high = sculptVolume(SCULPT_KIND_SPHERE, 2.5f);
    sculptWith(*high, 12, 12, 3, grey, 0);
    EXPECT_EQ(0.f, high->getSurfaceArea());
    EXPECT_EQ(0, high->getSculptLevel());
    for (const KZVector4a& point : high->getMesh())
        EXPECT_NEAR(0.3f, point.getLength3(), 1e-6f);
}

TEST(KZVolumeSculpt, AUsableSurfaceKeepsItsShapeAndArea)
{
    const KZPointer<KZVolume> volume = sculptVolume(SCULPT_KIND_PLANE, 2.5f);
    sculptWith(*volume, 12, 12, 3, gradientMap(12, 12, 3));
    EXPECT_GT(volume->getSurfaceArea(), 0.002f);
    EXPECT_LT(volume->getSurfaceArea(), 384.f);
    EXPECT_EQ(channel(0), volume->getMesh()[0][VX]);
}

TEST(KZVolumeSculpt, MissingOrShortDataGivesAPlaceholderAndLevelMinusOne)
{
    kztest::KZLogCapture log;
    const std::vector<U8> pixels = gradientMap(12, 12, 3);
    const struct
    {
        const char* what;
        U16 width;
        U16 height;
        S8 components;
        const U8* data;
        size_t bytes;
        bool warned;
    } cases[] = {
        {"buffer one byte short", 12, 12, 3, pixels.data(), pixels.size() - 1, true},
        {"buffer of another map's size", 64, 64, 3, pixels.data(), pixels.size(), true},
        {"four components stated for three", 12, 12, 4, pixels.data(), pixels.size(), true},
        {"no pixels", 12, 12, 3, nullptr, 0, false},
        {"no width", 0, 12, 3, pixels.data(), pixels.size(), false},
        {"two components", 12, 12, 2, pixels.data(), pixels.size(), false},
    };
    for (const auto& c : cases)
    {
        for (bool visible : {true, false})
        {
            log.clear();
            const KZPointer<KZVolume> volume = sculptVolume(SCULPT_KIND_SPHERE, 1.f);
            volume->sculpt(c.width, c.height, c.components, c.data, c.bytes, 3, visible);
            EXPECT_EQ(-1, volume->getSculptLevel()) << c.what;
            EXPECT_EQ(c.warned, log.contains("needs more than the")) << c.what;
            ASSERT_FALSE(volume->getMesh().empty()) << c.what;
            for (const KZVector4a& point : volume->getMesh())
                EXPECT_NEAR(visible ? 0.3f : 0.f, point.getLength3(), 1e-6f) << c.what;
            EXPECT_EQ(1, volume->getNumVolumeFaces()) << c.what;
        }
    }
}
