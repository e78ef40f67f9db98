#include "kzmatrix4.h"

#include "kzmatrix3.h"
#include "kzmatrix4a.h"
#include "kzquaternion.h"
#include "kzsd.h"
#include "kzvector3.h"
#include "kzvector4.h"

#include <cfloat>
#include <cmath>
#include <ostream>
#include <utility>

namespace
{
    // Rows 0 to 2 and columns 0 to 2 of the matrix from the 3x3; column 3
    // zero and row 3 (0, 0, 0, 1).
    void setRotationOnly(KZMatrix4& m, const KZMatrix3& rotation)
    {
        m.setZero();
        for (int row = 0; row < 3; ++row)
        {
            for (int column = 0; column < 3; ++column)
                m.mMatrix[row][column] = rotation.mMatrix[row][column];
        }
        m.mMatrix[3][3] = 1.f;
    }

    void setRowXYZ(KZMatrix4& m, int row, const KZVector3& v)
    {
        for (int column = 0; column < 3; ++column)
            m.mMatrix[row][column] = v.mV[column];
    }

    void setColumnXYZ(KZMatrix4& m, int column, const KZVector3& v)
    {
        for (int row = 0; row < 3; ++row)
            m.mMatrix[row][column] = v.mV[row];
    }
}

KZMatrix4::KZMatrix4(const F32* values)
{
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
            mMatrix[row][column] = values[row * 4 + column];
    }
}

KZMatrix4::KZMatrix4(const KZMatrix3& rotation)
{
    setRotationOnly(*this, rotation);
}

KZMatrix4::KZMatrix4(const KZQuaternion& rotation)
{
    setRotationOnly(*this, rotation.getMatrix3());
}

KZMatrix4::KZMatrix4(F32 angle, const KZVector4& axis)
{
    setRotationOnly(*this, KZQuaternion(angle, axis).getMatrix3());
}

KZMatrix4::KZMatrix4(const KZQuaternion& rotation, const KZVector4& translation)
{
    initRotTrans(rotation, translation);
}

KZMatrix4::KZMatrix4(const KZMatrix4a& mat)
{
    // Plain matrices are not aligned.
    for (int row = 0; row < 4; ++row)
        _mm_storeu_ps(mMatrix[row], mat.mMatrix[row].mQ);
}

const KZMatrix4& KZMatrix4::setIdentity()
{
    *this = KZMatrix4();
    return *this;
}

const KZMatrix4& KZMatrix4::setZero()
{
    for (auto& row : mMatrix)
    {
        for (F32& element : row)
            element = 0.f;
    }
    return *this;
}

const KZMatrix4& KZMatrix4::initRotTrans(const KZQuaternion& rotation, const KZVector4& translation)
{
    setRotationOnly(*this, rotation.getMatrix3());
    return setTranslation(translation.mV[VX], translation.mV[VY], translation.mV[VZ]);
}

const KZMatrix4& KZMatrix4::initRotTrans(F32 angle, const KZVector3& axis, const KZVector3& translation)
{
    setRotationOnly(*this, KZQuaternion(angle, axis).getMatrix3());
    return setTranslation(translation);
}

const KZMatrix4& KZMatrix4::initRotation(F32 roll, F32 pitch, F32 yaw)
{
    setRotationOnly(*this, KZMatrix3(roll, pitch, yaw));
    return *this;
}

const KZMatrix4& KZMatrix4::initRows(const KZVector4& row0, const KZVector4& row1, const KZVector4& row2,
                                     const KZVector4& row3)
{
    const KZVector4* rows[4] = {&row0, &row1, &row2, &row3};
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
            mMatrix[row][column] = rows[row]->mV[column];
    }
    return *this;
}

const KZMatrix4& KZMatrix4::initScale(const KZVector3& scale)
{
    setIdentity();
    for (int i = 0; i < 3; ++i)
        mMatrix[i][i] = scale.mV[i];
    return *this;
}

