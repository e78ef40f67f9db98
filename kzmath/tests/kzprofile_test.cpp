// Profile generation: point counts per shape and detail, the face lists of
// boxes, cut, hollow and round profiles, and profiles that cannot be made.
#include "kzprofile.h"

#include "kzlogcapture.h"
#include "kzvolumeparams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
    using Face = KZProfile::Face;

    KZProfileParams profileOf(U8 curve, F32 begin = 0.f, F32 end = 1.f, F32 hollow = 0.f)
    {
        KZProfileParams params;
        params.setCurveType(curve);
        params.setBegin(begin);
        params.setEnd(end);
        params.setHollow(hollow);
        return params;
    }

    void expectFaces(const std::vector<Face>& expected, const KZProfile& profile, const char* what)
    {
        const std::vector<Face>& faces = profile.getFaces();
        ASSERT_EQ(expected.size(), faces.size()) << what;
        for (size_t i = 0; i < faces.size(); ++i)
        {
            EXPECT_EQ(expected[i].mIndex, faces[i].mIndex) << what << " face " << i;
            EXPECT_EQ(expected[i].mCount, faces[i].mCount) << what << " face " << i;
            EXPECT_EQ(expected[i].mScaleU, faces[i].mScaleU) << what << " face " << i;
            EXPECT_EQ(expected[i].mCap, faces[i].mCap) << what << " face " << i;
            EXPECT_EQ(expected[i].mFlat, faces[i].mFlat) << what << " face " << i;
            EXPECT_EQ(expected[i].mFaceID, faces[i].mFaceID) << what << " face " << i;
        }
    }

    constexpr U16 kTop = KZProfile::FACE_ID_TOP_CAP;
    constexpr U16 kBottom = KZProfile::FACE_ID_BOTTOM_CAP;
    constexpr U16 kInner = KZProfile::FACE_ID_INNER_WALL;
    constexpr U16 kStart = KZProfile::FACE_ID_PROFILE_START;
    constexpr U16 kStop = KZProfile::FACE_ID_PROFILE_STOP;
    constexpr U16 kOuter0 = KZProfile::FACE_ID_OUTER_WALL_0;
}

TEST(KZProfile, PointCountsOfUncutSolidProfilesPerDetail)
{
    const F32 details[4] = {1.f, 1.5f, 2.5f, 4.f};
    const struct
    {
        const char* what;
        U8 curve;
        S32 points[4];
    } cases[] = {
        {"square", KZ_PCODE_PROFILE_SQUARE, {5, 5, 5, 5}},
        {"triangle 2", KZ_PCODE_PROFILE_TRIANGLE_2, {4, 4, 4, 4}},
        {"triangle 4", KZ_PCODE_PROFILE_TRIANGLE_4, {4, 4, 4, 4}},
        {"circle", KZ_PCODE_PROFILE_CIRCLE, {7, 10, 16, 25}},
        {"half circle", KZ_PCODE_PROFILE_HALF_CIRCLE, {6, 7, 10, 15}},
    };
    for (const auto& c : cases)
    {
        for (int level = 0; level < 4; ++level)
        {
            KZProfile profile;
            ASSERT_TRUE(profile.generate(profileOf(c.curve), true, details[level])) << c.what;
            EXPECT_EQ(c.points[level], profile.getTotal()) << c.what << " at " << details[level];
            EXPECT_EQ(c.points[level], S32(profile.getPoints().size())) << c.what << " at " << details[level];
            EXPECT_EQ(c.points[level], KZProfile::getNumPoints(profileOf(c.curve), true, details[level]))
                << c.what << " at " << details[level];
        }
    }
}

TEST(KZProfile, SplitPointsOfASquare)
{
    for (S32 split = 0; split <= 3; ++split)
    {
        KZProfile profile;
        ASSERT_TRUE(profile.generate(profileOf(KZ_PCODE_PROFILE_SQUARE), false, 4.f, split));
        EXPECT_EQ(4 * (split + 1) + 1, profile.getTotal()) << split;
        const std::vector<Face>& faces = profile.getFaces();
        ASSERT_EQ(4u, faces.size()) << split;
        for (S32 side = 0; side < 4; ++side)
        {
            EXPECT_EQ(side * (split + 1), faces[side].mIndex) << split;
            EXPECT_EQ(split + 2, faces[side].mCount) << split;
        }
    }
}

