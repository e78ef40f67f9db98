// A rotation as a quaternion: four floats x, y, z, w with (x, y, z) =
// axis sin(angle / 2) and w = cos(angle / 2). Rotations are meant to be unit
// length; most operations do not normalise their inputs.
//
// The product a * b is the rotation that applies a first and then b
// (Hamilton's b a); vectors are rotated by v * q.
#pragma once

#include "kzmath.h"

#include <iosfwd>
#include <string>

class KZMatrix3;
class KZMatrix4;
class KZSD;
class KZVector3;
class KZVector3d;
class KZVector4;

class KZQuaternion
{
public:
    // Euler rotation orders; the first letter is applied first.
    enum Order : S32
    {
        XYZ = 0,
        YZX = 1,
        ZXY = 2,
        XZY = 3,
        YXZ = 4,
        ZYX = 5
    };

    static const KZQuaternion DEFAULT; // the identity

    constexpr KZQuaternion() = default;
    constexpr KZQuaternion(F32 x, F32 y, F32 z, F32 w) : mQ{x, y, z, w} {}
    // The matrix's rotation, normalised.
    explicit KZQuaternion(const KZMatrix4& mat);
    explicit KZQuaternion(const KZMatrix3& mat);
    // Angle in radians about the axis; a zero-length axis gives the identity.
    KZQuaternion(F32 angle, const KZVector3& axis);
    KZQuaternion(F32 angle, const KZVector4& axis);
    // The rotation that takes the x, y and z axes to these three, normalised.
    KZQuaternion(const KZVector3& xAxis, const KZVector3& yAxis, const KZVector3& zAxis);
    // Elements 0 to 3 as reals, not normalised; missing ones read as 0.
    explicit KZQuaternion(const KZSD& sd);

    void set(const KZMatrix4& mat);
    void set(F32 x, F32 y, F32 z, F32 w)
    {
        mQ[VX] = x;
        mQ[VY] = y;
        mQ[VZ] = z;
        mQ[VW] = w;
    }
    // Angle in radians about the axis (x, y, z); a zero-length axis gives the
    // identity. Not normalised further.
    const KZQuaternion& setAngleAxis(F32 angle, F32 x, F32 y, F32 z);
    const KZQuaternion& setAngleAxis(F32 angle, const KZVector3& axis);
    const KZQuaternion& setAngleAxis(F32 angle, const KZVector4& axis);
    const KZQuaternion& setQuat(F32 angle, F32 x, F32 y, F32 z) { return setAngleAxis(angle, x, y, z); }
    const KZQuaternion& setQuat(F32 angle, const KZVector3& axis) { return setAngleAxis(angle, axis); }
    const KZQuaternion& setQuat(F32 angle, const KZVector4& axis) { return setAngleAxis(angle, axis); }
    // Yaw about z, then pitch about y, then roll about x, all about the fixed
    // axes; radians.
    const KZQuaternion& setQuat(F32 roll, F32 pitch, F32 yaw);
    // The rotation that takes the direction a to the direction b (neither
    // needs unit length); the identity when either is zero.
    const KZQuaternion& shortestArc(const KZVector3& a, const KZVector3& b);
    void loadIdentity() { set(0.f, 0.f, 0.f, 1.f); }

    // Normalises in place: below a length of 1e-7 the identity; within 1e-6
    // of unit length unchanged.
    const KZQuaternion& normalize();
    // (-x, -y, -z, w): the inverse of a unit quaternion.
    const KZQuaternion& conjugate();

    KZMatrix3 getMatrix3() const;
    // Angle 0 to pi and unit axis (the axis flipped when w < 0); angle 0 and
    // axis (0, 0, 1) for a rotation too small to have an axis.
    void getAngleAxis(F32& angle, KZVector3& axis) const;
    void getAngleAxis(F32& angle, F32& x, F32& y, F32& z) const;
    // The inverse of setQuat(roll, pitch, yaw). At pitch +-pi/2 (gimbal
    // lock) roll is 0 and the whole turn about the vertical is in yaw.
    void getEulerAngles(F32& roll, F32& pitch, F32& yaw) const;

    // The three components of a unit rotation with w >= 0, from which
    // unpackFromVector3 rebuilds it.
    KZVector3 packToVector3() const;
    void unpackFromVector3(const KZVector3& v);

    // Keeps the rotation angle within the limit (radians) about the same axis.
    void constrain(F32 limit);

    // An array of four reals x, y, z, w.
    KZSD getValue() const;

    bool isIdentity() const { return mQ[VX] == 0.f && mQ[VY] == 0.f && mQ[VZ] == 0.f && mQ[VW] == 1.f; }
    bool isFinite() const;

    // Reads "%f %f %f %f" as x, y, z, w; stored normalised only when four
    // numbers were read.
    static bool parseQuat(const std::string& text, KZQuaternion* out);

    F32 operator[](int index) const { return mQ[index]; }
    F32& operator[](int index) { return mQ[index]; }

    KZQuaternion& operator*=(const KZQuaternion& b);

    F32 mQ[4] = {0.f, 0.f, 0.f, 1.f};
};

// Rotation by a, then by b.
KZQuaternion operator*(const KZQuaternion& a, const KZQuaternion& b);
KZQuaternion operator+(const KZQuaternion& a, const KZQuaternion& b);
KZQuaternion operator-(const KZQuaternion& a, const KZQuaternion& b);
KZQuaternion operator-(const KZQuaternion& a);
KZQuaternion operator*(F32 k, const KZQuaternion& q);
KZQuaternion operator*(const KZQuaternion& q, F32 k);
// The conjugate.
KZQuaternion operator~(const KZQuaternion& q);
bool operator==(const KZQuaternion& a, const KZQuaternion& b);
bool operator!=(const KZQuaternion& a, const KZQuaternion& b);

// v rotated by q as given (a non-unit q also scales by its squared length).
KZVector3 operator*(const KZVector3& v, const KZQuaternion& q);
KZVector3d operator*(const KZVector3d& v, const KZQuaternion& q);

F32 dot(const KZQuaternion& a, const KZQuaternion& b);
// Componentwise (1 - t) p + t q, normalised.
KZQuaternion lerp(F32 t, const KZQuaternion& p, const KZQuaternion& q);
// Spherical interpolation the shorter way round; not normalised.
KZQuaternion slerp(F32 t, const KZQuaternion& p, const KZQuaternion& q);
// Linear and normalised when p and q lie on the same side, otherwise
// spherical (not normalised).
KZQuaternion nlerp(F32 t, const KZQuaternion& a, const KZQuaternion& b);
// Rotations about x, y and z by angles in degrees, composed in the order
// given; an unknown order gives the identity.
KZQuaternion mayaQ(F32 xRot, F32 yRot, F32 zRot, KZQuaternion::Order order);
// "XYZ" ... "ZYX" or their lower-case forms, by the first three characters;
// anything else is XYZ.
KZQuaternion::Order StringToOrder(const char* text);

// "{ x, y, z, w }"
std::ostream& operator<<(std::ostream& out, const KZQuaternion& q);

// x, y, z, w as reals / read from elements 0 to 3, not normalised (missing
// ones as 0).
KZSD kz_sd_from_quaternion(const KZQuaternion& q);
KZQuaternion kz_quaternion_from_sd(const KZSD& sd);
