#include "kzvector2.h"
#include "kzvector3.h"
#include "kzvector3d.h"
#include "kzvector4.h"

#include "kzmathexpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>

namespace
{
    using kztest::expectNear;

    constexpr F32 kInf = std::numeric_limits<F32>::infinity();
    constexpr F32 kNaN = std::numeric_limits<F32>::quiet_NaN();

    template <class Value>
    std::string streamed(const Value& value)
    {
        std::ostringstream out;
        out << value;
        return out.str();
    }
}

static_assert(std::is_trivially_copyable_v<KZVector2> && std::is_trivially_copyable_v<KZVector3> &&
              std::is_trivially_copyable_v<KZVector3d> && std::is_trivially_copyable_v<KZVector4>);
static_assert(sizeof(KZVector3) == 3 * sizeof(F32) && sizeof(KZVector3d) == 3 * sizeof(F64));

TEST(KZVector3, NormVecReturnsOldLengthOrZeroesTinyVectors)
{
    KZVector3 v(3.f, 0.f, 4.f);
    EXPECT_FLOAT_EQ(5.f, v.normVec());
    expectNear(KZVector3(0.6f, 0.f, 0.8f), v, 1e-7f, "unit");

    KZVector3 tiny(5e-8f, 0.f, 0.f);
    EXPECT_EQ(0.f, tiny.normVec());
    EXPECT_EQ(KZVector3::zero, tiny);
}

TEST(KZVector3, ClampLength)
{
    const struct
    {
        KZVector3 input;
        F32 limit;
        KZVector3 expected;
        bool result;
        const char* why;
    } cases[] = {
        {{3.f, 4.f, 0.f}, 2.f, {1.2f, 1.6f, 0.f}, true, "too long: scaled to the limit"},
        {{1.f, 0.f, 0.f}, 2.f, {1.f, 0.f, 0.f}, false, "short enough: unchanged"},
        {{0.f, 0.f, 2.f}, 2.f, {0.f, 0.f, 2.f}, false, "exactly at the limit: unchanged"},
        {{3.f, 4.f, 0.f}, -1.f, {0.f, 0.f, 0.f}, true, "a negative limit scales to zero"},
        {{1e30f, 1e30f, 0.f}, 1.f, {0.70710678f, 0.70710678f, 0.f}, false,
         "the squared length overflows: prescaled, clamped, but reported as unchanged"},
        {{kInf, 0.f, 0.f}, 1.f, {0.f, 0.f, 0.f}, true, "an infinite component zeroes the vector"},
        {{1.f, kNaN, 1.f}, 1.f, {0.f, 0.f, 0.f}, true, "a NaN component zeroes the vector"},
    };
    for (const auto& c : cases)
    {
        KZVector3 v = c.input;
        EXPECT_EQ(c.result, v.clampLength(c.limit)) << c.why;
        expectNear(c.expected, v, 1e-6f, c.why);
    }
}

TEST(KZVector3, Quantize16KeepsZeroExactAndRoundsDownToTheField)
{
    const struct
    {
        F32 input;
        F32 expected;
        const char* why;
    } cases[] = {
        {0.f, 0.f, "0 comes back as exactly 0 (its step value -0.0039 is below one step)"},
        {100.f, 99.99762f, "rounded down to a step of 512/65535"},
        {-256.f, -256.f, "the bottom of the range"},
        {1000.f, 256.f, "clamped to the top of the range"},
        {-1000.f, -256.f, "clamped to the bottom of the range"},
        {kNaN, -256.f, "NaN goes to the bottom of the range instead of overflowing the field"},
    };
    for (const auto& c : cases)
    {
        KZVector3 v(c.input, c.input, 0.f);
        v.quantize16(-256.f, 256.f, -256.f, 256.f);
        EXPECT_NEAR(c.expected, v.mV[VX], 1e-4f) << c.why;
        EXPECT_EQ(v.mV[VX], v.mV[VY]) << c.why;
    }

    KZVector3 v100(100.f, 0.f, 0.f);
    v100.quantize16(-256.f, 256.f, -256.f, 256.f);
    EXPECT_FLOAT_EQ(99.99762f, v100.mV[VX]);
    EXPECT_EQ(0.f, v100.mV[VY]);
    EXPECT_FALSE(std::signbit(v100.mV[VY]));

    // z has its own range.
    KZVector3 v(5.f, 5.f, 5.f);
    v.quantize16(-10.f, 10.f, 5.f, 10.f);
    EXPECT_NEAR(5.f, v.mV[VX], 2e-4f);
    EXPECT_EQ(5.f, v.mV[VZ]);

    // An empty range cannot push the field index out of its 16 bits.
    KZVector3 empty(3.f, 3.f, 3.f);
    empty.quantize16(2.f, 2.f, 2.f, 2.f);
    EXPECT_EQ(KZVector3(2.f, 2.f, 2.f), empty);
}

