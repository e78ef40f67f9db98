#include "kzmatrix3.h"

#include "kzquaternion.h"
#include "kzvector3.h"
#include "kzvector3d.h"

#include <cmath>
#include <ostream>
#include <utility>

namespace
{
    constexpr F32 kSingularDeterminant = 1e-6f;

    // Scales a row to unit length; a row of length up to 1e-7 becomes zero.
    void normalizeRow(F32* row)
    {
        KZVector3 v(row);
        v.normVec();
        for (int i = 0; i < 3; ++i)
            row[i] = v.mV[i];
    }
}

KZMatrix3::KZMatrix3(const KZQuaternion& q)
{
    *this = q.getMatrix3();
}

KZMatrix3::KZMatrix3(F32 angle, const KZVector3& axis)
{
    *this = KZQuaternion(angle, axis).getMatrix3();
}

KZMatrix3::KZMatrix3(F32 angle, const KZVector3d& axis)
{
    *this = KZQuaternion(angle, KZVector3(axis)).getMatrix3();
}

KZMatrix3::KZMatrix3(F32 roll, F32 pitch, F32 yaw)
{
    setRot(roll, pitch, yaw);
}

const KZMatrix3& KZMatrix3::setRot(F32 roll, F32 pitch, F32 yaw)
{
    const F32 sr = std::sin(roll);
    const F32 cr = std::cos(roll);
    const F32 sp = std::sin(pitch);
    const F32 cp = std::cos(pitch);
    const F32 sy = std::sin(yaw);
    const F32 cy = std::cos(yaw);

    mMatrix[0][0] = cp * cy;
    mMatrix[0][1] = sp * sr * cy + cr * sy;
    mMatrix[0][2] = sr * sy - cr * sp * cy;
    mMatrix[1][0] = -cp * sy;
    mMatrix[1][1] = cr * cy - sp * sr * sy;
    mMatrix[1][2] = cr * sp * sy + sr * cy;
    mMatrix[2][0] = sp;
    mMatrix[2][1] = -sr * cp;
    mMatrix[2][2] = cr * cp;
    return *this;
}

const KZMatrix3& KZMatrix3::setIdentity()
{
    *this = KZMatrix3();
    return *this;
}

const KZMatrix3& KZMatrix3::setRows(const KZVector3& x, const KZVector3& y, const KZVector3& z)
{
    const KZVector3* rows[3] = {&x, &y, &z};
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            mMatrix[row][column] = rows[row]->mV[column];
    }
    return *this;
}

KZVector3 KZMatrix3::getFwdRow() const
{
    return KZVector3(mMatrix[0]);
}

KZVector3 KZMatrix3::getLeftRow() const
{
    return KZVector3(mMatrix[1]);
}

KZVector3 KZMatrix3::getUpRow() const
{
    return KZVector3(mMatrix[2]);
}

const KZMatrix3& KZMatrix3::transpose()
{
    std::swap(mMatrix[0][1], mMatrix[1][0]);
    std::swap(mMatrix[0][2], mMatrix[2][0]);
    std::swap(mMatrix[1][2], mMatrix[2][1]);
    return *this;
}

F32 KZMatrix3::determinant() const
{
    const auto& m = mMatrix;
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) + m[0][1] * (m[1][2] * m[2][0] - m[1][0] * m[2][2]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

const KZMatrix3& KZMatrix3::invert()
{
    const F32 det = determinant();
    if (!(std::fabs(det) > kSingularDeterminant))
        return *this;

    const auto& m = mMatrix;
    // The adjugate: the transposed cofactors.
    const F32 adjugate[3][3] = {
        {m[1][1] * m[2][2] - m[1][2] * m[2][1], m[0][2] * m[2][1] - m[0][1] * m[2][2],
         m[0][1] * m[1][2] - m[0][2] * m[1][1]},
        {m[1][2] * m[2][0] - m[1][0] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0],
         m[0][2] * m[1][0] - m[0][0] * m[1][2]},
        {m[1][0] * m[2][1] - m[1][1] * m[2][0], m[0][1] * m[2][0] - m[0][0] * m[2][1],
         m[0][0] * m[1][1] - m[0][1] * m[1][0]},
    };
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            mMatrix[row][column] = adjugate[row][column] / det;
    }
    return *this;
}

