#include "kzquaternion.h"

#include "kzmatrix3.h"
#include "kzmatrix4.h"
#include "kzsd.h"
#include "kzvector3.h"
#include "kzvector3d.h"
#include "kzvector4.h"

#include "kzmathexpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <type_traits>

namespace
{
    using kztest::expectNear;

    void expectNear(const KZQuaternion& expected, const KZQuaternion& actual, F32 tolerance, const char* why = "")
    {
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(expected.mQ[i], actual.mQ[i], tolerance) << why << " component " << i;
    }

    // The same rotation: q or -q.
    void expectSameRotation(const KZQuaternion& expected, const KZQuaternion& actual, F32 tolerance,
                            const char* why = "")
    {
        expectNear(dot(expected, actual) < 0.f ? -expected : expected, actual, tolerance, why);
    }

    // Rotations used by several tests: angle and axis, the axis not unit length.
    const struct
    {
        F32 angle;
        KZVector3 axis;
    } kRotations[] = {
        {0.7f, {1.f, 2.f, 3.f}},   {-2.1f, {0.f, 1.f, 0.f}}, {3.f, {-1.f, 0.5f, 0.25f}},
        {1.2f, {0.f, 0.f, -4.f}}, {0.05f, {3.f, -1.f, 2.f}}, {F_PI, {1.f, 1.f, 0.f}},
    };

    const KZVector3 kVectors[] = {{1.f, 0.f, 0.f}, {0.f, -2.f, 0.5f}, {3.f, 1.f, -7.f}};
}

static_assert(std::is_trivially_copyable_v<KZQuaternion> && sizeof(KZQuaternion) == 4 * sizeof(F32));

TEST(KZQuaternion, RotatesCounterClockwiseAboutTheAxis)
{
    const KZQuaternion quarter(F_PI_BY_TWO, KZVector3::z_axis);
    expectNear(KZVector3::y_axis, KZVector3::x_axis * quarter, 1e-7f, "vector times quaternion");
    expectNear(KZVector3::y_axis, KZVector3::x_axis * quarter.getMatrix3(), 1e-7f, "through its matrix");
    expectNear(KZVector3::y_axis, KZVector3::x_axis * KZMatrix3(quarter), 1e-7f, "through KZMatrix3");
    KZVector3 v = KZVector3::x_axis;
    v *= quarter;
    expectNear(KZVector3::y_axis, v, 1e-7f, "operator *=");

    const KZVector3d wide = KZVector3d(1., 0., 0.) * quarter;
    EXPECT_NEAR(1., wide.mdV[VY], 1e-7);
    EXPECT_NEAR(0., wide.mdV[VX], 1e-7);
}

TEST(KZQuaternion, ProductAppliesTheLeftOperandFirst)
{
    for (const auto& first : kRotations)
    {
        for (const auto& second : kRotations)
        {
            const KZQuaternion a(first.angle, first.axis);
            const KZQuaternion b(second.angle, second.axis);
            for (const KZVector3& v : kVectors)
                expectNear((v * a) * b, v * (a * b), 2e-5f);
            const KZMatrix3 product = (a * b).getMatrix3();
            const KZMatrix3 composed = a.getMatrix3() * b.getMatrix3();
            for (int row = 0; row < 3; ++row)
                expectNear(KZVector3(composed.mMatrix[row]), KZVector3(product.mMatrix[row]), 2e-6f);
        }
    }
    const KZQuaternion a(0.3f, 0.f, 0.f, 1.f);
    KZQuaternion product = a;
    product *= KZQuaternion(0.f, 0.5f, 0.f, 1.f);
    EXPECT_EQ(a * KZQuaternion(0.f, 0.5f, 0.f, 1.f), product);
}

TEST(KZQuaternion, ConjugateRotatesBack)
{
    for (const auto& rotation : kRotations)
    {
        const KZQuaternion q(rotation.angle, rotation.axis);
        for (const KZVector3& v : kVectors)
            expectNear(v, (v * q) * ~q, 2e-5f);
        expectNear(KZQuaternion::DEFAULT, q * ~q, 1e-6f);
    }
}