TEST(KZVector3, SnapRoundsHalfAwayFromZero)
{
    const struct
    {
        KZVector3 input;
        S32 digits;
        KZVector3 expected;
        const char* why;
    } cases[] = {
        {{1.234f, -2.345f, 0.004f}, 2, {1.23f, -2.35f, 0.f}, "two decimals, halves away from zero"},
        {{1.5f, -1.5f, 2.4f}, 0, {2.f, -2.f, 2.f}, "no decimals: integers"},
        {{1.5f, -1.5f, 2.4f}, -3, {2.f, -2.f, 2.f}, "negative digits: integers too"},
        {{0.125f, -0.125f, 7.f}, 1, {0.1f, -0.1f, 7.f}, "one decimal"},
        {{1e30f, -1e30f, 0.5f}, 2, {1e30f, -1e30f, 0.5f}, "too large to hold a fraction: unchanged"},
    };
    for (const auto& c : cases)
    {
        KZVector3 v = c.input;
        v.snap(c.digits);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(c.expected.mV[i], v.mV[i]) << c.why << " component " << i;
    }

    KZVector3 nan(kNaN, 1.26f, 0.f);
    nan.snap(1);
    EXPECT_TRUE(std::isnan(nan.mV[VX]));
    EXPECT_FLOAT_EQ(1.3f, nan.mV[VY]);
}

TEST(KZVector3, AbsAndClamp)
{
    KZVector3 v(-1.f, 2.f, -0.5f);
    EXPECT_TRUE(v.abs());
    EXPECT_EQ(KZVector3(1.f, 2.f, 0.5f), v);
    EXPECT_FALSE(v.abs());

    const struct
    {
        KZVector3 input;
        F32 min;
        F32 max;
        KZVector3 expected;
        bool changed;
        const char* why;
    } cases[] = {
        {{-2.f, 0.5f, 3.f}, 0.f, 1.f, {0.f, 0.5f, 1.f}, true, "both ends"},
        {{0.2f, 0.5f, 0.7f}, 0.f, 1.f, {0.2f, 0.5f, 0.7f}, false, "inside"},
        {{-2.f, 0.5f, 3.f}, 2.f, 1.f, {1.f, 1.f, 1.f}, true, "min above max: max wins"},
    };
    for (const auto& c : cases)
    {
        KZVector3 w = c.input;
        EXPECT_EQ(c.changed, w.clamp(c.min, c.max)) << c.why;
        EXPECT_EQ(c.expected, w) << c.why;
    }
}