KZQuaternion KZMatrix3::quaternion() const
{
    const auto& m = mMatrix;
    const F32 trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.f)
    {
        const F32 r = std::sqrt(trace + 1.f);
        const F32 k = 0.5f / r;
        return KZQuaternion((m[1][2] - m[2][1]) * k, (m[2][0] - m[0][2]) * k, (m[0][1] - m[1][0]) * k, 0.5f * r);
    }

    // Work from the largest diagonal element, where the square root is far
    // from zero.
    int i = 0;
    if (m[1][1] > m[0][0])
        i = 1;
    if (m[2][2] > m[i][i])
        i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    const F32 r = std::sqrt(m[i][i] - (m[j][j] + m[k][k]) + 1.f);
    const F32 scale = r != 0.f ? 0.5f / r : 0.f;
    KZQuaternion q;
    q.mQ[i] = 0.5f * r;
    q.mQ[VW] = (m[j][k] - m[k][j]) * scale;
    q.mQ[j] = (m[i][j] + m[j][i]) * scale;
    q.mQ[k] = (m[i][k] + m[k][i]) * scale;
    q.normalize();
    return q;
}

const KZMatrix3& KZMatrix3::orthogonalize()
{
    normalizeRow(mMatrix[0]);
    const KZVector3 forward(mMatrix[0]);
    KZVector3 left(mMatrix[1]);
    left -= forward * dot(forward, left);
    left.normVec();
    const KZVector3 up = cross(forward, left);
    setRows(forward, left, up);
    return *this;
}

KZMatrix3 operator*(const KZMatrix3& a, const KZMatrix3& b)
{
    KZMatrix3 product;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            product.mMatrix[row][column] = a.mMatrix[row][0] * b.mMatrix[0][column] +
                                           a.mMatrix[row][1] * b.mMatrix[1][column] +
                                           a.mMatrix[row][2] * b.mMatrix[2][column];
        }
    }
    return product;
}

KZMatrix3& operator*=(KZMatrix3& a, const KZMatrix3& b)
{
    return a = a * b;
}

KZVector3 operator*(const KZVector3& v, const KZMatrix3& m)
{
    KZVector3 result;
    for (int column = 0; column < 3; ++column)
    {
        result.mV[column] =
            v.mV[VX] * m.mMatrix[0][column] + v.mV[VY] * m.mMatrix[1][column] + v.mV[VZ] * m.mMatrix[2][column];
    }
    return result;
}

KZVector3d operator*(const KZVector3d& v, const KZMatrix3& m)
{
    KZVector3d result;
    for (int column = 0; column < 3; ++column)
    {
        result.mdV[column] = v.mdV[VX] * F64(m.mMatrix[0][column]) + v.mdV[VY] * F64(m.mMatrix[1][column]) +
                             v.mdV[VZ] * F64(m.mMatrix[2][column]);
    }
    return result;
}

bool operator==(const KZMatrix3& a, const KZMatrix3& b)
{
    return !(a != b);
}

bool operator!=(const KZMatrix3& a, const KZMatrix3& b)
{
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            if (a.mMatrix[row][column] != b.mMatrix[row][column])
                return true;
        }
    }
    return false;
}

std::ostream& operator<<(std::ostream& out, const KZMatrix3& m)
{
    out << "{ ";
    for (int row = 0; row < 3; ++row)
    {
        out << (row ? "; " : "") << m.mMatrix[row][0] << ", " << m.mMatrix[row][1] << ", " << m.mMatrix[row][2];
    }
    return out << " }";
}