TEST(KZQuaternion, AngleAxis)
{
    const KZQuaternion q(1.f, KZVector3(0.f, 0.f, 2.f));
    expectNear(KZQuaternion(0.f, 0.f, std::sin(0.5f), std::cos(0.5f)), q, 1e-7f, "axis normalised");
    EXPECT_TRUE(KZQuaternion(1.f, KZVector3(0.f, 0.f, 5e-8f)).isIdentity()) << "axis too short";
    EXPECT_TRUE(KZQuaternion(1.f, KZVector4(0.f, 0.f, 0.f, 1.f)).isIdentity()) << "w of the axis is ignored";
    KZQuaternion set;
    set.setQuat(1.f, 0.f, 0.f, 2.f);
    EXPECT_EQ(q, set);
    set.setAngleAxis(1.f, KZVector4(0.f, 0.f, 3.f, 9.f));
    EXPECT_EQ(q, set);

    const struct
    {
        KZQuaternion q;
        F32 angle;
        KZVector3 axis;
        const char* why;
    } cases[] = {
        {KZQuaternion(2.f, KZVector3(0.f, 1.f, 0.f)), 2.f, {0.f, 1.f, 0.f}, "a plain rotation"},
        {-KZQuaternion(2.f, KZVector3(0.f, 1.f, 0.f)), 2.f, {0.f, 1.f, 0.f},
         "w < 0: the axis is flipped so the angle stays within pi"},
        {KZQuaternion(5.f, KZVector3(1.f, 0.f, 0.f)), 2.f * F_PI - 5.f, {-1.f, 0.f, 0.f},
         "beyond pi: the shorter turn the other way"},
        {KZQuaternion(0.f, 0.f, 1e-8f, 1.f), 0.f, {0.f, 0.f, 1.f}, "too small to have an axis"},
    };
    for (const auto& c : cases)
    {
        F32 angle = -1.f;
        KZVector3 axis;
        c.q.getAngleAxis(angle, axis);
        EXPECT_NEAR(c.angle, angle, 2e-6f) << c.why;
        expectNear(c.axis, axis, 1e-6f, c.why);
    }
}

TEST(KZQuaternion, EulerRoundTrips)
{
    const struct
    {
        F32 roll;
        F32 pitch;
        F32 yaw;
    } angles[] = {
        {0.f, 0.f, 0.f}, {0.3f, 0.f, 0.f}, {0.f, 0.4f, 0.f}, {0.f, 0.f, -0.5f}, {0.3f, -0.4f, 1.1f},
        {-2.5f, 1.2f, 3.f}, {3.f, -1.5f, -3.f}, {1.f, 1.5f, 0.2f},
    };
    for (const auto& a : angles)
    {
        KZQuaternion q;
        q.setQuat(a.roll, a.pitch, a.yaw);

        // Yaw about z first, then pitch about y, then roll about x.
        const KZQuaternion composed = KZQuaternion(a.yaw, KZVector3::z_axis) *
                                      KZQuaternion(a.pitch, KZVector3::y_axis) *
                                      KZQuaternion(a.roll, KZVector3::x_axis);
        expectSameRotation(composed, q, 2e-6f);

        // The matrix form builds the same rotation directly.
        const KZMatrix3 fromAngles(a.roll, a.pitch, a.yaw);
        const KZMatrix3 fromQuaternion = q.getMatrix3();
        for (int row = 0; row < 3; ++row)
        {
            for (int column = 0; column < 3; ++column)
                EXPECT_NEAR(fromQuaternion.mMatrix[row][column], fromAngles.mMatrix[row][column], 2e-6f);
        }

        F32 roll = 9.f;
        F32 pitch = 9.f;
        F32 yaw = 9.f;
        q.getEulerAngles(roll, pitch, yaw);
        EXPECT_NEAR(a.roll, roll, 2e-5f) << a.roll << " " << a.pitch << " " << a.yaw;
        EXPECT_NEAR(a.pitch, pitch, 2e-5f) << a.roll << " " << a.pitch << " " << a.yaw;
        EXPECT_NEAR(a.yaw, yaw, 2e-5f) << a.roll << " " << a.pitch << " " << a.yaw;
    }
}

TEST(KZQuaternion, EulerGimbalLockFoldsRollIntoYaw)
{
    const struct
    {
        F32 roll;
        F32 pitch;
        F32 yaw;
        F32 expectedYaw;
        const char* why;
    } cases[] = {
        {0.4f, F_PI_BY_TWO, 0.f, 0.4f, "pitch up: yaw + roll"},
        {0.4f, F_PI_BY_TWO, 0.3f, 0.7f, "pitch up with yaw"},
        {0.4f, -F_PI_BY_TWO, 0.3f, -0.1f, "pitch down: yaw - roll"},
    };
    for (const auto& c : cases)
    {
        KZQuaternion q;
        q.setQuat(c.roll, c.pitch, c.yaw);
        F32 roll = 9.f;
        F32 pitch = 9.f;
        F32 yaw = 9.f;
        q.getEulerAngles(roll, pitch, yaw);
        EXPECT_EQ(0.f, roll) << c.why;
        EXPECT_EQ(c.pitch, pitch) << c.why;
        EXPECT_NEAR(c.expectedYaw, yaw, 2e-6f) << c.why;

        // The folded angles still describe the same rotation.
        KZQuaternion rebuilt;
        rebuilt.setQuat(roll, pitch, yaw);
        expectSameRotation(q, rebuilt, 2e-6f, c.why);
    }
}

