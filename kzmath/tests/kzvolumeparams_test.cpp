// Shape parameters: the validating setters, equality and ordering, the
// convexity test and the structured-data and text forms.
#include "kzvolumeparams.h"

#include "kzlogcapture.h"
#include "kzsd.h"
#include "kzsdbuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <vector>

namespace
{
    enum class Field
    {
        ProfileType,
        ProfileBegin,
        ProfileEnd,
        Hollow,
        PathType,
        PathBegin,
        PathEnd,
        ScaleX,
        ScaleY,
        ShearX,
        ShearY,
        TwistBegin,
        TwistEnd,
        TaperX,
        TaperY,
        Revolutions,
        RadiusOffset,
        Skew,
    };

    F32 read(const KZVolumeParams& params, Field field)
    {
        const KZProfileParams& profile = params.getProfileParams();
        const KZPathParams& path = params.getPathParams();
        switch (field)
        {
        case Field::ProfileType: return profile.getCurveType();
        case Field::ProfileBegin: return profile.getBegin();
        case Field::ProfileEnd: return profile.getEnd();
        case Field::Hollow: return profile.getHollow();
        case Field::PathType: return path.getCurveType();
        case Field::PathBegin: return path.getBegin();
        case Field::PathEnd: return path.getEnd();
        case Field::ScaleX: return path.getScaleX();
        case Field::ScaleY: return path.getScaleY();
        case Field::ShearX: return path.getShearX();
        case Field::ShearY: return path.getShearY();
        case Field::TwistBegin: return path.getTwistBegin();
        case Field::TwistEnd: return path.getTwistEnd();
        case Field::TaperX: return path.getTaperX();
        case Field::TaperY: return path.getTaperY();
        case Field::Revolutions: return path.getRevolutions();
        case Field::RadiusOffset: return path.getRadiusOffset();
        case Field::Skew: return path.getSkew();
        }
        return std::nanf("");
    }

    using Arrange = std::function<void(KZVolumeParams&)>;

    const Arrange kCube = [](KZVolumeParams&) {};

    Arrange types(U8 profile, U8 path)
    {
        return [=](KZVolumeParams& params) { params.setType(profile, path); };
    }

    KZVolumeParams shape(U8 profile, U8 path)
    {
        KZVolumeParams params;
        params.setType(profile, path);
        return params;
    }

    constexpr U8 kSquareHole = KZ_PCODE_HOLE_SQUARE;
    constexpr F32 kNaN = std::numeric_limits<F32>::quiet_NaN();
    constexpr F32 kInfinity = std::numeric_limits<F32>::infinity();
}

