// Path generation: point counts per kind and detail, the frames of line,
// circle and arc paths, and the flexible prims' path.
#include "kzpath.h"

#include "kzlogcapture.h"
#include "kzvolumeparams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace
{
    KZPathParams pathOf(U8 curve)
    {
        KZPathParams params;
        params.setCurveType(curve);
        return params;
    }

    // A torus ring: circle paths take their hole size from the scale.
    KZPathParams ringOf(U8 curve)
    {
        KZPathParams params = pathOf(curve);
        params.setScale(1.f, 0.25f);
        return params;
    }

    void expectPosition(F32 x, F32 y, F32 z, const KZPath::PathPt& point, F32 tolerance, const char* what)
    {
        EXPECT_NEAR(x, point.mPos[VX], tolerance) << what;
        EXPECT_NEAR(y, point.mPos[VY], tolerance) << what;
        EXPECT_NEAR(z, point.mPos[VZ], tolerance) << what;
        EXPECT_EQ(0.f, point.mPos[VW]) << what;
    }

    // Rotation rows 0 to 2 of a turn about z.
    void expectTurnAboutZ(F32 angle, const KZPath::PathPt& point, const char* what)
    {
        const F32 c = std::cos(angle);
        const F32 s = std::sin(angle);
        const F32 expected[4][4] = {{c, s, 0.f, 0.f}, {-s, c, 0.f, 0.f}, {0.f, 0.f, 1.f, 0.f}, {0.f, 0.f, 0.f, 1.f}};
        for (int row = 0; row < 4; ++row)
        {
            for (int column = 0; column < 4; ++column)
                EXPECT_NEAR(expected[row][column], point.mRot.mMatrix[row][column], 1e-6f)
                    << what << " [" << row << "][" << column << "]";
        }
    }
}

TEST(KZPath, PointCountsPerKindDetailAndTwist)
{
    const F32 details[4] = {1.f, 1.5f, 2.5f, 4.f};
    KZPathParams twistedLine = pathOf(KZ_PCODE_PATH_LINE);
    twistedLine.setTwistEnd(1.f);
    KZPathParams twoTurns = ringOf(KZ_PCODE_PATH_CIRCLE);
    twoTurns.setRevolutions(2.f);
    const struct
    {
        const char* what;
        KZPathParams params;
        S32 split;
        S32 points[4];
    } cases[] = {
        {"line", pathOf(KZ_PCODE_PATH_LINE), 0, {2, 2, 2, 2}},
        {"line with split points", pathOf(KZ_PCODE_PATH_LINE), 2, {4, 4, 4, 4}},
        {"flexible code without simulation", pathOf(KZ_PCODE_PATH_FLEXIBLE), 0, {2, 2, 2, 2}},
        {"code without a generator", pathOf(0x70), 0, {2, 2, 2, 2}},
        {"circle", ringOf(KZ_PCODE_PATH_CIRCLE), 0, {7, 10, 16, 25}},
        {"alternating circle", ringOf(KZ_PCODE_PATH_CIRCLE_ALTERNATE), 0, {7, 10, 16, 25}},
        {"arc", pathOf(KZ_PCODE_PATH_ARC), 0, {5, 5, 5, 5}},
        {"line twisted by one", twistedLine, 0, {3, 5, 9, 14}},
        {"line twisted by one, split above the twist", twistedLine, 4, {6, 6, 9, 14}},
    };
    for (const auto& c : cases)
    {
        for (int level = 0; level < 4; ++level)
        {
            KZPath path;
            ASSERT_TRUE(path.generate(c.params, details[level], c.split)) << c.what;
            EXPECT_EQ(c.points[level], path.getPathLength()) << c.what << " at " << details[level];
        }
    }

    // Rounding of the parameter adds a point just below the end: 12 and 48
    // sides give 14 and 50 points.
    for (const auto& [detail, points] : {std::pair{1.f, 14}, std::pair{4.f, 50}})
    {
        KZPath path;
        ASSERT_TRUE(path.generate(twoTurns, detail));
        ASSERT_EQ(points, path.getPathLength()) << detail;
        if (detail == 1.f)
        {
            EXPECT_EQ(0.99999988f, path.getPath()[points - 2].mTexT);
        }
        EXPECT_LT(1.f - 1e-6f, path.getPath()[points - 2].mTexT) << detail;
        EXPECT_GT(1.f, path.getPath()[points - 2].mTexT) << detail;
        EXPECT_EQ(1.f, path.getPath()[points - 1].mTexT) << detail;
    }
}