TEST(KZQuaternion, MayaOrders)
{
    const struct
    {
        KZQuaternion::Order order;
        KZVector3 expected;
        const char* why;
    } cases[] = {
        {KZQuaternion::XYZ, {0.f, 1.f, 0.f}, "x first (no change to the x axis), then z"},
        {KZQuaternion::ZYX, {0.f, 0.f, 1.f}, "z first (to y), then x (y to z)"},
        {KZQuaternion::ZXY, {0.f, 0.f, 1.f}, "z, then x, then an empty y"},
        {KZQuaternion::XZY, {0.f, 1.f, 0.f}, "x, z, then an empty y"},
        {KZQuaternion::Order(6), {1.f, 0.f, 0.f}, "an unknown order: the identity"},
        {KZQuaternion::Order(99), {1.f, 0.f, 0.f}, "far out of range: the identity"},
        {KZQuaternion::Order(-1), {1.f, 0.f, 0.f}, "negative: the identity"},
    };
    for (const auto& c : cases)
        expectNear(c.expected, KZVector3::x_axis * mayaQ(90.f, 0.f, 90.f, c.order), 1e-6f, c.why);
    EXPECT_TRUE(mayaQ(90.f, 0.f, 90.f, KZQuaternion::Order(6)).isIdentity());

    // Every order composes its three turns in the order its name gives.
    const KZQuaternion qx(30.f * DEG_TO_RAD, KZVector3::x_axis);
    const KZQuaternion qy(-45.f * DEG_TO_RAD, KZVector3::y_axis);
    const KZQuaternion qz(60.f * DEG_TO_RAD, KZVector3::z_axis);
    expectNear(qy * qz * qx, mayaQ(30.f, -45.f, 60.f, KZQuaternion::YZX), 1e-6f, "YZX");
    expectNear(qy * qx * qz, mayaQ(30.f, -45.f, 60.f, KZQuaternion::YXZ), 1e-6f, "YXZ");
}

TEST(KZQuaternion, StringToOrder)
{
    const struct
    {
        const char* text;
        KZQuaternion::Order expected;
    } cases[] = {
        {"XYZ", KZQuaternion::XYZ}, {"yzx", KZQuaternion::YZX}, {"YZX", KZQuaternion::YZX},
        {"zxy", KZQuaternion::ZXY}, {"XZY", KZQuaternion::XZY}, {"yxz", KZQuaternion::YXZ},
        {"ZYX", KZQuaternion::ZYX}, {"ZYXW", KZQuaternion::ZYX}, {"Yzx", KZQuaternion::XYZ},
        {"", KZQuaternion::XYZ},    {"ZY", KZQuaternion::XYZ},   {"abc", KZQuaternion::XYZ},
        {nullptr, KZQuaternion::XYZ},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, StringToOrder(c.text)) << (c.text ? c.text : "null");
}

