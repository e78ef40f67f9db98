// Every maths type through its structured-data form and back, and the
// readers given values from outside that are not the arrays they expect.
#include "kzcolor3.h"
#include "kzcolor4u.h"
#include "kzmatrix4.h"
#include "kzquaternion.h"
#include "kzrect.h"
#include "kzsd.h"
#include "kzsdbuild.h"
#include "kzsdserialize.h"
#include "kzvector2.h"
#include "kzvector3.h"
#include "kzvector3d.h"
#include "kzvector4.h"
#include "v4color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace
{
    // Values that decimal text would not carry exactly.
    constexpr F32 kThird = 1.f / 3.f;
    constexpr F32 kTiny = 1e-40f; // subnormal
    constexpr F32 kHuge = -3.4e38f;

    // The value after writing it in binary form and reading it back.
    KZSD throughBinary(const KZSD& sd)
    {
        std::stringstream stream;
        KZSDSerialize::toBinary(sd, stream);
        KZSD back;
        EXPECT_GT(KZSDSerialize::fromBinary(back, stream, -1), 0);
        return back;
    }

    // An array of the given size whose elements are all of the given kind.
    void expectArrayOf(KZSD::Type kind, size_t size, const KZSD& sd, const char* what)
    {
        ASSERT_TRUE(sd.isArray()) << what;
        EXPECT_EQ(size, sd.size()) << what;
        for (size_t i = 0; i < sd.size(); ++i)
            EXPECT_EQ(kind, sd[i].type()) << what << " element " << i;
    }
}

TEST(KZMathSD, EveryTypeRoundTrips)
{
    const KZVector2 v2(kThird, kTiny);
    expectArrayOf(KZSD::TypeReal, 2, v2.getValue(), "KZVector2");
    EXPECT_EQ(v2, KZVector2(throughBinary(v2.getValue())));

    const KZVector3 v3(kThird, kTiny, kHuge);
    expectArrayOf(KZSD::TypeReal, 3, v3.getValue(), "KZVector3");
    EXPECT_EQ(v3, KZVector3(throughBinary(v3.getValue())));
    EXPECT_EQ(v3, kz_vector3_from_sd(throughBinary(kz_sd_from_vector3(v3))));
    KZVector3 set;
    set.setValue(throughBinary(v3.getValue()));
    EXPECT_EQ(v3, set);

    const KZVector3d v3d(1.0 / 3.0, 1e-300, 4e15 + 0.5);
    expectArrayOf(KZSD::TypeReal, 3, v3d.getValue(), "KZVector3d");
    EXPECT_EQ(v3d, kz_vector3d_from_sd(throughBinary(v3d.getValue())));
    EXPECT_EQ(v3d, kz_vector3d_from_sd(throughBinary(kz_sd_from_vector3d(v3d))));

    const KZVector4 v4(kThird, kTiny, kHuge, -0.f);
    expectArrayOf(KZSD::TypeReal, 4, kz_sd_from_vector4(v4), "KZVector4");
    const KZVector4 v4back = kz_vector4_from_sd(throughBinary(kz_sd_from_vector4(v4)));
    EXPECT_EQ(v4, v4back);
    EXPECT_TRUE(std::signbit(v4back.mV[VW]));

    const KZColor3 c3(kThird, 0.5f, 1.f);
    expectArrayOf(KZSD::TypeReal, 3, c3.getValue(), "KZColor3");
    EXPECT_EQ(c3, KZColor3(throughBinary(c3.getValue())));

    const KZColor4 c4(kThird, 0.5f, 1.f, 0.1f);
    expectArrayOf(KZSD::TypeReal, 4, c4.getValue(), "KZColor4");
    KZColor4 c4back;
    c4back.setValue(throughBinary(c4.getValue()));
    EXPECT_EQ(c4, c4back);
    c4back.setValue(throughBinary(kz_sd_from_color4(c4)));
    EXPECT_EQ(c4, c4back);

    const KZColor4U c4u(0, 127, 128, 255);
    expectArrayOf(KZSD::TypeInteger, 4, c4u.getValue(), "KZColor4U");
    KZColor4U c4uBack;
    c4uBack.setValue(throughBinary(c4u.getValue()));
    EXPECT_EQ(c4u, c4uBack);

    const KZRect rect(-10, 200, 300, -40);
    expectArrayOf(KZSD::TypeInteger, 4, rect.getValue(), "KZRect");
    EXPECT_EQ(-10, rect.getValue()[0].asInteger());
    EXPECT_EQ(200, rect.getValue()[1].asInteger()) << "left, top, right, bottom";
    KZRect rectBack;
    rectBack.setValue(throughBinary(rect.getValue()));
    EXPECT_EQ(rect, rectBack);

    const KZQuaternion q(kThird, kTiny, -0.5f, 2.f); // not unit: read back as it is
    expectArrayOf(KZSD::TypeReal, 4, q.getValue(), "KZQuaternion");
    EXPECT_EQ(q, KZQuaternion(throughBinary(q.getValue())));
    EXPECT_EQ(q, kz_quaternion_from_sd(throughBinary(kz_sd_from_quaternion(q))));

    KZMatrix4 m;
    m.initAll(KZVector3(kThird, 2.f, 3.f), KZQuaternion(0.3f, KZVector3(1.f, 2.f, 3.f)), KZVector3(kHuge, 1.f, kTiny));
    m.mMatrix[2][3] = 0.25f;
    expectArrayOf(KZSD::TypeReal, 16, m.getValue(), "KZMatrix4");
    EXPECT_EQ(0.25, m.getValue()[11].asReal()) << "row-major";
    KZMatrix4 mBack;
    mBack.setValue(throughBinary(m.getValue()));
    EXPECT_EQ(m, mBack);
}