TEST(KZVolumeParams, SettersClampQuantiseAndReportWhetherTheValueWasLegal)
{
    struct Case
    {
        const char* what;
        Arrange setup;
        std::function<bool(KZVolumeParams&)> set;
        bool accepted;
        std::vector<std::pair<Field, F32>> stored;
    };
    const Case cases[] = {
        {"cut begin needing more than 0.01 of correction", kCube,
         [](auto& p) { return p.setBeginAndEndS(0.5f, 0.5f); }, false,
         {{Field::ProfileBegin, 0.48f}, {Field::ProfileEnd, 0.5f}}},
        {"cut of exactly the smallest gap within tolerance", kCube,
         [](auto& p) { return p.setBeginAndEndS(0.475f, 0.5f); }, true,
         {{Field::ProfileBegin, 0.475f}, {Field::ProfileEnd, 0.5f}}},
        {"end from 0.0149 raised silently", kCube, [](auto& p) { return p.setBeginAndEndS(0.f, 0.015f); },
         true, {{Field::ProfileEnd, 0.02f}}},
        {"end below 0.0149 raised and refused", kCube, [](auto& p) { return p.setBeginAndEndS(0.f, 0.01f); },
         false, {{Field::ProfileEnd, 0.02f}}},
        {"begin just below 0 within tolerance", kCube,
         [](auto& p) { return p.setBeginAndEndS(-0.0005f, 1.f); }, true, {{Field::ProfileBegin, 0.f}}},
        {"begin far below 0", kCube, [](auto& p) { return p.setBeginAndEndS(-0.5f, 1.f); }, false,
         {{Field::ProfileBegin, 0.f}}},
        {"begin truncated to five places", kCube,
         [](auto& p) { return p.setBeginAndEndS(0.123456789f, 1.f); }, true,
         {{Field::ProfileBegin, 12345.f / 100000.f}}},
        {"begin past 0.98", kCube, [](auto& p) { return p.setBeginAndEndS(0.99f, 1.f); }, false,
         {{Field::ProfileBegin, 0.98f}, {Field::ProfileEnd, 1.f}}},
        {"infinite cut clamped", kCube, [](auto& p) { return p.setBeginAndEndS(-kInfinity, kInfinity); },
         false, {{Field::ProfileBegin, 0.f}, {Field::ProfileEnd, 1.f}}},
        {"path cut has no silent raise", kCube, [](auto& p) { return p.setBeginAndEndT(0.f, 0.015f); }, false,
         {{Field::PathEnd, 0.02f}}},
        {"path cut stored unquantised", kCube, [](auto& p) { return p.setBeginAndEndT(0.123456789f, 0.75f); },
         true, {{Field::PathBegin, 0.123456789f}, {Field::PathEnd, 0.75f}}},
        {"path cut begin corrected against the end", kCube,
         [](auto& p) { return p.setBeginAndEndT(0.5f, 0.5f); }, false,
         {{Field::PathBegin, 0.48f}, {Field::PathEnd, 0.5f}}},
        {"tiny negative hollow", kCube, [](auto& p) { return p.setHollow(-0.000004f); }, true,
         {{Field::Hollow, 0.f}}},
        {"hollow 0.9 of a square", kCube, [](auto& p) { return p.setHollow(0.9f); }, true,
         {{Field::Hollow, 0.9f}}},
        {"hollow past 0.95", kCube, [](auto& p) { return p.setHollow(0.96f); }, false,
         {{Field::Hollow, 0.95f}}},
        {"hollow within tolerance of 0.95", kCube, [](auto& p) { return p.setHollow(0.9505f); }, true,
         {{Field::Hollow, 0.95f}}},
        {"square hole in a circle", types(KZ_PCODE_PROFILE_CIRCLE | kSquareHole, KZ_PCODE_PATH_LINE),
         [](auto& p) { return p.setHollow(0.9f); }, false, {{Field::Hollow, 0.7f}}},
        {"square hole in triangle 3", types(KZ_PCODE_PROFILE_TRIANGLE_3 | kSquareHole, KZ_PCODE_PATH_LINE),
         [](auto& p) { return p.setHollow(0.9f); }, false, {{Field::Hollow, 0.7f}}},
        {"square hole in a half circle", types(KZ_PCODE_PROFILE_HALF_CIRCLE | kSquareHole, KZ_PCODE_PATH_LINE),
         [](auto& p) { return p.setHollow(0.9f); }, false, {{Field::Hollow, 0.7f}}},
        {"square hole in triangle 2", types(KZ_PCODE_PROFILE_TRIANGLE_2 | kSquareHole, KZ_PCODE_PATH_LINE),
         [](auto& p) { return p.setHollow(0.9f); }, true, {{Field::Hollow, 0.9f}}},
        {"twist within tolerance", kCube, [](auto& p) { return p.setTwistEnd(1.0005f); }, true,
         {{Field::TwistEnd, 1.f}}},
        {"twist past 1", kCube, [](auto& p) { return p.setTwistBegin(-2.f); }, false,
         {{Field::TwistBegin, -1.f}}},
        {"ratio of a torus", types(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_CIRCLE),
         [](auto& p) { return p.setRatio(1.f, 1.f); }, false, {{Field::ScaleX, 1.f}, {Field::ScaleY, 0.5f}}},
        {"ratio of a torus below its hole", types(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_CIRCLE),
         [](auto& p) { return p.setRatio(0.01f, 0.3f); }, false, {{Field::ScaleX, 0.05f}, {Field::ScaleY, 0.3f}}},
        {"ratio of a sphere", types(KZ_PCODE_PROFILE_HALF_CIRCLE, KZ_PCODE_PATH_CIRCLE),
         [](auto& p) { return p.setRatio(1.f, 1.f); }, true, {{Field::ScaleX, 1.f}, {Field::ScaleY, 1.f}}},
        {"ratio of a line", kCube, [](auto& p) { return p.setRatio(1.f, 1.f); }, true,
         {{Field::ScaleX, 1.f}, {Field::ScaleY, 1.f}}},
        {"ratio of a line past 2, other axis legal", kCube, [](auto& p) { return p.setRatio(2.5f, 0.f); }, false,
         {{Field::ScaleX, 2.f}, {Field::ScaleY, 0.f}}},
        {"shear", kCube, [](auto& p) { return p.setShear(0.6f, -0.5f); }, false,
         {{Field::ShearX, 0.5f}, {Field::ShearY, -0.5f}}},
        {"shear within tolerance", kCube, [](auto& p) { return p.setShear(0.5005f, -0.5f); }, true,
         {{Field::ShearX, 0.5f}, {Field::ShearY, -0.5f}}},
        {"taper x", kCube, [](auto& p) { return p.setTaperX(-1.2f); }, false, {{Field::TaperX, -1.f}}},
        {"taper y", kCube, [](auto& p) { return p.setTaperY(0.5f); }, true,
         {{Field::TaperX, 0.f}, {Field::TaperY, 0.5f}}},
        {"revolutions below 1", kCube, [](auto& p) { return p.setRevolutions(0.5f); }, false,
         {{Field::Revolutions, 1.f}}},
        {"revolutions within tolerance of 4", kCube, [](auto& p) { return p.setRevolutions(4.0009f); }, true,
         {{Field::Revolutions, 4.f}}},
        {"radius offset of a line path", kCube, [](auto& p) { return p.setRadiusOffset(0.5f); }, true,
         {{Field::RadiusOffset, 0.f}}},
        {"radius offset of a sphere", types(KZ_PCODE_PROFILE_HALF_CIRCLE, KZ_PCODE_PATH_CIRCLE),
         [](auto& p) { return p.setRadiusOffset(0.5f); }, true, {{Field::RadiusOffset, 0.f}}},
        {"radius offset with a hole of half the ring", types(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_CIRCLE),
         [](auto& p) { return p.setRadiusOffset(0.05f); }, true, {{Field::RadiusOffset, 0.f}}},
        {"radius offset far past its room", types(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_CIRCLE),
         [](auto& p) { return p.setRadiusOffset(0.5f); }, false, {{Field::RadiusOffset, 0.f}}},
        {"radius offset of a thin torus",
         [](auto& p)
         {
             p.setType(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_CIRCLE);
             p.setRatio(1.f, 0.25f);
         },
         [](auto& p) { return p.setRadiusOffset(-0.7f); }, true,
         {{Field::RadiusOffset, -(1.f - 1.f * 0.25f / 0.75f)}}},
        {"taper helping in its own direction",
         [](auto& p)
         {
             p.setType(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_CIRCLE);
             p.setRatio(1.f, 0.25f);
             p.setTaperY(0.5f);
         },
         [](auto& p) { return p.setRadiusOffset(0.9f); }, true,
         {{Field::RadiusOffset, 1.f - 0.5f * 0.25f / 0.75f}}},
        {"taper not helping against it",
         [](auto& p)
         {
             p.setType(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_CIRCLE);
             p.setRatio(1.f, 0.25f);
             p.setTaperY(0.5f);
         },
         [](auto& p) { return p.setRadiusOffset(-0.9f); }, false,
         {{Field::RadiusOffset, -(1.f - 1.f * 0.25f / 0.75f)}}},
        {"radius offset with a hole filling the ring: no room, no division by zero",
         [](auto& p)
         {
             p.setRatio(1.f, 1.f);
             p.setType(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_CIRCLE);
         },
         [](auto& p) { return p.setRadiusOffset(0.3f); }, false, {{Field::RadiusOffset, 0.f}}},
        {"skew too small for two revolutions", [](auto& p) { p.setRevolutions(2.f); },
         [](auto& p) { return p.setSkew(0.1f); }, false, {{Field::Skew, 1.f - 1.f / 3.f}}},
        {"negative skew too small for two revolutions", [](auto& p) { p.setRevolutions(2.f); },
         [](auto& p) { return p.setSkew(-0.66f); }, true, {{Field::Skew, -(1.f - 1.f / 3.f)}}},
        {"skew of one revolution", kCube, [](auto& p) { return p.setSkew(0.1f); }, true, {{Field::Skew, 0.1f}}},
        {"skew clamped silently", kCube, [](auto& p) { return p.setSkew(-0.99f); }, true,
         {{Field::Skew, -0.95f}}},
        {"bad profile code", kCube, [](auto& p) { return p.setType(0x46, KZ_PCODE_PATH_LINE); }, false,
         {{Field::ProfileType, 0x01}, {Field::PathType, 0x10}}},
        {"bad hole code", kCube, [](auto& p) { return p.setType(0x51, KZ_PCODE_PATH_LINE); }, false,
         {{Field::ProfileType, 0x01}}},
        {"bad path code", kCube, [](auto& p) { return p.setType(KZ_PCODE_PROFILE_SQUARE, 0x90); }, false,
         {{Field::PathType, 0x10}}},
        {"path code below the line", kCube, [](auto& p) { return p.setType(KZ_PCODE_PROFILE_SQUARE, 0x0f); },
         false, {{Field::PathType, 0x10}}},
        {"flexible path", kCube, [](auto& p) { return p.setType(KZ_PCODE_PROFILE_SQUARE, 0x80); }, true,
         {{Field::PathType, 0x80}}},
        {"triangle hole in a half circle on a circle", kCube, [](auto& p) { return p.setType(0x35, 0x20); },
         true, {{Field::ProfileType, 0x35}, {Field::PathType, 0x20}}},
        {"NaN hollow changes nothing", [](auto& p) { p.setHollow(0.25f); },
         [](auto& p) { return p.setHollow(kNaN); }, false, {{Field::Hollow, 0.25f}}},
        {"NaN end changes neither end of the cut", [](auto& p) { p.setBeginAndEndS(0.25f, 0.75f); },
         [](auto& p) { return p.setBeginAndEndS(0.5f, kNaN); }, false,
         {{Field::ProfileBegin, 0.25f}, {Field::ProfileEnd, 0.75f}}},
        {"NaN scale changes neither axis", kCube, [](auto& p) { return p.setRatio(0.5f, kNaN); }, false,
         {{Field::ScaleX, 1.f}, {Field::ScaleY, 1.f}}},
        {"NaN skew", kCube, [](auto& p) { return p.setSkew(kNaN); }, false, {{Field::Skew, 0.f}}},
        {"infinite radius offset", types(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_CIRCLE),
         [](auto& p) { return p.setRadiusOffset(kInfinity); }, false, {{Field::RadiusOffset, 0.f}}},
    };
    for (const Case& c : cases)
    {
        KZVolumeParams params;
        c.setup(params);
        EXPECT_EQ(c.accepted, c.set(params)) << c.what;
        for (const auto& [field, value] : c.stored)
            EXPECT_FLOAT_EQ(value, read(params, field)) << c.what << ", field " << int(field);
    }
}