TEST(KZQuaternion, ShortestArc)
{
    const struct
    {
        KZVector3 a;
        KZVector3 b;
        KZQuaternion expected;
        const char* why;
    } cases[] = {
        {{1.f, 0.f, 0.f}, {-1.f, 0.f, 0.f}, {0.f, 1.f, 0.f, 0.f}, "opposite along x: a half turn about y"},
        {{0.f, 0.f, 1.f}, {0.f, 0.f, -1.f}, {1.f, 0.f, 0.f, 0.f}, "opposite along z: a half turn about x"},
        {{1.f, 2.f, 3.f}, {1.f, 2.f, 3.f}, {0.f, 0.f, 0.f, 1.f}, "equal: the identity"},
        {{0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, {0.f, 0.f, 0.f, 1.f}, "a zero vector: the identity"},
        {{2.f, 0.f, 0.f}, {0.f, 3.f, 0.f}, {0.f, 0.f, 0.70710678f, 0.70710678f}, "90 degrees about z, unit"},
    };
    for (const auto& c : cases)
    {
        KZQuaternion q(0.5f, 0.5f, 0.5f, 0.5f);
        q.shortestArc(c.a, c.b);
        expectNear(c.expected, q, 1e-7f, c.why);
    }

    // In general: unit length, and a turned onto the direction of b.
    for (const KZVector3& a : kVectors)
    {
        for (const KZVector3& b : kVectors)
        {
            KZQuaternion q;
            q.shortestArc(a, b);
            EXPECT_NEAR(1.f, std::sqrt(dot(q, q)), 1e-6f);
            KZVector3 turned = a * q;
            turned.normVec();
            KZVector3 direction = b;
            direction.normVec();
            expectNear(direction, turned, 1e-6f);
        }
    }
}

TEST(KZQuaternion, Constrain)
{
    KZQuaternion halfTurn(0.f, 0.f, 1.f, 0.f);
    halfTurn.constrain(F_PI_BY_TWO);
    expectNear(KZQuaternion(F_PI_BY_TWO, KZVector3::z_axis), halfTurn, 1e-6f);

    // In single precision the half turn built from pi has w just below 0; the
    // flip to w >= 0 turns its axis to -z, which is the same half turn.
    KZQuaternion fromPi(F_PI, KZVector3::z_axis);
    fromPi.constrain(F_PI_BY_TWO);
    expectNear(KZQuaternion(F_PI_BY_TWO, KZVector3::z_axis_neg), fromPi, 1e-6f);

    KZQuaternion negative = -KZQuaternion(0.2f, KZVector3::x_axis);
    negative.constrain(1.f);
    expectNear(KZQuaternion(0.2f, KZVector3::x_axis), negative, 1e-7f, "flipped to w >= 0, within the limit");

    // A quaternion without a vector part keeps it at zero.
    KZQuaternion short_(0.f, 0.f, 0.f, 0.5f);
    short_.constrain(1.f);
    EXPECT_EQ(KZQuaternion(0.f, 0.f, 0.f, std::cos(0.5f)), short_);
}

TEST(KZQuaternion, InterpolationSpecialCases)
{
    const KZQuaternion q(1.f, KZVector3(1.f, 2.f, 2.f));
    for (const F32 t : {0.f, 0.3f, 1.f})
    {
        expectNear(-q, slerp(t, q, -q), 1e-7f, "q and -q: the same rotation, linear weights with the sign flip");
        expectNear(q, slerp(t, q, q), 1e-7f, "equal ends");
    }

    const KZQuaternion a(0.2f, KZVector3::z_axis);
    const KZQuaternion b(1.4f, KZVector3::z_axis);
    expectNear(KZQuaternion(0.8f, KZVector3::z_axis), slerp(0.5f, a, b), 1e-6f, "halfway");
    expectNear(KZQuaternion(0.5f, KZVector3::z_axis), slerp(0.25f, a, b), 1e-6f, "a quarter of the way");
    expectNear(a, slerp(0.f, a, b), 1e-6f, "t = 0");
    expectNear(b, slerp(1.f, a, b), 1e-6f, "t = 1");
    // Ends on opposite sides: the shorter way round, the sign flip taken by p.
    expectNear(KZQuaternion(0.8f, KZVector3::z_axis), slerp(0.5f, -a, b), 1e-6f, "flipped start");

    // nlerp: normalised linear on the same side, spherical (without the
    // sign flip of slerp) when the ends lie on opposite sides.
    const KZQuaternion linear = nlerp(0.5f, a, b);
    EXPECT_NEAR(1.f, std::sqrt(dot(linear, linear)), 1e-6f);
    expectNear(KZQuaternion(0.8f, KZVector3::z_axis), linear, 1e-6f, "same side");
    expectNear(KZQuaternion(0.8f, KZVector3::z_axis), nlerp(0.5f, -a, b), 1e-6f, "opposite sides");
    expectNear(b, nlerp(1.f, -a, b), 1e-6f, "opposite sides, t = 1");
    expectNear(q, nlerp(0.4f, -q, q), 1e-6f, "exactly opposite: linear weights");

    const KZQuaternion mixed = lerp(0.5f, KZQuaternion(0.f, 0.f, 0.f, 1.f), KZQuaternion(0.f, 0.f, 1.f, 0.f));
    expectNear(KZQuaternion(0.f, 0.f, 0.70710678f, 0.70710678f), mixed, 1e-6f, "lerp is normalised");
}

TEST(KZQuaternion, Normalise)
{
    const struct
    {
        KZQuaternion input;
        KZQuaternion expected;
        const char* why;
    } cases[] = {
        {{0.f, 0.f, 0.f, 0.f}, {0.f, 0.f, 0.f, 1.f}, "zero length: the identity"},
        {{0.f, 0.f, 0.f, 2.f}, {0.f, 0.f, 0.f, 1.f}, "divided by the length"},
        {{0.f, 3.f, 0.f, 4.f}, {0.f, 0.6f, 0.f, 0.8f}, "divided by the length"},
        {{0.f, 0.f, 0.f, 1.0000005f}, {0.f, 0.f, 0.f, 1.0000005f}, "within 1e-6 of unit: unchanged"},
    };
    for (const auto& c : cases)
    {
        KZQuaternion q = c.input;
        q.normalize();
        EXPECT_EQ(c.expected, q) << c.why;
    }
}

TEST(KZQuaternion, ParseQuat)
{
    const struct
    {
        const char* text;
        bool parses;
        KZQuaternion expected;
        const char* why;
    } cases[] = {
        {"0 0 0 0", true, {0.f, 0.f, 0.f, 1.f}, "a zero quaternion normalises to the identity"},
        {"0 0 3 4", true, {0.f, 0.f, 0.6f, 0.8f}, "stored normalised"},
        {" 0 1 0 0 tail", true, {0.f, 1.f, 0.f, 0.f}, "trailing text ignored"},
        {"1 2 3", false, {}, "three numbers"},
        {"", false, {}, "empty"},
    };
    for (const auto& c : cases)
    {
        KZQuaternion q(9.f, 9.f, 9.f, 9.f);
        EXPECT_EQ(c.parses, KZQuaternion::parseQuat(c.text, &q)) << c.why;
        EXPECT_EQ(c.parses ? c.expected : KZQuaternion(9.f, 9.f, 9.f, 9.f), q) << c.why;
    }
    EXPECT_FALSE(KZQuaternion::parseQuat("0 0 0 1", nullptr));
}

TEST(KZQuaternion, PackedThreeComponentForm)
{
    for (const auto& rotation : kRotations)
    {
        for (const F32 sign : {1.f, -1.f})
        {
            const KZQuaternion q = sign * KZQuaternion(rotation.angle, rotation.axis);
            KZQuaternion unpacked;
            unpacked.unpackFromVector3(q.packToVector3());
            EXPECT_GE(unpacked.mQ[VW], 0.f);
            expectSameRotation(q, unpacked, 2e-4f);
        }
    }

    // A non-unit quaternion packs as its normalised form.
    const KZVector3 packed = KZQuaternion(0.f, 0.f, 3.f, -4.f).packToVector3();
    expectNear(KZVector3(0.f, 0.f, -0.6f), packed, 1e-7f);

    // Components longer than 1 rebuild with w = 0.
    KZQuaternion overlong;
    overlong.unpackFromVector3(KZVector3(1.f, 1.f, 0.f));
    EXPECT_EQ(KZQuaternion(1.f, 1.f, 0.f, 0.f), overlong);
}

TEST(KZQuaternion, FromMatricesAndAxes)
{
    for (const auto& rotation : kRotations)
    {
        const KZQuaternion q(rotation.angle, rotation.axis);
        const KZMatrix3 m = q.getMatrix3();
        expectSameRotation(q, KZQuaternion(m), 1e-6f);
        expectSameRotation(q, KZQuaternion(KZMatrix4(m)), 1e-6f);
        expectSameRotation(q, KZQuaternion(m.getFwdRow(), m.getLeftRow(), m.getUpRow()), 1e-6f);
        KZQuaternion set;
        set.set(KZMatrix4(q));
        expectSameRotation(q, set, 1e-6f);
    }
}

TEST(KZQuaternion, StreamFormAndConstants)
{
    std::ostringstream out;
    out << KZQuaternion(0.f, 0.5f, -1.f, 1.f);
    EXPECT_EQ("{ 0, 0.5, -1, 1 }", out.str());
    EXPECT_EQ(KZQuaternion(0.f, 0.f, 0.f, 1.f), KZQuaternion::DEFAULT);
    EXPECT_EQ(KZQuaternion::DEFAULT, KZQuaternion());
    EXPECT_TRUE(KZQuaternion::DEFAULT.isFinite());
    EXPECT_FALSE(KZQuaternion(0.f, std::nanf(""), 0.f, 1.f).isFinite());
}