TEST(KZPath, DefaultBoxPath)
{
    KZPath path;
    ASSERT_TRUE(path.generate(KZPathParams(), 1.f));
    ASSERT_EQ(2, path.getPathLength());
    EXPECT_TRUE(path.isOpen());
    EXPECT_EQ(1.f, path.getStep());
    for (S32 i = 0; i < 2; ++i)
    {
        const KZPath::PathPt& point = path.getPath()[i];
        expectPosition(0.f, 0.f, F32(i) - 0.5f, point, 0.f, "box");
        expectTurnAboutZ(0.f, point, "box");
        EXPECT_EQ(1.f, point.mScale[VX]);
        EXPECT_EQ(1.f, point.mScale[VY]);
        EXPECT_EQ(0.f, point.mScale[VZ]);
        EXPECT_EQ(1.f, point.mScale[VW]);
        EXPECT_EQ(F32(i), point.mTexT);
    }
}

TEST(KZPath, LineCutTaperAndShear)
{
    KZPathParams params;
    params.setBegin(0.25f);
    params.setEnd(0.75f);
    params.setScale(0.5f, 1.5f);
    params.setShear(0.5f, -0.25f);
    KZPath path;
    ASSERT_TRUE(path.generate(params, 1.f));
    ASSERT_EQ(2, path.getPathLength());
    const KZPath::PathPt& bottom = path.getPath()[0];
    const KZPath::PathPt& top = path.getPath()[1];
    expectPosition(0.125f, -0.0625f, -0.25f, bottom, 0.f, "bottom");
    expectPosition(0.375f, -0.1875f, 0.25f, top, 0.f, "top");
    EXPECT_EQ(0.25f, bottom.mTexT);
    EXPECT_EQ(0.75f, top.mTexT);
    // Scale x below 1 shrinks the top, scale y above 1 the bottom (to
    // 2 - 1.5), along the cut part of the path.
    EXPECT_FLOAT_EQ(0.875f, bottom.mScale[VX]);
    EXPECT_FLOAT_EQ(0.625f, bottom.mScale[VY]);
    EXPECT_FLOAT_EQ(0.625f, top.mScale[VX]);
    EXPECT_FLOAT_EQ(0.875f, top.mScale[VY]);
}

TEST(KZPath, TwistTurnsTheFramesAboutTheLine)
{
    KZPathParams params;
    params.setTwistBegin(-1.f);
    params.setTwistEnd(1.f);
    KZPath path;
    ASSERT_TRUE(path.generate(params, 4.f));
    ASSERT_EQ(26, path.getPathLength());
    EXPECT_FLOAT_EQ(1.f / 25.f, path.getStep());
    expectTurnAboutZ(-F_PI, path.getPath()[0], "first");
    expectTurnAboutZ(F_PI, path.getPath()[25], "last");
    EXPECT_TRUE(path.isOpen());
}