TEST(KZProfile, DefaultCube)
{
    KZProfile profile;
    ASSERT_TRUE(profile.generate(KZProfileParams(), true, 1.f));
    const F32 corners[5][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}, {-0.5f, -0.5f}};
    ASSERT_EQ(5u, profile.getPoints().size());
    for (S32 i = 0; i < 5; ++i)
    {
        const KZVector4a& p = profile.getPoints()[i];
        EXPECT_NEAR(corners[i][0], p[VX], 3e-7f) << i;
        EXPECT_NEAR(corners[i][1], p[VY], 3e-7f) << i;
        EXPECT_EQ(F32(i), p[VZ]) << i;
        EXPECT_EQ(0.f, p[VW]) << i;
    }
    expectFaces({{0, 5, 1.f, true, false, kTop},
                 {0, 2, 1.f, false, true, 0x20},
                 {1, 2, 1.f, false, true, 0x40},
                 {2, 2, 1.f, false, true, 0x80},
                 {3, 2, 1.f, false, true, 0x100},
                 {0, 5, 1.f, true, false, kBottom}},
                profile, "cube");
    EXPECT_FALSE(profile.isOpen());
    EXPECT_FALSE(profile.isConcave());
}

TEST(KZProfile, CutSquareEndsAtTheCutFractionsAndTheCentre)
{
    KZProfile profile;
    ASSERT_TRUE(profile.generate(profileOf(KZ_PCODE_PROFILE_SQUARE, 0.125f, 0.875f), true, 1.f));
    EXPECT_TRUE(profile.isOpen());
    EXPECT_TRUE(profile.isConcave());
    // Halfway along the first side, three corners, halfway along the last
    // side, the centre.
    const F32 expected[6][3] = {{0.f, -0.5f, 0.5f}, {0.5f, -0.5f, 1.f}, {0.5f, 0.5f, 2.f},
                                {-0.5f, 0.5f, 3.f}, {-0.5f, 0.f, 3.5f}, {0.f, 0.f, 0.f}};
    ASSERT_EQ(6, profile.getTotal());
    for (S32 i = 0; i < 6; ++i)
    {
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(expected[i][axis], profile.getPoints()[i][axis], 1e-6f) << i << " axis " << axis;
    }
    expectFaces({{0, 6, 1.f, true, false, kTop},
                 {0, 2, 1.f, false, true, 0x20},
                 {1, 2, 1.f, false, true, 0x40},
                 {2, 2, 1.f, false, true, 0x80},
                 {3, 2, 1.f, false, true, 0x100},
                 {0, 6, 1.f, true, false, kBottom},
                 {5, 2, 0.5f, false, true, kStart},
                 {4, 2, 0.5f, false, true, kStop}},
                profile, "cut square");
}

TEST(KZProfile, HollowSquareHoleRunsBackwardsScaled)
{
    KZProfile profile;
    ASSERT_TRUE(profile.generate(profileOf(KZ_PCODE_PROFILE_SQUARE, 0.f, 1.f, 0.5f), true, 1.f));
    EXPECT_EQ(10, profile.getTotal());
    EXPECT_EQ(5, profile.getTotalOuter());
    expectFaces({{0, 10, 1.f, true, false, kTop},
                 {0, 2, 1.f, false, true, 0x20},
                 {1, 2, 1.f, false, true, 0x40},
                 {2, 2, 1.f, false, true, 0x80},
                 {3, 2, 1.f, false, true, 0x100},
                 {5, 5, 0.f, false, true, kInner},
                 {0, 10, 1.f, true, false, kBottom}},
                profile, "hollow square");
    // Hole point i is outer corner 4 - i at half size, its parameter halved
    // too (the hole's runs 0 to 1 before scaling).
    for (S32 i = 0; i < 5; ++i)
    {
        const KZVector4a& outer = profile.getPoints()[4 - i];
        const KZVector4a& hole = profile.getPoints()[5 + i];
        EXPECT_NEAR(outer[VX] * 0.5f, hole[VX], 1e-7f) << i;
        EXPECT_NEAR(outer[VY] * 0.5f, hole[VY], 1e-7f) << i;
        EXPECT_EQ(F32(4 - i) / 4.f * 0.5f, hole[VZ]) << i;
    }
}

