#include "kzmatrix3.h"
#include "kzmatrix4.h"
#include "kzmatrix4a.h"
#include "kzquaternion.h"
#include "kzvector3.h"
#include "kzvector3d.h"
#include "kzvector4.h"

#include "kzmathexpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <type_traits>

namespace
{
    using kztest::expectNear;

    void expectNear(const KZMatrix4& expected, const KZMatrix4& actual, F32 tolerance, const char* why = "")
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(expected.mMatrix[i / 4][i % 4], actual.mMatrix[i / 4][i % 4], tolerance) << why << " element " << i;
    }

    KZMatrix3 rows(const KZVector3& x, const KZVector3& y, const KZVector3& z)
    {
        KZMatrix3 m;
        m.setRows(x, y, z);
        return m;
    }

    KZMatrix4 sequence()
    {
        F32 values[16];
        for (int i = 0; i < 16; ++i)
            values[i] = F32(i + 1);
        return KZMatrix4(values);
    }
}

static_assert(std::is_trivially_copyable_v<KZMatrix3> && std::is_trivially_copyable_v<KZMatrix4>);
static_assert(sizeof(KZMatrix4) == 16 * sizeof(F32) && alignof(KZMatrix4a) == 16);

TEST(KZMatrix3, RowsTransposeAndProducts)
{
    const KZMatrix3 m = rows({1.f, 2.f, 3.f}, {4.f, 5.f, 6.f}, {7.f, 8.f, 10.f});
    EXPECT_EQ(KZVector3(1.f, 2.f, 3.f), m.getFwdRow());
    EXPECT_EQ(KZVector3(4.f, 5.f, 6.f), m.getLeftRow());
    EXPECT_EQ(KZVector3(7.f, 8.f, 10.f), m.getUpRow());
    EXPECT_EQ(KZVector3(1.f, 2.f, 3.f) * 1.f + KZVector3(7.f, 8.f, 10.f) * 2.f, KZVector3(1.f, 0.f, 2.f) * m)
        << "a row vector takes row i times its component i";
    const KZVector3d wide = KZVector3d(1., 0., 2.) * m;
    EXPECT_EQ(KZVector3d(15., 18., 23.), wide);

    KZMatrix3 t = m;
    t.transpose();
    EXPECT_EQ(KZVector3(1.f, 4.f, 7.f), t.getFwdRow());
    EXPECT_EQ(rows({30.f, 36.f, 45.f}, {66.f, 81.f, 102.f}, {109.f, 134.f, 169.f}), m * m);
    KZMatrix3 product = m;
    product *= KZMatrix3();
    EXPECT_EQ(m, product);
    EXPECT_FLOAT_EQ(-3.f, m.determinant());

    EXPECT_TRUE(m != t);
    KZMatrix3 withNaN = m;
    withNaN.mMatrix[2][1] = std::numeric_limits<F32>::quiet_NaN();
    EXPECT_TRUE(withNaN != withNaN) << "NaN differs from itself";
    EXPECT_EQ(KZMatrix3(), KZMatrix3().setIdentity());
}

TEST(KZMatrix3, Invert)
{
    KZMatrix3 m = rows({1.f, 2.f, 3.f}, {4.f, 5.f, 6.f}, {7.f, 8.f, 10.f});
    const KZMatrix3 original = m;
    m.invert();
    const KZMatrix3 identity = original * m;
    for (int row = 0; row < 3; ++row)
        expectNear(KZVector3(KZMatrix3().mMatrix[row]), KZVector3(identity.mMatrix[row]), 1e-5f);

    const struct
    {
        KZMatrix3 m;
        const char* why;
    } singular[] = {
        {rows({1e-7f, 0.f, 0.f}, {0.f, 1.f, 0.f}, {0.f, 0.f, 1.f}), "determinant 1e-7"},
        {rows({1e-6f, 0.f, 0.f}, {0.f, 1.f, 0.f}, {0.f, 0.f, 1.f}), "determinant exactly at the threshold"},
        {rows({1.f, 2.f, 3.f}, {2.f, 4.f, 6.f}, {0.f, 1.f, 5.f}), "dependent rows"},
    };
    for (const auto& c : singular)
    {
        KZMatrix3 copy = c.m;
        copy.invert();
        EXPECT_EQ(c.m, copy) << c.why;
    }
}