const KZMatrix4& KZMatrix4::initAll(const KZVector3& scale, const KZQuaternion& rotation, const KZVector3& position)
{
    const KZMatrix3 rotationMatrix = rotation.getMatrix3();
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            mMatrix[row][column] = rotationMatrix.mMatrix[row][column] * scale.mV[row];
    }
    setRowXYZ(*this, 3, position);
    mMatrix[3][3] = 1.f;
    return *this;
}

const KZMatrix4& KZMatrix4::setTranslation(const KZVector3& translation)
{
    setRowXYZ(*this, 3, translation);
    return *this;
}

const KZMatrix4& KZMatrix4::setTranslation(F32 x, F32 y, F32 z)
{
    return setTranslation(KZVector3(x, y, z));
}

const KZMatrix4& KZMatrix4::translate(const KZVector3& offset)
{
    for (int column = 0; column < 3; ++column)
        mMatrix[3][column] += offset.mV[column];
    return *this;
}

KZVector3 KZMatrix4::getTranslation() const
{
    return KZVector3(mMatrix[3]);
}

const KZMatrix4& KZMatrix4::setFwdRow(const KZVector3& row)
{
    setRowXYZ(*this, 0, row);
    return *this;
}

const KZMatrix4& KZMatrix4::setLeftRow(const KZVector3& row)
{
    setRowXYZ(*this, 1, row);
    return *this;
}

const KZMatrix4& KZMatrix4::setUpRow(const KZVector3& row)
{
    setRowXYZ(*this, 2, row);
    return *this;
}

const KZMatrix4& KZMatrix4::setFwdCol(const KZVector3& column)
{
    setColumnXYZ(*this, 0, column);
    return *this;
}

const KZMatrix4& KZMatrix4::setLeftCol(const KZVector3& column)
{
    setColumnXYZ(*this, 1, column);
    return *this;
}

const KZMatrix4& KZMatrix4::setUpCol(const KZVector3& column)
{
    setColumnXYZ(*this, 2, column);
    return *this;
}

KZVector4 KZMatrix4::getFwdRow4() const
{
    return KZVector4(mMatrix[0]);
}

KZVector4 KZMatrix4::getLeftRow4() const
{
    return KZVector4(mMatrix[1]);
}

KZVector4 KZMatrix4::getUpRow4() const
{
    return KZVector4(mMatrix[2]);
}

KZMatrix3 KZMatrix4::getMat3() const
{
    KZMatrix3 mat;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            mat.mMatrix[row][column] = mMatrix[row][column];
    }
    return mat;
}

const KZMatrix4& KZMatrix4::transpose()
{
    for (int row = 0; row < 4; ++row)
    {
        for (int column = row + 1; column < 4; ++column)
            std::swap(mMatrix[row][column], mMatrix[column][row]);
    }
    return *this;
}

F32 KZMatrix4::determinant() const
{
    const auto& m = mMatrix;
    // Laplace expansion by the 2x2 minors of rows 0-1 and rows 2-3.
    const F32 a01 = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    const F32 a02 = m[0][0] * m[1][2] - m[0][2] * m[1][0];
    const F32 a03 = m[0][0] * m[1][3] - m[0][3] * m[1][0];
    const F32 a12 = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    const F32 a13 = m[0][1] * m[1][3] - m[0][3] * m[1][1];
    const F32 a23 = m[0][2] * m[1][3] - m[0][3] * m[1][2];
    const F32 b01 = m[2][0] * m[3][1] - m[2][1] * m[3][0];
    const F32 b02 = m[2][0] * m[3][2] - m[2][2] * m[3][0];
    const F32 b03 = m[2][0] * m[3][3] - m[2][3] * m[3][0];
    const F32 b12 = m[2][1] * m[3][2] - m[2][2] * m[3][1];
    const F32 b13 = m[2][1] * m[3][3] - m[2][3] * m[3][1];
    const F32 b23 = m[2][2] * m[3][3] - m[2][3] * m[3][2];
    return a01 * b23 - a02 * b13 + a03 * b12 + a12 * b03 - a13 * b02 + a23 * b01;
}