TEST(KZMathSD, ReadersStartingPartWayIntoAnArray)
{
    const KZSD sd = kztest::arrayOf({1.0, 2.0, 3.0, 4.0, 5.0});
    EXPECT_EQ(KZVector3(2.f, 3.f, 4.f), kz_vector3_from_sd(sd, 1));
    EXPECT_EQ(KZVector3d(3., 4., 5.), kz_vector3d_from_sd(sd, 2));
    EXPECT_EQ(KZVector4(4.f, 5.f, 0.f, 0.f), kz_vector4_from_sd(sd, 3)) << "past the end reads as 0";
}

TEST(KZMathSD, ValuesThatAreNotTheExpectedArray)
{
    const F64 nan = std::numeric_limits<F64>::quiet_NaN();
    const struct
    {
        KZSD sd;
        KZVector3 vector;   // as read by KZVector3 and, widened, by KZVector4's first three
        KZColor4 color;     // as read by KZColor4::setValue
        KZColor4U bytes;    // as read by KZColor4U::setValue
        const char* why;
    } cases[] = {
        {KZSD(), {}, {0.f, 0.f, 0.f, 0.f}, {0, 0, 0, 0}, "undefined"},
        {KZSD(7), {}, {0.f, 0.f, 0.f, 0.f}, {0, 0, 0, 0}, "an integer"},
        {KZSD("1 2 3"), {}, {0.f, 0.f, 0.f, 0.f}, {0, 0, 0, 0}, "a string"},
        {kztest::mapOf({{"x", 1.0}}), {}, {0.f, 0.f, 0.f, 0.f}, {0, 0, 0, 0}, "a map"},
        {kztest::arrayOf({1.5}), {1.5f, 0.f, 0.f}, {1.5f, 0.f, 0.f, 0.f}, {1, 0, 0, 0}, "too short"},
        {kztest::arrayOf({"2.5", "abc", true}), {2.5f, 0.f, 1.f}, {2.5f, 0.f, 1.f, 0.f}, {2, 0, 1, 0},
         "elements of other kinds convert as KZSD converts them"},
        {kztest::arrayOf({kztest::arrayOf({1.0}), 300, -5}), {0.f, 300.f, -5.f}, {0.f, 300.f, -5.f, 0.f},
         {0, 255, 0, 0}, "a nested array reads as 0; bytes are clamped"},
        {kztest::arrayOf({128.7, 1e12, -1e12, nan}), {128.7f, 1e12f, -1e12f}, {128.7f, 1e12f, -1e12f, 0.f},
         {128, 255, 0, 0}, "reals beyond a byte, even beyond an integer, are clamped; NaN is 0"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.vector, KZVector3(c.sd)) << c.why;
        EXPECT_EQ(c.vector, vec4to3(kz_vector4_from_sd(c.sd))) << c.why;
        EXPECT_EQ(c.vector, KZVector3(kz_vector3d_from_sd(c.sd))) << c.why;
        EXPECT_EQ(KZColor3(c.vector.mV[0], c.vector.mV[1], c.vector.mV[2]), KZColor3(c.sd)) << c.why;

        KZColor4 color(0.5f, 0.5f, 0.5f, 0.5f);
        color.setValue(c.sd);
        if (std::isnan(c.sd[3].asReal()))
            EXPECT_TRUE(std::isnan(color.mV[VALPHA])) << c.why;
        else
            EXPECT_EQ(c.color, color) << c.why;

        KZColor4U bytes(9, 9, 9, 9);
        bytes.setValue(c.sd);
        EXPECT_EQ(c.bytes, bytes) << c.why;

        KZVector2 v2(9.f, 9.f);
        v2.setValue(c.sd);
        EXPECT_EQ(KZVector2(c.vector.mV[0], c.vector.mV[1]), v2) << c.why;

        KZMatrix4 m;
        m.setValue(c.sd);
        EXPECT_EQ(c.vector.mV[0], m.mMatrix[0][0]) << c.why;
        EXPECT_EQ(0.f, m.mMatrix[3][3]) << c.why << ": a short array leaves the rest 0";

        KZRect rect(1, 2, 3, 4);
        rect.setValue(c.sd);
        EXPECT_EQ(S32(c.sd[0].asInteger()), rect.mLeft) << c.why;
        EXPECT_EQ(0, rect.mBottom) << c.why;

        const KZQuaternion q(c.sd);
        EXPECT_EQ(c.vector.mV[0], q.mQ[VX]) << c.why << ": not normalised";
    }
}

TEST(KZMathSD, NonFiniteValuesPassUnchanged)
{
    const F32 infinity = std::numeric_limits<F32>::infinity();
    const KZVector3 v(infinity, -infinity, 1.f);
    EXPECT_EQ(v, KZVector3(throughBinary(v.getValue())));
    const KZQuaternion q(std::nanf(""), 0.f, 0.f, 1.f);
    EXPECT_TRUE(std::isnan(KZQuaternion(throughBinary(q.getValue())).mQ[VX]));
}

TEST(KZRect, SidesAndStreamForm)
{
    const KZRect rect(10, 60, 40, 20);
    EXPECT_EQ(30, rect.getWidth());
    EXPECT_EQ(40, rect.getHeight());
    EXPECT_EQ(KZRect(0, 0, 0, 0), KZRect::null);
    std::ostringstream out;
    out << rect;
    EXPECT_EQ("{ L 10 B 20 W 30 H 40 }", out.str());
}