TEST(KZVolumeParams, SetTypeWarnsWithTheRejectedCodeInDecimal)
{
    kztest::KZLogCapture log;
    KZVolumeParams params;
    params.setType(0x46, 0x10);
    params.setType(0x51, 0x10);
    params.setType(0x01, 0x90);
    EXPECT_EQ(1u, log.count("KZVolumeParams::setType changing bad profile type (6) to be KZ_PCODE_PROFILE_SQUARE"));
    EXPECT_EQ(1u, log.count("KZVolumeParams::setType changing bad hole type (5) to be KZ_PCODE_HOLE_SAME"));
    EXPECT_EQ(1u, log.count("KZVolumeParams::setType changing bad path (144) to be KZ_PCODE_PATH_LINE"));
    EXPECT_EQ(3u, log.count("kzmath/kzvolume"));
    for (KZError::ELevel level : log.levels())
        EXPECT_EQ(KZError::LEVEL_WARN, level);
}

TEST(KZVolumeParams, ScalesOfTheTwoEndsOfALinePath)
{
    KZPathParams path;
    path.setScale(0.5f, 1.5f);
    EXPECT_EQ(KZVector2(1.f, 0.5f), path.getBeginScale());
    EXPECT_EQ(KZVector2(0.5f, 1.f), path.getEndScale());
}