TEST(KZVector3, RotVecAboutAnAxis)
{
    KZVector3 v = KZVector3::x_axis;
    v.rotVec(F_PI_BY_TWO, KZVector3::z_axis);
    expectNear(KZVector3::y_axis, v, 1e-6f, "a quarter turn about z, counter-clockwise");

    KZVector3 w(1.f, 2.f, 3.f);
    w.rotVec(F_PI, 0.f, 0.f, 2.f);
    expectNear(KZVector3(-1.f, -2.f, 3.f), w, 1e-6f, "a half turn about an unnormalised axis");

    KZVector3 same(1.f, 2.f, 3.f);
    same.rotVec(0.f, KZVector3::z_axis);
    EXPECT_EQ(KZVector3(1.f, 2.f, 3.f), same);
    same.rotVec(1.f, KZVector3::zero);
    EXPECT_EQ(KZVector3(1.f, 2.f, 3.f), same);

    KZVector3d d(1., 0., 0.);
    d.rotVec(F_PI_BY_TWO, KZVector3d::z_axis);
    EXPECT_NEAR(0., d.mdV[VX], 1e-7);
    EXPECT_NEAR(1., d.mdV[VY], 1e-7);
    KZVector3d far(1e9, 0., 0.5);
    far.rotVec(0., KZVector3d::z_axis_neg);
    EXPECT_EQ(KZVector3d(1e9, 0., 0.5), far);
    far.rotVec(1., KZVector3d::zero);
    EXPECT_EQ(KZVector3d(1e9, 0., 0.5), far);
}

TEST(KZVector3, Conversions)
{
    EXPECT_EQ(KZVector3(1.f, 2.f, 0.f), KZVector3(KZVector2(1.f, 2.f)));
    EXPECT_EQ(KZVector3(1.f, 2.f, 3.f), KZVector3(KZVector4(1.f, 2.f, 3.f, 4.f)));
    EXPECT_EQ(KZVector3(F32(0.1), 2.f, 3.f), KZVector3(KZVector3d(0.1, 2., 3.)));
    KZVector3d wide;
    wide = KZVector4(0.5f, 1.f, 2.f, 9.f);
    EXPECT_EQ(KZVector3d(0.5, 1., 2.), wide);
    EXPECT_EQ(KZVector3(1.f, 2.f, 3.f), vec4to3(KZVector4(1.f, 2.f, 3.f, 4.f)));

    KZVector4 scaled(1.f, 2.f, 3.f, 4.f);
    scaled.scaleVec(KZVector4(2.f, 3.f, 4.f, 5.f));
    EXPECT_EQ(KZVector4(2.f, 6.f, 12.f, 20.f), scaled);
    EXPECT_EQ(KZVector3(2.f, 6.f, 12.f), KZVector3(1.f, 2.f, 3.f).scaledVec(KZVector3(2.f, 3.f, 4.f)));
}

TEST(KZVector3, TextParsers)
{
    const struct
    {
        const char* text;
        bool parses;
        KZVector3 expected;
        const char* why;
    } cases[] = {
        {"1 2 3", true, {1.f, 2.f, 3.f}, "three numbers"},
        {"  1.5\t-2 3e2 and more", true, {1.5f, -2.f, 300.f}, "leading blanks skipped, trailing text ignored"},
        {"1 2", false, {}, "two numbers"},
        {"a b c", false, {}, "no numbers"},
        {"", false, {}, "empty text"},
    };
    for (const auto& c : cases)
    {
        KZVector3 v(7.f, 7.f, 7.f);
        EXPECT_EQ(c.parses, KZVector3::parseVector3(c.text, &v)) << c.why;
        EXPECT_EQ(c.parses ? c.expected : KZVector3(7.f, 7.f, 7.f), v) << c.why;

        KZVector3d d(7., 7., 7.);
        EXPECT_EQ(c.parses, KZVector3d::parseVector3d(c.text, &d)) << c.why;
        EXPECT_EQ(c.parses ? KZVector3d(c.expected) : KZVector3d(7., 7., 7.), d) << c.why;
    }
    EXPECT_FALSE(KZVector3::parseVector3("1 2 3", nullptr));
    EXPECT_FALSE(KZVector3d::parseVector3d("1 2 3", nullptr));

    KZVector3d precise;
    ASSERT_TRUE(KZVector3d::parseVector3d("256000.000001 -1 0", &precise));
    EXPECT_EQ(256000.000001, precise.mdV[VX]);
}

