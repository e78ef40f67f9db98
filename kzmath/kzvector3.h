// Three floats: points and directions in region (agent) coordinates.
#pragma once

#include "kzmath.h"

#include <iosfwd>
#include <string>

class KZMatrix3;
class KZQuaternion;
class KZSD;
class KZVector2;
class KZVector3d;
class KZVector4;
class KZVector4a;

class KZVector3
{
public:
    static const KZVector3 zero;
    static const KZVector3 x_axis;
    static const KZVector3 y_axis;
    static const KZVector3 z_axis;
    static const KZVector3 x_axis_neg;
    static const KZVector3 y_axis_neg;
    static const KZVector3 z_axis_neg;
    static const KZVector3 all_one;

    constexpr KZVector3() = default;
    constexpr KZVector3(F32 x, F32 y, F32 z) : mV{x, y, z} {}
    explicit KZVector3(const F32* values) : mV{values[VX], values[VY], values[VZ]} {}
    explicit KZVector3(const KZVector2& v); // z = 0
    explicit KZVector3(const KZVector3d& v); // narrowed to float
    explicit KZVector3(const KZVector4& v);  // w dropped
    explicit KZVector3(const KZVector4a& v); // w dropped
    // Elements 0 to 2 as reals; missing ones read as 0.
    explicit KZVector3(const KZSD& sd) { setValue(sd); }

    void set(F32 x, F32 y, F32 z) { setVec(x, y, z); }
    void set(const KZVector3d& v) { setVec(v); }
    void setVec(F32 x, F32 y, F32 z)
    {
        mV[VX] = x;
        mV[VY] = y;
        mV[VZ] = z;
    }
    void setVec(const KZVector3d& v);
    void setVec(const KZVector4& v);
    void clear() { setVec(0.f, 0.f, 0.f); }

    KZSD getValue() const;
    void setValue(const KZSD& sd);

    F32 length() const;
    F32 lengthSquared() const { return mV[VX] * mV[VX] + mV[VY] * mV[VY] + mV[VZ] * mV[VZ]; }
    // Scales to unit length and returns the old length; a vector of length up
    // to 1e-7 becomes zero and 0 is returned.
    F32 normVec();
    bool isExactlyZero() const { return mV[VX] == 0.f && mV[VY] == 0.f && mV[VZ] == 0.f; }
    bool isFinite() const { return kz_is_finite(mV[VX]) && kz_is_finite(mV[VY]) && kz_is_finite(mV[VZ]); }

    // Negates the negative components; true when there was one.
    bool abs();
    // Raises components below min to min, then lowers those above max to max
    // (max wins when min > max); true when anything changed.
    bool clamp(F32 min, F32 max);
    // Shortens the vector to at most the limit (a negative limit gives zero).
    // A length that overflows single precision is rescued by prescaling; a
    // non-finite component zeroes the vector. The result tells whether the
    // vector was clamped, except for the prescaled case, which reports false.
    bool clampLength(F32 limit);
    // Rounds each component down to a step of a 16-bit field spanning its
    // range (x and y over [lowerxy, upperxy], z over [lowerz, upperz]), as the
    // value will be after travelling in that field; a result below one step
    // is exactly 0, so 0 stays 0.
    void quantize16(F32 lowerxy, F32 upperxy, F32 lowerz, F32 upperz);
    // Rounds each component half away from zero to that many decimals
    // (integers when digits <= 0).
    void snap(S32 digits);

    const KZVector3& scaleVec(const KZVector3& v);
    KZVector3 scaledVec(const KZVector3& v) const;

    // v = v x M.
    const KZVector3& rotVec(const KZMatrix3& mat);
    // Rotated by the quaternion as given (not normalised).
    const KZVector3& rotVec(const KZQuaternion& q);
    // Rotated about the axis through the origin; a zero angle or an axis of
    // exactly (0, 0, 0) leaves the vector as it is.
    const KZVector3& rotVec(F32 angle, const KZVector3& axis);
    const KZVector3& rotVec(F32 angle, F32 x, F32 y, F32 z);
    KZVector3& operator*=(const KZQuaternion& q);

    // Reads "%f %f %f"; false (and out untouched) when out is null, the text
    // is empty or holds fewer than three numbers.
    static bool parseVector3(const std::string& text, KZVector3* out);

    F32 operator[](int index) const { return mV[index]; }
    F32& operator[](int index) { return mV[index]; }

    KZVector3& operator+=(const KZVector3& b);
    KZVector3& operator-=(const KZVector3& b);
    KZVector3& operator*=(F32 k);
    KZVector3& operator/=(F32 k);

    F32 mV[3] = {0.f, 0.f, 0.f};
};

KZVector3 operator+(const KZVector3& a, const KZVector3& b);
KZVector3 operator-(const KZVector3& a, const KZVector3& b);
KZVector3 operator-(const KZVector3& a);
KZVector3 operator*(const KZVector3& a, F32 k);
KZVector3 operator*(F32 k, const KZVector3& a);
KZVector3 operator/(const KZVector3& a, F32 k);
bool operator==(const KZVector3& a, const KZVector3& b);
bool operator!=(const KZVector3& a, const KZVector3& b);
F32 dot(const KZVector3& a, const KZVector3& b);
KZVector3 cross(const KZVector3& a, const KZVector3& b);

// "{ x, y, z }"
std::ostream& operator<<(std::ostream& out, const KZVector3& v);

// x, y, z as reals / read from elements start to start + 2 (missing ones as 0).
KZSD kz_sd_from_vector3(const KZVector3& v);
KZVector3 kz_vector3_from_sd(const KZSD& sd, S32 start = 0);