TEST(KZVolumeParams, EqualityAndTheStrictOrderOfTheManagersMap)
{
    KZVolumeParams cube;
    KZVolumeParams sculptA;
    KZVolumeParams sculptB;
    sculptA.setSculptID(KZUUID("00000000-0000-0000-0000-000000000001"), SCULPT_KIND_SPHERE);
    sculptB.setSculptID(KZUUID("00000000-0000-0000-0000-000000000002"), SCULPT_KIND_SPHERE);
    KZVolumeParams sculptAMirrored = sculptA;
    sculptAMirrored.setSculptID(sculptA.getSculptID(), SCULPT_KIND_SPHERE | SCULPT_BIT_MIRROR);
    KZVolumeParams hollow;
    hollow.setHollow(0.5f);
    KZVolumeParams cut;
    cut.setBeginAndEndS(0.25f, 1.f);
    KZVolumeParams triangle = shape(KZ_PCODE_PROFILE_TRIANGLE_2, KZ_PCODE_PATH_LINE);
    // The path decides before any profile field.
    KZVolumeParams torusPath = shape(KZ_PCODE_PROFILE_SQUARE, KZ_PCODE_PATH_CIRCLE);
    KZVolumeParams sheared;
    sheared.setShear(0.f, 0.25f);
    KZVolumeParams twisted;
    twisted.setTwistBegin(0.5f);

    // Each pair: the first orders before the second.
    const struct
    {
        const char* what;
        const KZVolumeParams& less;
        const KZVolumeParams& greater;
    } pairs[] = {
        {"sculpt ID", sculptA, sculptB},
        {"null sculpt ID first", cube, sculptA},
        {"sculpt type", sculptA, sculptAMirrored},
        {"hollow", cube, hollow},
        {"profile begin", cube, cut},
        {"profile curve", cube, triangle},
        {"path curve over profile curve", triangle, torusPath},
        {"path curve over hollow", hollow, torusPath},
        {"shear", cube, sheared},
        {"twist begin", cube, twisted},
    };
    for (const auto& pair : pairs)
    {
        EXPECT_NE(pair.less, pair.greater) << pair.what;
        EXPECT_TRUE(pair.less < pair.greater) << pair.what;
        EXPECT_FALSE(pair.greater < pair.less) << pair.what;
        EXPECT_FALSE(pair.less < pair.less) << pair.what;
    }
    const KZVolumeParams cubeCopy = cube;
    EXPECT_EQ(cube, cubeCopy);
    EXPECT_FALSE(cube < cubeCopy);

    // A map keyed by pointers finds a group through any equal value.
    std::map<const KZVolumeParams*, int, KZVolumeParams::compare> groups;
    groups[&cube] = 1;
    groups[&hollow] = 2;
    EXPECT_EQ(1, groups.at(&cubeCopy));
    EXPECT_EQ(2u, groups.size());
}