const KZMatrix4& KZMatrix4::invert()
{
    const F32 tx = mMatrix[3][0];
    const F32 ty = mMatrix[3][1];
    const F32 tz = mMatrix[3][2];
    for (int row = 0; row < 3; ++row)
    {
        mMatrix[3][row] = -(tx * mMatrix[row][0] + ty * mMatrix[row][1] + tz * mMatrix[row][2]);
        mMatrix[row][3] = 0.f;
    }
    std::swap(mMatrix[0][1], mMatrix[1][0]);
    std::swap(mMatrix[0][2], mMatrix[2][0]);
    std::swap(mMatrix[1][2], mMatrix[2][1]);
    return *this;
}

const KZMatrix4& KZMatrix4::condition()
{
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            if (std::fabs(mMatrix[row][column]) < FLT_EPSILON)
                mMatrix[row][column] = 0.f;
        }
    }
    return *this;
}

KZQuaternion KZMatrix4::quaternion() const
{
    return getMat3().quaternion();
}

const KZMatrix4& KZMatrix4::rotate(const KZQuaternion& q)
{
    *this *= KZMatrix4(q);
    return *this;
}

KZSD KZMatrix4::getValue() const
{
    KZSD sd;
    for (int i = 0; i < 16; ++i)
        sd[i] = F64(mMatrix[i / 4][i % 4]);
    return sd;
}

void KZMatrix4::setValue(const KZSD& sd)
{
    for (int i = 0; i < 16; ++i)
        mMatrix[i / 4][i % 4] = F32(sd[i].asReal());
}

KZMatrix4 operator*(const KZMatrix4& a, const KZMatrix4& b)
{
    KZMatrix4 product;
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            product.mMatrix[row][column] =
                a.mMatrix[row][0] * b.mMatrix[0][column] + a.mMatrix[row][1] * b.mMatrix[1][column] +
                a.mMatrix[row][2] * b.mMatrix[2][column] + a.mMatrix[row][3] * b.mMatrix[3][column];
        }
    }
    return product;
}

KZMatrix4& operator*=(KZMatrix4& a, const KZMatrix4& b)
{
    return a = a * b;
}

KZVector4 operator*(const KZVector4& v, const KZMatrix4& m)
{
    KZVector4 result;
    for (int column = 0; column < 4; ++column)
    {
        result.mV[column] = v.mV[VX] * m.mMatrix[0][column] + v.mV[VY] * m.mMatrix[1][column] +
                            v.mV[VZ] * m.mMatrix[2][column] + v.mV[VW] * m.mMatrix[3][column];
    }
    return result;
}

KZVector3 rotate_vector(const KZVector3& v, const KZMatrix4& m)
{
    return v * m.getMat3();
}

bool operator==(const KZMatrix4& a, const KZMatrix4& b)
{
    return !(a != b);
}

bool operator!=(const KZMatrix4& a, const KZMatrix4& b)
{
    for (int i = 0; i < 16; ++i)
    {
        if (a.mMatrix[i / 4][i % 4] != b.mMatrix[i / 4][i % 4])
            return true;
    }
    return false;
}

bool operator<(const KZMatrix4& a, const KZMatrix4& b)
{
    for (int i = 0; i < 16; ++i)
    {
        const F32 left = a.mMatrix[i / 4][i % 4];
        const F32 right = b.mMatrix[i / 4][i % 4];
        if (left != right)
            return left < right;
    }
    return false;
}

std::ostream& operator<<(std::ostream& out, const KZMatrix4& m)
{
    out << "{ ";
    for (int row = 0; row < 4; ++row)
    {
        out << (row ? "; " : "") << m.mMatrix[row][0] << ", " << m.mMatrix[row][1] << ", " << m.mMatrix[row][2]
            << ", " << m.mMatrix[row][3];
    }
    return out << " }";
}
