// A 4x4 matrix of floats, row-major (mMatrix[row][column]): an affine
// transform for row vectors. Rows 0 to 2 (forward, left, up) hold the
// possibly scaled rotation, row 3 the translation; column 3 of an affine
// transform is (0, 0, 0, 1).
#pragma once

#include "kzmath.h"

#include <iosfwd>

class KZMatrix3;
class KZMatrix4a;
class KZQuaternion;
class KZSD;
class KZVector3;
class KZVector4;

class KZMatrix4
{
public:
    // The identity.
    constexpr KZMatrix4() = default;
    // Sixteen floats in row-major order.
    explicit KZMatrix4(const F32* values);
    // A rotation with no translation.
    explicit KZMatrix4(const KZMatrix3& rotation);
    explicit KZMatrix4(const KZQuaternion& rotation);
    KZMatrix4(F32 angle, const KZVector4& axis);
    KZMatrix4(const KZQuaternion& rotation, const KZVector4& translation);
    explicit KZMatrix4(const KZMatrix4a& mat);

    const KZMatrix4& setIdentity();
    const KZMatrix4& setZero();
    const KZMatrix4& initRotTrans(const KZQuaternion& rotation, const KZVector4& translation);
    const KZMatrix4& initRotTrans(F32 angle, const KZVector3& axis, const KZVector3& translation);
    // The rotation of KZMatrix3(roll, pitch, yaw), no translation.
    const KZMatrix4& initRotation(F32 roll, F32 pitch, F32 yaw);
    const KZMatrix4& initRows(const KZVector4& row0, const KZVector4& row1, const KZVector4& row2,
                              const KZVector4& row3);
    const KZMatrix4& initScale(const KZVector3& scale);
    // Scales, then rotates, then translates. Column 3 of rows 0 to 2 is not
    // written.
    const KZMatrix4& initAll(const KZVector3& scale, const KZQuaternion& rotation, const KZVector3& position);

    const KZMatrix4& setTranslation(const KZVector3& translation);
    const KZMatrix4& setTranslation(F32 x, F32 y, F32 z);
    const KZMatrix4& translate(const KZVector3& offset);
    KZVector3 getTranslation() const;

    const KZMatrix4& setFwdRow(const KZVector3& row);
    const KZMatrix4& setLeftRow(const KZVector3& row);
    const KZMatrix4& setUpRow(const KZVector3& row);
    const KZMatrix4& setFwdCol(const KZVector3& column);
    const KZMatrix4& setLeftCol(const KZVector3& column);
    const KZMatrix4& setUpCol(const KZVector3& column);
    KZVector4 getFwdRow4() const;
    KZVector4 getLeftRow4() const;
    KZVector4 getUpRow4() const;
    // The upper-left 3x3.
    KZMatrix3 getMat3() const;

    const KZMatrix4& transpose();
    F32 determinant() const;
    // Inverts a rigid transform (orthonormal rotation and translation) by
    // transposing the rotation; a scaled matrix does not invert this way.
    const KZMatrix4& invert();
    // Zeroes the elements of the upper-left 3x3 below single-precision epsilon.
    const KZMatrix4& condition();
    KZQuaternion quaternion() const;
    // this = this x R, R the rotation of q; the translation turns too.
    const KZMatrix4& rotate(const KZQuaternion& q);

    // An array of sixteen reals, row-major / elements 0 to 15 as reals
    // (missing ones as 0).
    KZSD getValue() const;
    void setValue(const KZSD& sd);

    F32 mMatrix[4][4] = {{1.f, 0.f, 0.f, 0.f}, {0.f, 1.f, 0.f, 0.f}, {0.f, 0.f, 1.f, 0.f}, {0.f, 0.f, 0.f, 1.f}};
};

// The full 4x4 product: a applied first, then b.
KZMatrix4 operator*(const KZMatrix4& a, const KZMatrix4& b);
KZMatrix4& operator*=(KZMatrix4& a, const KZMatrix4& b);
// v x M, all four components.
KZVector4 operator*(const KZVector4& v, const KZMatrix4& m);
// v x the upper-left 3x3 (no translation).
KZVector3 rotate_vector(const KZVector3& v, const KZMatrix4& m);
bool operator==(const KZMatrix4& a, const KZMatrix4& b);
bool operator!=(const KZMatrix4& a, const KZMatrix4& b);
// Lexicographic over the sixteen elements in row-major order: the first pair
// that is not equal (NaN included) decides.
bool operator<(const KZMatrix4& a, const KZMatrix4& b);

// "{ m00, m01, m02, m03; m10, ... ; m30, m31, m32, m33 }"
std::ostream& operator<<(std::ostream& out, const KZMatrix4& m);