TEST(KZVolumeParams, ANaNFieldIsUnequalToItselfSoNoSetterStoresOne)
{
    KZPathParams path;
    path.setSkew(kNaN);
    EXPECT_FALSE(path == path);

    KZVolumeParams params;
    const KZVolumeParams before = params;
    EXPECT_FALSE(params.setTwistEnd(kNaN));
    EXPECT_FALSE(params.setTaperX(kNaN));
    EXPECT_FALSE(params.setRevolutions(kNaN));
    EXPECT_FALSE(params.setBeginAndEndT(kNaN, 1.f));
    EXPECT_EQ(before, params);
    EXPECT_EQ(params, params);
}

TEST(KZVolumeParams, Convexity)
{
    KZVolumeParams tube;
    tube.setHollow(0.5f);
    KZVolumeParams hollowTorus = shape(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_CIRCLE);
    hollowTorus.setHollow(0.5f);
    KZVolumeParams twistedBox;
    twistedBox.setTwistEnd(0.5f);
    KZVolumeParams wedge;
    wedge.setBeginAndEndS(0.f, 0.4f);
    KZVolumeParams sculpted;
    sculpted.setSculptID(KZUUID("00000000-0000-0000-0000-000000000001"), SCULPT_KIND_SPHERE);
    KZVolumeParams halfTorus = shape(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_CIRCLE);
    halfTorus.setBeginAndEndT(0.f, 0.75f);
    KZVolumeParams torusSlice = shape(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_CIRCLE);
    torusSlice.setBeginAndEndT(0.f, 0.1f);
    KZVolumeParams cylinderThreeQuarters = shape(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_LINE);
    cylinderThreeQuarters.setBeginAndEndS(0.f, 0.75f);

    const struct
    {
        const char* what;
        KZVolumeParams params;
        bool convex;
    } cases[] = {
        {"default cube", KZVolumeParams(), true},
        {"hollow tube", tube, false},
        {"sphere", shape(KZ_PCODE_PROFILE_HALF_CIRCLE, KZ_PCODE_PATH_CIRCLE), true},
        {"full torus", shape(KZ_PCODE_PROFILE_CIRCLE, KZ_PCODE_PATH_CIRCLE), false},
        {"hollow torus", hollowTorus, false},
        {"twisted box", twistedBox, false},
        {"box cut to less than half its profile", wedge, true},
        {"sculpted", sculpted, false},
        {"three quarters of a torus", halfTorus, false},
        {"a ninth of a torus", torusSlice, true},
        {"three quarters of a cylinder", cylinderThreeQuarters, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.convex, c.params.isConvex()) << c.what;
}

TEST(KZVolumeParams, SculptKinds)
{
    const struct
    {
        U8 type;
        bool sculpt;
        bool mesh;
    } cases[] = {{0, false, false}, {SCULPT_KIND_SPHERE, true, false},
                 {SCULPT_KIND_MESH | SCULPT_BIT_MIRROR, true, true}, {SCULPT_BIT_INVERT, false, false},
                 {7, true, false}};
    for (const auto& c : cases)
    {
        KZVolumeParams params;
        EXPECT_TRUE(params.setSculptID(KZUUID::null, c.type));
        EXPECT_EQ(c.sculpt, params.isSculpt()) << int(c.type);
        EXPECT_EQ(c.mesh, params.isMeshSculpt()) << int(c.type);
    }
}

TEST(KZVolumeParams, StructuredDataRoundTrip)
{
    KZVolumeParams params;
    params.setType(KZ_PCODE_PROFILE_CIRCLE | KZ_PCODE_HOLE_TRIANGLE, KZ_PCODE_PATH_CIRCLE);
    params.setBeginAndEndS(0.125f, 0.875f);
    params.setHollow(0.33333f);
    params.setBeginAndEndT(0.1f, 0.9f);
    params.setRatio(0.75f, 0.25f);
    params.setShear(0.125f, -0.25f);
    params.setTwistBegin(-0.5f);
    params.setTwistEnd(0.75f);
    params.setTaperX(0.5f);
    params.setTaperY(-0.25f);
    params.setRevolutions(2.f);
    params.setRadiusOffset(0.25f);
    params.setSkew(0.8f);
    params.setSculptID(KZUUID("01234567-89ab-cdef-0123-456789abcdef"), SCULPT_KIND_TORUS | SCULPT_BIT_INVERT);

    KZSD sd = params.asKZSD();
    const KZSD& path = sd["path"];
    EXPECT_EQ(0x20, path["curve"].asInteger());
    EXPECT_EQ(0.75, path["twist"].asReal());
    EXPECT_EQ(-0.5, path["twist_begin"].asReal());
    EXPECT_EQ(0x30, sd["profile"]["curve"].asInteger());
    EXPECT_TRUE(sd["sculpt"]["id"].isUUID());
    EXPECT_EQ(SCULPT_KIND_TORUS | SCULPT_BIT_INVERT, sd["sculpt"]["type"].asInteger());

    KZVolumeParams back;
    EXPECT_TRUE(back.fromKZSD(sd));
    EXPECT_EQ(params, back);
}

TEST(KZVolumeParams, StructuredDataFromOutsideGoesThroughTheSetters)
{
    KZSD sd = kztest::mapOf({
        {"profile", kztest::mapOf({{"curve", 0x100 | KZ_PCODE_PROFILE_CIRCLE}, {"hollow", 5.0}})},
        {"path", kztest::mapOf({{"curve", KZ_PCODE_PATH_CIRCLE},
                                {"begin", 0.0},
                                {"end", 1.0},
                                {"scale_x", 1.0},
                                {"scale_y", 1.0},
                                {"radius_offset", 0.3},
                                {"revolutions", 1.0},
                                {"twist", std::nan("")},
                                {"taper_x", 1e300}})},
    });
    KZVolumeParams params;
    EXPECT_FALSE(params.fromKZSD(sd));
    // The curve keeps its low 8 bits; an absent end reads as 0 and is stored as 1.
    EXPECT_EQ(KZ_PCODE_PROFILE_CIRCLE, params.getProfileParams().getCurveType());
    EXPECT_EQ(1.f, params.getProfileParams().getEnd());
    EXPECT_FLOAT_EQ(0.95f, params.getProfileParams().getHollow());
    EXPECT_EQ(0.5f, params.getPathParams().getScaleY());
    EXPECT_EQ(0.f, params.getPathParams().getTwistEnd());
    EXPECT_EQ(0.f, params.getPathParams().getTaperX());
    const F32 offset = params.getPathParams().getRadiusOffset();
    EXPECT_TRUE(std::isfinite(offset));
    EXPECT_LE(std::fabs(offset), 0.3f);
    EXPECT_EQ(params, params);
    // Absent keys are left in the map as undefined entries.
    EXPECT_TRUE(sd["profile"].has("begin"));
    EXPECT_TRUE(sd["profile"]["begin"].isUndefined());
    EXPECT_TRUE(sd["sculpt"].has("id"));
}

TEST(KZVolumeParams, AnEmptyMapGivesTheNearestLegalShape)
{
    kztest::KZLogCapture log;
    KZSD sd = KZSD::emptyMap();
    KZVolumeParams params;
    params.setHollow(0.5f);
    EXPECT_FALSE(params.fromKZSD(sd));
    EXPECT_EQ(1u, log.count("changing bad path (0)"));
    KZVolumeParams expected;
    expected.setType(0, KZ_PCODE_PATH_LINE);
    expected.setBeginAndEndT(0.f, 0.02f);
    expected.setRatio(0.f, 0.f);
    EXPECT_EQ(expected, params);
}

TEST(KZVolumeParams, ProfileAndPathReadersStoreByTheirOwnRules)
{
    KZSD profileMap = kztest::mapOf({{"curve", 0x21}, {"begin", 1.5}, {"end", -1.0}, {"hollow", 0.123456789}});
    KZProfileParams profile;
    EXPECT_TRUE(profile.fromKZSD(profileMap));
    EXPECT_EQ(0x21, profile.getCurveType());
    EXPECT_EQ(0.f, profile.getBegin());
    EXPECT_EQ(1.f, profile.getEnd());
    EXPECT_EQ(12345.f / 100000.f, profile.getHollow());

    KZSD pathMap = kztest::mapOf({{"curve", 0x95}, {"skew", 3.0}, {"revolutions", -2.0}, {"twist", kInfinity}});
    KZPathParams path;
    EXPECT_FALSE(path.fromKZSD(pathMap));
    EXPECT_EQ(0x95, path.getCurveType());
    EXPECT_EQ(3.f, path.getSkew());
    EXPECT_EQ(-2.f, path.getRevolutions());
    EXPECT_EQ(0.f, path.getTwistEnd());
    EXPECT_EQ(0.f, path.getScaleX());
}

TEST(KZVolumeParams, TextForm)
{
    std::ostringstream cube;
    cube << KZVolumeParams();
    EXPECT_EQ("{profileparams = {type=1, begin=0, end=1, hollow=0}, pathparams = {type=16, begin=0, end=1, "
              "twist=0, scale={ 1, 1 }, shear={ 0, 0 }, twist_begin=0, radius_offset=0, taper={ 0, 0 }, "
              "revolutions=1, skew=0}}",
              cube.str());

    KZVolumeParams params;
    params.setType(KZ_PCODE_PROFILE_CIRCLE | KZ_PCODE_HOLE_SQUARE, KZ_PCODE_PATH_CIRCLE);
    params.setHollow(0.5f);
    params.setTwistEnd(-0.25f);
    params.setShear(0.125f, 0.f);
    params.setSculptID(KZUUID("01234567-89ab-cdef-0123-456789abcdef"), SCULPT_KIND_MESH);
    std::ostringstream torus;
    torus << params;
    EXPECT_EQ("{profileparams = {type=32, begin=0, end=1, hollow=0.5}, pathparams = {type=32, begin=0, end=1, "
              "twist=-0.25, scale={ 1, 1 }, shear={ 0.125, 0 }, twist_begin=0, radius_offset=0, taper={ 0, 0 }, "
              "revolutions=1, skew=0}}",
              torus.str());
}