TEST(KZVector3, ConstantsAndStreamForms)
{
    EXPECT_EQ(KZVector3(-1.f, 0.f, 0.f), KZVector3::x_axis_neg);
    EXPECT_EQ(KZVector3(0.f, -1.f, 0.f), KZVector3::y_axis_neg);
    EXPECT_EQ(KZVector3(0.f, 0.f, -1.f), KZVector3::z_axis_neg);
    EXPECT_EQ(KZVector3(1.f, 1.f, 1.f), KZVector3::all_one);
    EXPECT_EQ(KZVector3(1.f, 0.f, 0.f), KZVector3::x_axis);
    EXPECT_EQ(KZVector3(0.f, 1.f, 0.f), KZVector3::y_axis);
    EXPECT_EQ(KZVector3d(0., 0., 1.), KZVector3d::z_axis);
    EXPECT_EQ(KZVector2(0.f, 0.f), KZVector2::zero);

    EXPECT_EQ("{ 1, 2.5, -3 }", streamed(KZVector3d(1., 2.5, -3.)));
    EXPECT_EQ("{ 1, 2.5, -3 }", streamed(KZVector3(1.f, 2.5f, -3.f)));
    EXPECT_EQ("{ 1, 2 }", streamed(KZVector2(1.f, 2.f)));
    EXPECT_EQ("{ 1, 2, 3, 4 }", streamed(KZVector4(1.f, 2.f, 3.f, 4.f)));
}

TEST(KZVector3, ArithmeticDotAndCross)
{
    const KZVector3 a(1.f, 2.f, 3.f);
    const KZVector3 b(4.f, -5.f, 6.f);
    EXPECT_EQ(KZVector3(5.f, -3.f, 9.f), a + b);
    EXPECT_EQ(KZVector3(-3.f, 7.f, -3.f), a - b);
    EXPECT_EQ(KZVector3(2.f, 4.f, 6.f), a * 2.f);
    EXPECT_EQ(KZVector3(0.5f, 1.f, 1.5f), a / 2.f);
    EXPECT_EQ(12.f, dot(a, b));
    EXPECT_EQ(KZVector3(27.f, 6.f, -13.f), cross(a, b));
    EXPECT_EQ(KZVector3::z_axis, cross(KZVector3::x_axis, KZVector3::y_axis));
    EXPECT_EQ(KZVector3d(0., 0., 1.), cross(KZVector3d(1., 0., 0.), KZVector3d(0., 1., 0.)));
}

TEST(KZVector2, AngleBetween)
{
    const struct
    {
        KZVector2 a;
        KZVector2 b;
        F32 expected;
        const char* why;
    } cases[] = {
        {{1.f, 0.f}, {-1.f, 0.f}, F_PI, "opposite"},
        {{0.f, 0.f}, {1.f, 0.f}, F_PI_BY_TWO, "the zero vector normalises to zero: cosine 0"},
        {{2.f, 0.f}, {0.f, 3.f}, F_PI_BY_TWO, "perpendicular"},
        {{1.f, 1.f}, {3.f, 3.f}, 0.f, "same direction"},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.expected, angle_between(c.a, c.b)) << c.why;
    EXPECT_EQ(3.14159274f, angle_between(KZVector2(1.f, 0.f), KZVector2(-1.f, 0.f)));
}

TEST(KZVector2, DistanceLerpAndNormalise)
{
    EXPECT_EQ(25.f, dist_vec_squared(KZVector2(1.f, 1.f), KZVector2(4.f, 5.f)));
    EXPECT_EQ(KZVector2(2.5f, 3.f), lerp(KZVector2(1.f, 1.f), KZVector2(4.f, 5.f), 0.5f));
    EXPECT_EQ(KZVector2(7.f, 9.f), lerp(KZVector2(1.f, 1.f), KZVector2(4.f, 5.f), 2.f));

    KZVector2 v(0.f, -4.f);
    EXPECT_EQ(4.f, v.normVec());
    EXPECT_EQ(KZVector2(0.f, -1.f), v);
}