TEST(KZMatrix3, QuaternionBranches)
{
    // A half turn about y has trace -1: the largest diagonal element (y)
    // decides, and the result is exact.
    const KZMatrix3 halfTurnY = rows({-1.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, {0.f, 0.f, -1.f});
    EXPECT_EQ(KZQuaternion(0.f, 1.f, 0.f, 0.f), halfTurnY.quaternion());
    EXPECT_EQ(KZQuaternion(1.f, 0.f, 0.f, 0.f),
              rows({1.f, 0.f, 0.f}, {0.f, -1.f, 0.f}, {0.f, 0.f, -1.f}).quaternion());
    EXPECT_EQ(KZQuaternion(0.f, 0.f, 1.f, 0.f),
              rows({-1.f, 0.f, 0.f}, {0.f, -1.f, 0.f}, {0.f, 0.f, 1.f}).quaternion());

    // Matrix to quaternion and back, through every branch.
    const struct
    {
        F32 angle;
        KZVector3 axis;
        const char* why;
    } rotations[] = {
        {0.5f, {1.f, 2.f, 3.f}, "positive trace"},
        {2.8f, {1.f, 0.1f, 0.2f}, "x dominant"},
        {2.8f, {0.1f, 1.f, -0.2f}, "y dominant"},
        {2.8f, {-0.2f, 0.1f, 1.f}, "z dominant"},
    };
    for (const auto& r : rotations)
    {
        const KZQuaternion q(r.angle, r.axis);
        const KZMatrix3 m(q);
        const KZMatrix3 back = m.quaternion().getMatrix3();
        for (int row = 0; row < 3; ++row)
            expectNear(KZVector3(m.mMatrix[row]), KZVector3(back.mMatrix[row]), 2e-6f, r.why);
    }
}

TEST(KZMatrix3, AngleAxisAndOrthogonalize)
{
    const KZMatrix3 single(0.6f, KZVector3(1.f, -1.f, 2.f));
    const KZMatrix3 wide(0.6f, KZVector3d(1., -1., 2.));
    EXPECT_EQ(single, wide);
    EXPECT_EQ(KZMatrix3(KZQuaternion(0.6f, KZVector3(1.f, -1.f, 2.f))), single);

    KZMatrix3 skewed = rows({2.f, 0.f, 0.f}, {1.f, 3.f, 0.f}, {5.f, 5.f, 5.f});
    skewed.orthogonalize();
    EXPECT_EQ(rows({1.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, {0.f, 0.f, 1.f}), skewed);

    KZMatrix3 rotated = single;
    for (F32& element : rotated.mMatrix[1])
        element *= 1.1f;
    rotated.mMatrix[1][0] += 0.05f;
    rotated.orthogonalize();
    expectNear(single.getFwdRow(), rotated.getFwdRow(), 1e-6f, "row 0 keeps its direction");
    EXPECT_NEAR(1.f, rotated.getLeftRow().length(), 1e-6f);
    EXPECT_NEAR(0.f, dot(rotated.getFwdRow(), rotated.getLeftRow()), 1e-6f);
    expectNear(cross(rotated.getFwdRow(), rotated.getLeftRow()), rotated.getUpRow(), 0.f);
}

TEST(KZMatrix4, RigidInverse)
{
    KZMatrix4 m;
    m.initRotTrans(F_PI_BY_TWO, KZVector3::z_axis, KZVector3(1.f, 2.f, 3.f));
    KZMatrix4 inverse = m;
    inverse.invert();
    const KZVector4 origin = KZVector4(1.f, 2.f, 3.f, 1.f) * inverse;
    expectNear(KZVector3::zero, vec4to3(origin), 1e-6f, "the translation maps back to the origin");
    EXPECT_EQ(1.f, origin.mV[VW]);
    expectNear(KZMatrix4(), m * inverse, 1e-6f);
    expectNear(KZMatrix4(), inverse * m, 1e-6f);

    // m33 is kept as it is; column 3 of the rotation rows becomes 0.
    KZMatrix4 odd = m;
    odd.mMatrix[3][3] = 2.f;
    odd.mMatrix[0][3] = 5.f;
    odd.invert();
    EXPECT_EQ(2.f, odd.mMatrix[3][3]);
    EXPECT_EQ(0.f, odd.mMatrix[0][3]);
}

TEST(KZMatrix4, Builders)
{
    const KZQuaternion q(0.8f, KZVector3(0.f, 1.f, 1.f));
    const KZMatrix3 r(q);

    KZMatrix4 all;
    all.mMatrix[0][3] = 7.f;
    all.initAll(KZVector3(2.f, 3.f, 4.f), q, KZVector3(10.f, 20.f, 30.f));
    EXPECT_EQ(7.f, all.mMatrix[0][3]) << "column 3 of the rotation rows is not written";
    const KZVector3 point(1.f, -1.f, 0.5f);
    const KZVector4 moved = KZVector4(point, 1.f) * all;
    expectNear(point.scaledVec(KZVector3(2.f, 3.f, 4.f)) * r + KZVector3(10.f, 20.f, 30.f), vec4to3(moved), 1e-5f,
               "scale, then rotate, then translate");

    KZMatrix4 rotTrans(q, KZVector4(1.f, 2.f, 3.f, 9.f));
    EXPECT_EQ(KZVector4(1.f, 2.f, 3.f, 1.f), KZVector4(rotTrans.mMatrix[3]));
    EXPECT_EQ(0.f, rotTrans.mMatrix[1][3]);
    EXPECT_EQ(r, rotTrans.getMat3());
    EXPECT_EQ(KZMatrix4(r), KZMatrix4(q));
    EXPECT_EQ(KZMatrix4(0.8f, KZVector4(0.f, 1.f, 1.f, 0.f)), KZMatrix4(q));

    KZMatrix4 angles;
    angles.setTranslation(5.f, 5.f, 5.f);
    angles.initRotation(0.1f, 0.2f, 0.3f);
    EXPECT_EQ(KZMatrix4(KZMatrix3(0.1f, 0.2f, 0.3f)), angles);

    KZMatrix4 scale;
    scale.initScale(KZVector3(2.f, 3.f, 4.f));
    EXPECT_EQ(KZVector4(2.f, 3.f, 4.f, 1.f), KZVector4(1.f, 1.f, 1.f, 1.f) * scale);

    KZMatrix4 byRows;
    byRows.initRows({1.f, 2.f, 3.f, 4.f}, {5.f, 6.f, 7.f, 8.f}, {9.f, 10.f, 11.f, 12.f}, {13.f, 14.f, 15.f, 16.f});
    EXPECT_EQ(sequence(), byRows);
    EXPECT_EQ(KZVector4(5.f, 6.f, 7.f, 8.f), byRows.getLeftRow4());

    KZMatrix4 parts;
    parts.setFwdRow({1.f, 2.f, 3.f});
    parts.setLeftRow({4.f, 5.f, 6.f});
    parts.setUpRow({7.f, 8.f, 9.f});
    parts.translate({1.f, 1.f, 1.f});
    parts.translate({1.f, 0.f, 0.f});
    EXPECT_EQ(KZVector4(1.f, 2.f, 3.f, 0.f), parts.getFwdRow4());
    EXPECT_EQ(KZVector4(7.f, 8.f, 9.f, 0.f), parts.getUpRow4());
    EXPECT_EQ(KZVector3(2.f, 1.f, 1.f), parts.getTranslation());
    parts.setFwdCol({-1.f, -2.f, -3.f});
    parts.setLeftCol({-4.f, -5.f, -6.f});
    parts.setUpCol({-7.f, -8.f, -9.f});
    EXPECT_EQ(KZVector4(-1.f, -4.f, -7.f, 0.f), parts.getFwdRow4());
    EXPECT_EQ(KZVector4(-3.f, -6.f, -9.f, 0.f), parts.getUpRow4());
    EXPECT_EQ(KZVector3(2.f, 1.f, 1.f), parts.getTranslation());
}

TEST(KZMatrix4, RotateTurnsTheTranslationToo)
{
    KZMatrix4 m;
    m.setTranslation(KZVector3(1.f, 0.f, 0.f));
    m.rotate(KZQuaternion(F_PI_BY_TWO, KZVector3::z_axis));
    expectNear(KZVector3(0.f, 1.f, 0.f), m.getTranslation(), 1e-6f);
    expectNear(KZVector3(0.f, 1.f, 0.f), vec4to3(m.getFwdRow4()), 1e-6f);
    expectNear(KZVector3(0.f, 1.f, 0.f), rotate_vector(KZVector3::x_axis, m), 1e-6f);
    const KZQuaternion q = m.quaternion();
    EXPECT_NEAR(std::sin(F_PI / 4.f), std::fabs(q.mQ[VZ]), 1e-6f);
}

TEST(KZMatrix4, TransposeDeterminantConditionAndZero)
{
    KZMatrix4 m = sequence();
    m.transpose();
    EXPECT_EQ(KZVector4(1.f, 5.f, 9.f, 13.f), m.getFwdRow4());
    EXPECT_EQ(4.f, m.mMatrix[3][0]);
    EXPECT_EQ(0.f, sequence().determinant()) << "dependent rows";

    KZMatrix4 general;
    general.initRows({2.f, 0.f, 1.f, 0.f}, {1.f, 3.f, 0.f, 0.f}, {0.f, 1.f, 4.f, 0.f}, {5.f, 6.f, 7.f, 2.f});
    EXPECT_FLOAT_EQ(2.f * 25.f, general.determinant());

    KZMatrix4 tiny;
    tiny.mMatrix[0][1] = 1e-8f;
    tiny.mMatrix[2][0] = -1e-7f;
    tiny.mMatrix[1][2] = 2e-7f;
    tiny.mMatrix[3][0] = 1e-8f;
    tiny.mMatrix[0][3] = 1e-8f;
    tiny.condition();
    EXPECT_EQ(0.f, tiny.mMatrix[0][1]);
    EXPECT_EQ(0.f, tiny.mMatrix[2][0]);
    EXPECT_EQ(2e-7f, tiny.mMatrix[1][2]) << "at or above epsilon: kept";
    EXPECT_EQ(1e-8f, tiny.mMatrix[3][0]) << "row 3 untouched";
    EXPECT_EQ(1e-8f, tiny.mMatrix[0][3]) << "column 3 untouched";

    KZMatrix4 zero = sequence();
    zero.setZero();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0.f, zero.mMatrix[i / 4][i % 4]);
    EXPECT_EQ(KZMatrix4(), zero.setIdentity());
}

TEST(KZMatrix4, LexicographicOrder)
{
    const F32 nan = std::numeric_limits<F32>::quiet_NaN();
    const struct
    {
        int element;  // changed in b
        F32 value;
        int element2; // changed in a, or -1
        F32 value2;
        bool aLess;
        bool bLess;
        const char* why;
    } cases[] = {
        {-1, 0.f, -1, 0.f, false, false, "equal matrices are not less than each other"},
        {0, 2.f, -1, 0.f, true, false, "m00 decides first"},
        {1, 3.f, 0, 0.5f, true, false, "an earlier element outweighs a later one"},
        {15, 0.f, -1, 0.f, false, true, "the last element decides when all before are equal"},
        {0, nan, 1, -9.f, false, false, "a NaN pair is unequal and decides: neither is less"},
    };
    for (const auto& c : cases)
    {
        KZMatrix4 a = sequence();
        KZMatrix4 b = sequence();
        if (c.element >= 0)
            b.mMatrix[c.element / 4][c.element % 4] = c.value;
        if (c.element2 >= 0)
            a.mMatrix[c.element2 / 4][c.element2 % 4] = c.value2;
        EXPECT_EQ(c.aLess, a < b) << c.why;
        EXPECT_EQ(c.bLess, b < a) << c.why;
    }
}

TEST(KZMatrix4a, TransformsMatchThePlainMatrix)
{
    KZMatrix4 plain;
    plain.initAll(KZVector3(1.f, 2.f, 0.5f), KZQuaternion(1.1f, KZVector3(1.f, 1.f, 0.f)), KZVector3(4.f, -5.f, 6.f));
    const KZMatrix4a simd(plain);
    EXPECT_EQ(plain, KZMatrix4(simd)) << "conversion copies the sixteen floats both ways";

    const KZVector4a point(1.f, -2.f, 3.f, 7.f);
    const KZVector4 asPoint = KZVector4(1.f, -2.f, 3.f, 1.f) * plain;
    const KZVector4 asDirection = KZVector4(1.f, -2.f, 3.f, 0.f) * plain;
    const KZVector4a transformed = simd.affineTransform(point);
    const KZVector4a rotated = simd.rotate(point);
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_NEAR(asPoint.mV[lane], transformed[lane], 1e-5f) << lane;
        EXPECT_NEAR(asDirection.mV[lane], rotated[lane], 1e-5f) << lane;
    }

    EXPECT_EQ(KZMatrix4(), KZMatrix4(KZMatrix4a::identity()));
    EXPECT_EQ(&KZMatrix4a::identity(), &KZMatrix4a::identity());
}

TEST(KZMatrix, StreamForms)
{
    std::ostringstream plain;
    plain << sequence();
    EXPECT_EQ("{ 1, 2, 3, 4; 5, 6, 7, 8; 9, 10, 11, 12; 13, 14, 15, 16 }", plain.str());

    std::ostringstream simd;
    simd << KZMatrix4a(sequence());
    EXPECT_EQ("[(1, 2, 3, 4), (5, 6, 7, 8), (9, 10, 11, 12), (13, 14, 15, 16)]", simd.str());

    std::ostringstream three;
    three << rows({1.f, 2.f, 3.f}, {4.f, 5.f, 6.f}, {7.f, 8.f, 9.f});
    EXPECT_EQ("{ 1, 2, 3; 4, 5, 6; 7, 8, 9 }", three.str());
}