TEST(KZPath, CircleCutKeepsItsInteriorPointsOnTheGrid)
{
    KZPathParams params = ringOf(KZ_PCODE_PATH_CIRCLE);
    params.setBegin(0.2f);
    KZPath cut;
    ASSERT_TRUE(cut.generate(params, 1.f));
    const F32 cutT[6] = {0.2f, 2.f / 6.f, 3.f / 6.f, 4.f / 6.f, 5.f / 6.f, 1.f};
    ASSERT_EQ(6, cut.getPathLength());
    for (S32 i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(cutT[i], cut.getPath()[i].mTexT) << i;
    EXPECT_TRUE(cut.isOpen());

    KZPath whole;
    ASSERT_TRUE(whole.generate(ringOf(KZ_PCODE_PATH_CIRCLE), 1.f));
    ASSERT_EQ(7, whole.getPathLength());
    EXPECT_FALSE(whole.isOpen());
    for (S32 i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(F32(i) / 6.f, whole.getPath()[i].mTexT) << i;
    // The ring of radius 0.75 x 0.525 (a hexagon's) lies in the y-z plane;
    // the profile is turned half round (the twist's -pi) before standing
    // across the ring.
    const F32 ring = 0.75f * 0.525f;
    expectPosition(0.f, ring, 0.f, whole.getPath()[0], 1e-6f, "start");
    expectPosition(0.f, -ring, 0.f, whole.getPath()[3], 1e-6f, "half way");
    expectTurnAboutZ(-F_PI, whole.getPath()[0], "start");
    EXPECT_EQ(1.f, whole.getPath()[0].mScale[VX]);
    EXPECT_EQ(0.25f, whole.getPath()[0].mScale[VY]);
}

TEST(KZPath, WhatOpensACircle)
{
    const struct
    {
        const char* what;
        void (*change)(KZPathParams&);
        bool open;
    } cases[] = {
        {"nothing", [](KZPathParams&) {}, false},
        {"skew", [](KZPathParams& p) { p.setSkew(0.5f); }, true},
        {"taper", [](KZPathParams& p) { p.setTaper(0.f, -0.5f); }, true},
        {"radius offset", [](KZPathParams& p) { p.setRadiusOffset(0.25f); }, true},
        {"twist", [](KZPathParams& p) { p.setTwistEnd(0.25f); }, true},
        {"cut", [](KZPathParams& p) { p.setEnd(0.9f); }, true},
    };
    for (const auto& c : cases)
    {
        KZPathParams params = ringOf(KZ_PCODE_PATH_CIRCLE);
        c.change(params);
        KZPath path;
        ASSERT_TRUE(path.generate(params, 1.f)) << c.what;
        EXPECT_EQ(c.open, path.isOpen()) << c.what;
    }
}

TEST(KZPath, AlternatingCircleAndArc)
{
    KZPath alternating;
    ASSERT_TRUE(alternating.generate(ringOf(KZ_PCODE_PATH_CIRCLE_ALTERNATE), 1.f));
    for (S32 i = 0; i < alternating.getPathLength(); ++i)
        EXPECT_EQ(i % 2 == 0 ? 0.5f : -0.5f, alternating.getPath()[i].mPos[VX]) << i;

    KZPathParams arcParams = pathOf(KZ_PCODE_PATH_ARC);
    arcParams.setScale(0.5f, 1.f);
    KZPath arc;
    ASSERT_TRUE(arc.generate(arcParams, 1.f));
    EXPECT_EQ(0.25f, arc.getStep());
    ASSERT_EQ(5, arc.getPathLength());
    for (S32 i = 0; i < 5; ++i)
    {
        const KZPath::PathPt& point = arc.getPath()[i];
        const F32 f = F32(i) * 0.25f;
        expectPosition(0.f, 0.f, f - 0.5f, point, 1e-7f, "arc");
        EXPECT_FLOAT_EQ(1.f - 0.5f * f, point.mScale[VX]) << i;
        EXPECT_EQ(f, point.mTexT) << i;
    }
}

TEST(KZPath, RegeneratesOnlyWhenDirtyOrSculpted)
{
    KZPath path;
    EXPECT_TRUE(path.generate(ringOf(KZ_PCODE_PATH_CIRCLE), 1.f));
    EXPECT_FALSE(path.generate(ringOf(KZ_PCODE_PATH_CIRCLE), 1.f));
    // A sculpt's path has its size; none is one side.
    EXPECT_TRUE(path.generate(ringOf(KZ_PCODE_PATH_CIRCLE), 1.f, 0, true, 8));
    EXPECT_EQ(9, path.getPathLength());
    EXPECT_TRUE(path.generate(ringOf(KZ_PCODE_PATH_CIRCLE), 1.f, 0, true, 0));
    EXPECT_EQ(2, path.getPathLength());
    EXPECT_TRUE(path.resizePath(3));
    EXPECT_TRUE(path.isDirty());
}

TEST(KZPath, CircleBelowHalfDetailHasNoPoints)
{
    KZPath path;
    EXPECT_TRUE(path.generate(ringOf(KZ_PCODE_PATH_CIRCLE), 0.1f));
    EXPECT_EQ(0, path.getPathLength());
}

TEST(KZPath, UncheckedParametersStayBounded)
{
    kztest::KZLogCapture log;
    KZPathParams manyTurns = ringOf(KZ_PCODE_PATH_CIRCLE);
    manyTurns.setRevolutions(1e9f);
    KZPath turns;
    ASSERT_TRUE(turns.generate(manyTurns, 1.f));
    EXPECT_EQ(KZPath::kMaxSides + 1, turns.getPathLength());
    EXPECT_EQ(1u, log.count("Path of 6e+09 sides capped to 256"));

    KZPathParams twisted;
    twisted.setTwistEnd(std::numeric_limits<F32>::infinity());
    KZPath line;
    ASSERT_TRUE(line.generate(twisted, 4.f));
    EXPECT_EQ(KZPath::kMaxSides + 2, line.getPathLength());

    for (F32 end : {std::numeric_limits<F32>::quiet_NaN(), 1e30f})
    {
        log.clear();
        KZPathParams endless = ringOf(KZ_PCODE_PATH_CIRCLE);
        endless.setEnd(end);
        KZPath path;
        EXPECT_TRUE(path.generate(endless, 1.f)) << end;
        EXPECT_EQ(0, path.getPathLength()) << end;
        EXPECT_EQ(1u, log.count("Path cut outside the path")) << end;
    }
}

TEST(KZPath, FlexiblePathKeepsThePointsTheSimulationWrote)
{
    KZDynamicPath path;
    ASSERT_TRUE(path.generate(KZPathParams(), 1.f));
    ASSERT_EQ(2, path.getPathLength());
    EXPECT_TRUE(path.isOpen());
    for (S32 i = 0; i < 2; ++i)
    {
        expectPosition(0.f, 0.f, 0.f, path.getPath()[i], 0.f, "flexible");
        expectTurnAboutZ(0.f, path.getPath()[i], "flexible");
        EXPECT_EQ(0.f, path.getPath()[i].mTexT);
    }

    ASSERT_TRUE(path.resizePath(5));
    for (S32 i = 0; i < 5; ++i)
    {
        path.getPath()[i].mPos = KZVector4a(F32(i), 0.f, 0.f, 0.f);
        path.getPath()[i].mTexT = F32(i) / 4.f;
    }
    ASSERT_TRUE(path.generate(KZPathParams(), 1.f));
    ASSERT_EQ(5, path.getPathLength());
    for (S32 i = 0; i < 5; ++i)
    {
        EXPECT_EQ(F32(i), path.getPath()[i].mPos[VX]);
        EXPECT_EQ(F32(i) / 4.f, path.getPath()[i].mTexT);
    }
}

TEST(KZPath, NegativeDetailCountsAsNone)
{
    kztest::KZLogCapture log;
    KZPath path;
    EXPECT_TRUE(path.generate(KZPathParams(), -2.f, 1));
    EXPECT_EQ(3, path.getPathLength());
    EXPECT_EQ(1u, log.count("Generating path with LOD < MIN_LOD.  CLAMPING"));
}