TEST(KZProfile, RoundProfilesWithHolesAndCuts)
{
    const struct
    {
        const char* what;
        KZProfileParams params;
        S32 total;
        S32 totalOuter;
        bool open;
        std::vector<Face> faces;
    } cases[] = {
        {"circle with a square hole: 6 sides rounded up to 8", profileOf(KZ_PCODE_PROFILE_CIRCLE | 0x20, 0.f, 1.f, 0.5f),
         14, 9, false,
         {{0, 18, 1.f, true, false, kTop}, {0, 9, 0.f, false, false, kOuter0}, {9, 5, 0.f, false, true, kInner},
          {0, 14, 1.f, true, false, kBottom}}},
        {"cut cylinder", profileOf(KZ_PCODE_PROFILE_CIRCLE, 0.f, 0.5f), 5, 0, true,
         {{0, 5, 1.f, true, false, kTop}, {0, 4, 0.f, false, false, kOuter0}, {0, 5, 1.f, true, false, kBottom},
          {4, 2, 0.5f, false, true, kStart}, {3, 2, 0.5f, false, true, kStop}}},
        {"sphere profile closes on itself", profileOf(KZ_PCODE_PROFILE_HALF_CIRCLE), 6, 0, false,
         {{0, 5, 1.f, true, false, kTop}, {0, 4, 0.f, false, false, kOuter0}, {0, 6, 1.f, true, false, kBottom}}},
        {"hollow sphere stays open, cut faces joining the poles",
         profileOf(KZ_PCODE_PROFILE_HALF_CIRCLE, 0.f, 1.f, 0.5f), 8, 4, true,
         {{0, 8, 1.f, true, false, kTop}, {0, 4, 0.f, false, false, kOuter0}, {4, 4, 0.f, false, false, kInner},
          {0, 8, 1.f, true, false, kBottom}, {7, 2, 0.5f, false, true, kStart},
          {3, 2, 0.5f, false, true, kStop}}},
    };
    for (const auto& c : cases)
    {
        KZProfile profile;
        ASSERT_TRUE(profile.generate(c.params, true, 1.f)) << c.what;
        EXPECT_EQ(c.total, profile.getTotal()) << c.what;
        EXPECT_EQ(c.totalOuter, profile.getTotalOuter()) << c.what;
        EXPECT_EQ(c.open, profile.isOpen()) << c.what;
        expectFaces(c.faces, profile, c.what);
    }
}

TEST(KZProfile, HoleShapes)
{
    const struct
    {
        const char* what;
        U8 curve;
        S32 totalOuter;
        S32 total;
        bool flatHole;
    } cases[] = {
        {"square, round hole", KZ_PCODE_PROFILE_SQUARE | KZ_PCODE_HOLE_CIRCLE, 5, 12, false},
        {"square, triangular hole", KZ_PCODE_PROFILE_SQUARE | KZ_PCODE_HOLE_TRIANGLE, 5, 9, true},
        {"triangle, square hole", KZ_PCODE_PROFILE_TRIANGLE_2 | KZ_PCODE_HOLE_SQUARE, 4, 9, true},
        {"triangle, round hole", KZ_PCODE_PROFILE_TRIANGLE_3 | KZ_PCODE_HOLE_CIRCLE, 4, 11, false},
        {"triangle, same hole", KZ_PCODE_PROFILE_TRIANGLE_4, 4, 8, true},
        {"circle, triangular hole", KZ_PCODE_PROFILE_CIRCLE | KZ_PCODE_HOLE_TRIANGLE, 7, 11, true},
        {"half circle, triangular hole", KZ_PCODE_PROFILE_HALF_CIRCLE | KZ_PCODE_HOLE_TRIANGLE, 4, 8, true},
        {"half circle, square hole: two sides of half a turn", KZ_PCODE_PROFILE_HALF_CIRCLE | KZ_PCODE_HOLE_SQUARE,
         5, 8, true},
        {"unchecked hole code: the profile's own shape", KZ_PCODE_PROFILE_SQUARE | 0x50, 5, 10, true},
    };
    for (const auto& c : cases)
    {
        KZProfile profile;
        ASSERT_TRUE(profile.generate(profileOf(c.curve, 0.f, 1.f, 0.5f), false, 1.f)) << c.what;
        EXPECT_EQ(c.totalOuter, profile.getTotalOuter()) << c.what;
        EXPECT_EQ(c.total, profile.getTotal()) << c.what;
        const auto& faces = profile.getFaces();
        const auto inner = std::find_if(faces.begin(), faces.end(), [](const Face& f) { return f.mFaceID == kInner; });
        ASSERT_NE(faces.end(), inner) << c.what;
        EXPECT_EQ(c.totalOuter, inner->mIndex) << c.what;
        EXPECT_EQ(c.flatHole, inner->mFlat) << c.what;
    }
}

