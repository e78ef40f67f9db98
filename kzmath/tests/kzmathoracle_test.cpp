// Products, inverses and interpolation checked against GLM, an independent
// implementation.
//
// GLM uses column vectors (v' = M v) and Hamilton's quaternion product. A
// matrix of ours copied element for element into a GLM matrix (our [row][col]
// to GLM's [col][row] slot, that is the same memory order) acts on GLM's
// column vectors as ours acts on row vectors, so our A * B (A applied first)
// is GLM's B * A; our quaternion a * b is GLM's b * a.
#include "kzmatrix3.h"
#include "kzmatrix4.h"
#include "kzquaternion.h"
#include "kzvector3.h"
#include "kzvector4.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace
{
    glm::quat toGlm(const KZQuaternion& q)
    {
        return glm::quat(q.mQ[VW], q.mQ[VX], q.mQ[VY], q.mQ[VZ]);
    }

    template <int N, class Matrix>
    glm::mat<N, N, F32> toGlmMatrix(const Matrix& m)
    {
        glm::mat<N, N, F32> g;
        for (int row = 0; row < N; ++row)
        {
            for (int column = 0; column < N; ++column)
                g[row][column] = m.mMatrix[row][column];
        }
        return g;
    }

    glm::mat3 toGlm(const KZMatrix3& m)
    {
        return toGlmMatrix<3>(m);
    }

    glm::mat4 toGlm(const KZMatrix4& m)
    {
        return toGlmMatrix<4>(m);
    }

    void expectNear(const glm::quat& expected, const KZQuaternion& actual, F32 tolerance)
    {
        EXPECT_NEAR(expected.x, actual.mQ[VX], tolerance);
        EXPECT_NEAR(expected.y, actual.mQ[VY], tolerance);
        EXPECT_NEAR(expected.z, actual.mQ[VZ], tolerance);
        EXPECT_NEAR(expected.w, actual.mQ[VW], tolerance);
    }

    // The tolerance is relative for elements larger than 1.
    template <class GlmMatrix, class Matrix, int N>
    void expectNear(const GlmMatrix& expected, const Matrix& actual, F32 tolerance)
    {
        for (int row = 0; row < N; ++row)
        {
            for (int column = 0; column < N; ++column)
            {
                const F32 element = expected[row][column];
                EXPECT_NEAR(element, actual.mMatrix[row][column], tolerance * std::max(1.f, std::fabs(element)))
                    << row << "," << column;
            }
        }
    }

    const struct
    {
        F32 angle;
        KZVector3 axis;
    } kRotations[] = {
        {0.f, {0.f, 0.f, 1.f}},    {0.7f, {1.f, 2.f, 3.f}},    {-2.1f, {0.f, 1.f, 0.f}},
        {3.f, {-1.f, 0.5f, 0.25f}}, {1.2f, {0.f, 0.f, -4.f}},   {0.05f, {3.f, -1.f, 2.f}},
        {F_PI, {1.f, 1.f, 0.f}},   {2.5f, {0.3f, -0.9f, 0.1f}},
    };

    // Affine transforms: scale, rotation (index into kRotations), translation.
    const struct
    {
        KZVector3 scale;
        int rotation;
        KZVector3 translation;
    } kTransforms[] = {
        {{1.f, 1.f, 1.f}, 0, {0.f, 0.f, 0.f}},      {{1.f, 1.f, 1.f}, 1, {1.f, 2.f, 3.f}},
        {{2.f, 0.5f, 3.f}, 2, {-4.f, 0.f, 9.f}},    {{1.f, 1.f, 1.f}, 3, {100.f, -50.f, 25.f}},
        {{0.1f, 0.2f, 0.3f}, 5, {0.5f, 0.5f, 0.5f}}, {{1.f, 1.f, 1.f}, 7, {-3.f, 7.f, -1.f}},
    };

    KZQuaternion rotation(int index)
    {
        return KZQuaternion(kRotations[index].angle, kRotations[index].axis);
    }

    KZMatrix4 transform(int index)
    {
        KZMatrix4 m;
        m.initAll(kTransforms[index].scale, rotation(kTransforms[index].rotation), kTransforms[index].translation);
        return m;
    }
}

