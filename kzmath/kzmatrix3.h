// A 3x3 matrix of floats, row-major (mMatrix[row][column]); as a rotation
// its rows are the images of the x, y and z axes (forward, left, up).
#pragma once

#include "kzmath.h"

#include <iosfwd>

class KZQuaternion;
class KZVector3;
class KZVector3d;

class KZMatrix3
{
public:
    // The identity.
    constexpr KZMatrix3() = default;
    // The rotation of the quaternion (its getMatrix3).
    explicit KZMatrix3(const KZQuaternion& q);
    // Angle in radians about the axis; the double axis is narrowed first.
    KZMatrix3(F32 angle, const KZVector3& axis);
    KZMatrix3(F32 angle, const KZVector3d& axis);
    // The same rotation as KZQuaternion::setQuat(roll, pitch, yaw).
    KZMatrix3(F32 roll, F32 pitch, F32 yaw);

    const KZMatrix3& setRot(F32 roll, F32 pitch, F32 yaw);
    const KZMatrix3& setIdentity();
    const KZMatrix3& setRows(const KZVector3& x, const KZVector3& y, const KZVector3& z);
    KZVector3 getFwdRow() const;
    KZVector3 getLeftRow() const;
    KZVector3 getUpRow() const;

    const KZMatrix3& transpose();
    F32 determinant() const;
    // Inverts in place when |determinant| > 1e-6; a singular matrix is left
    // as it is.
    const KZMatrix3& invert();
    // The rotation as a quaternion: from the trace when it is positive (as
    // computed), otherwise from the largest diagonal element (normalised).
    KZQuaternion quaternion() const;
    // Makes the rows orthonormal, keeping the direction of row 0 and the
    // plane of rows 0 and 1.
    const KZMatrix3& orthogonalize();

    F32 mMatrix[3][3] = {{1.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, {0.f, 0.f, 1.f}};
};

// [i][j] = sum over k of a[i][k] b[k][j]: a applied first, then b.
KZMatrix3 operator*(const KZMatrix3& a, const KZMatrix3& b);
KZMatrix3& operator*=(KZMatrix3& a, const KZMatrix3& b);
// v x M; the double form widens M.
KZVector3 operator*(const KZVector3& v, const KZMatrix3& m);
KZVector3d operator*(const KZVector3d& v, const KZMatrix3& m);
bool operator==(const KZMatrix3& a, const KZMatrix3& b);
bool operator!=(const KZMatrix3& a, const KZMatrix3& b);

// "{ m00, m01, m02; m10, m11, m12; m20, m21, m22 }"
std::ostream& operator<<(std::ostream& out, const KZMatrix3& m);