TEST(KZProfile, SphereProfileRepeatsItsFirstPoint)
{
    KZProfile profile;
    ASSERT_TRUE(profile.generate(profileOf(KZ_PCODE_PROFILE_HALF_CIRCLE), false, 1.f));
    const auto& points = profile.getPoints();
    const KZVector4a& first = points[0];
    const KZVector4a& last = points[points.size() - 1];
    for (int axis = 0; axis < 4; ++axis)
        EXPECT_EQ(first[axis], last[axis]) << axis;
    // The appended centre lies before the copy, outside the side face.
    EXPECT_EQ(profile.getTotal() - 2, profile.getFaces()[0].mCount);
}

TEST(KZProfile, RegeneratesOnlyWhenDirtyOrSculpted)
{
    KZProfile profile;
    EXPECT_TRUE(profile.isDirty());
    EXPECT_TRUE(profile.generate(KZProfileParams(), false, 1.f));
    EXPECT_FALSE(profile.isDirty());
    EXPECT_FALSE(profile.generate(KZProfileParams(), false, 1.f));
    EXPECT_TRUE(profile.generate(profileOf(KZ_PCODE_PROFILE_CIRCLE), false, 1.f, 0, true, 12));
    EXPECT_EQ(13, profile.getTotal());
    profile.setDirty();
    EXPECT_TRUE(profile.generate(KZProfileParams(), false, 1.f));
}

TEST(KZProfile, ProfilesThatCannotBeMadeAreLeftEmptyWithAWarning)
{
    kztest::KZLogCapture log;
    KZProfileParams unknown;
    unknown.setCurveType(0x07);
    const struct
    {
        const char* what;
        KZProfileParams params;
        F32 detail;
        const char* message;
    } cases[] = {
        {"cut of less than 0.01", profileOf(KZ_PCODE_PROFILE_SQUARE, 0.5f, 0.505f), 1.f,
         "KZProfile::generate() assertion failed (begin >= end)"},
        {"unknown code from unchecked data", unknown, 1.f, "Unknown profile: getCurveType()=7"},
        {"cut past the profile", profileOf(KZ_PCODE_PROFILE_SQUARE, 0.f, 5.f), 1.f,
         "KZProfile::generate() cut outside the profile"},
        {"circle of no sides", profileOf(KZ_PCODE_PROFILE_CIRCLE), 0.1f, "made only 0 outer points"},
        {"cut circle of no sides", profileOf(KZ_PCODE_PROFILE_CIRCLE, 0.f, 0.5f), 0.1f,
         "made only 1 outer points"},
    };
    for (const auto& c : cases)
    {
        log.clear();
        KZProfile profile;
        EXPECT_FALSE(profile.generate(c.params, true, c.detail)) << c.what;
        EXPECT_EQ(0, profile.getTotal()) << c.what;
        EXPECT_TRUE(profile.getPoints().empty()) << c.what;
        EXPECT_TRUE(profile.getFaces().empty()) << c.what;
        EXPECT_EQ(1u, log.count(c.message)) << c.what;
        EXPECT_EQ(KZError::LEVEL_WARN, log.levels().back()) << c.what;
    }
}

TEST(KZProfile, NegativeDetailCountsAsNone)
{
    kztest::KZLogCapture log;
    KZProfile profile;
    EXPECT_TRUE(profile.generate(KZProfileParams(), true, -1.f));
    EXPECT_EQ(1u, log.count("Generating profile with LOD < MIN_LOD.  CLAMPING"));
    EXPECT_EQ(5, profile.getTotal());
    EXPECT_EQ(5, KZProfile::getNumPoints(KZProfileParams(), true, -1.f));
}

TEST(KZProfile, SidesAreBounded)
{
    KZProfile profile;
    ASSERT_TRUE(profile.generate(profileOf(KZ_PCODE_PROFILE_CIRCLE), false, 1000.f));
    EXPECT_EQ(KZProfile::kMaxSides + 1, profile.getTotal());
    ASSERT_TRUE(profile.generate(profileOf(KZ_PCODE_PROFILE_CIRCLE), false, 1.f, 0, true, 100000));
    EXPECT_EQ(KZProfile::kMaxSides + 1, profile.getTotal());
}