TEST(KZMathOracle, QuaternionProductsAndRotations)
{
    const glm::quat identity = toGlm(KZQuaternion::DEFAULT);
    ASSERT_EQ(1.f, identity.w);
    ASSERT_EQ(0.f, identity.x);

    for (int i = 0; i < int(std::size(kRotations)); ++i)
    {
        const KZQuaternion a = rotation(i);
        expectNear<glm::mat3, KZMatrix3, 3>(glm::mat3_cast(toGlm(a)), a.getMatrix3(), 1e-6f);

        const KZVector3 v(0.3f, -1.7f, 2.2f);
        const glm::vec3 rotated = toGlm(a) * glm::vec3(0.3f, -1.7f, 2.2f);
        const KZVector3 ours = v * a;
        EXPECT_NEAR(rotated.x, ours.mV[VX], 2e-6f);
        EXPECT_NEAR(rotated.y, ours.mV[VY], 2e-6f);
        EXPECT_NEAR(rotated.z, ours.mV[VZ], 2e-6f);

        for (int j = 0; j < int(std::size(kRotations)); ++j)
        {
            const KZQuaternion b = rotation(j);
            expectNear(toGlm(b) * toGlm(a), a * b, 1e-6f);
        }
    }
}

TEST(KZMathOracle, MatrixFromQuaternionAndBack)
{
    for (int i = 0; i < int(std::size(kRotations)); ++i)
    {
        const KZQuaternion q = rotation(i);
        const glm::quat expected = glm::quat_cast(toGlm(q.getMatrix3()));
        const KZQuaternion ours(q.getMatrix3());
        // q and -q are the same rotation.
        const F32 sign = glm::dot(expected, toGlm(ours)) < 0.f ? -1.f : 1.f;
        expectNear(expected * sign, ours, 2e-6f);
    }
}

TEST(KZMathOracle, MatrixProducts)
{
    for (int i = 0; i < int(std::size(kTransforms)); ++i)
    {
        const KZMatrix4 a = transform(i);
        for (int j = 0; j < int(std::size(kTransforms)); ++j)
        {
            const KZMatrix4 b = transform(j);
            expectNear<glm::mat4, KZMatrix4, 4>(toGlm(b) * toGlm(a), a * b, 1e-6f);
            KZMatrix4 product = a;
            product *= b;
            EXPECT_EQ(a * b, product);

            const KZMatrix3 a3 = a.getMat3();
            const KZMatrix3 b3 = b.getMat3();
            expectNear<glm::mat3, KZMatrix3, 3>(toGlm(b3) * toGlm(a3), a3 * b3, 1e-5f);
        }

        const glm::vec4 point = toGlm(a) * glm::vec4(1.5f, -2.f, 0.25f, 1.f);
        const KZVector4 ours = KZVector4(1.5f, -2.f, 0.25f, 1.f) * a;
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_NEAR(point[lane], ours.mV[lane], 2e-5f);

        EXPECT_NEAR(glm::determinant(toGlm(a)), a.determinant(), 1e-5f);
    }
}

TEST(KZMathOracle, Inverses)
{
    // The 4x4 inverse is for rigid transforms: unit scale only.
    for (int i = 0; i < int(std::size(kTransforms)); ++i)
    {
        const KZVector3& scale = kTransforms[i].scale;
        if (scale != KZVector3::all_one)
            continue;
        KZMatrix4 inverse = transform(i);
        inverse.invert();
        expectNear<glm::mat4, KZMatrix4, 4>(glm::inverse(toGlm(transform(i))), inverse, 1e-6f);
    }

    // The 3x3 inverse takes any matrix that is not singular.
    for (int i = 0; i < int(std::size(kTransforms)); ++i)
    {
        KZMatrix3 m = transform(i).getMat3();
        m.mMatrix[0][1] += 0.3f; // no longer orthogonal
        const glm::mat3 expected = glm::inverse(toGlm(m));
        m.invert();
        expectNear<glm::mat3, KZMatrix3, 3>(expected, m, 1e-4f);
    }
}

TEST(KZMathOracle, Slerp)
{
    for (int i = 0; i < int(std::size(kRotations)); ++i)
    {
        for (int j = 0; j < int(std::size(kRotations)); ++j)
        {
            const KZQuaternion p = rotation(i);
            const KZQuaternion q = rotation(j);
            for (const F32 t : {0.f, 0.25f, 0.5f, 0.9f, 1.f})
            {
                // GLM flips q where we flip p for the shorter way: the results
                // are the same rotation with opposite signs.
                const glm::quat expected = glm::slerp(toGlm(p), toGlm(q), t);
                const KZQuaternion ours = slerp(t, p, q);
                const F32 sign = glm::dot(expected, toGlm(ours)) < 0.f ? -1.f : 1.f;
                expectNear(expected * sign, ours, 2e-5f);
            }
        }
    }
}
