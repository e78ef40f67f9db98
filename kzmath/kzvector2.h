// Two floats: texture coordinates and screen offsets.
#pragma once

#include "kzmath.h"

#include <iosfwd>

class KZSD;

class KZVector2
{
public:
    static const KZVector2 zero;

    constexpr KZVector2() = default;
    constexpr KZVector2(F32 x, F32 y) : mV{x, y} {}
    explicit KZVector2(const F32* values) : mV{values[VX], values[VY]} {}
    // Elements 0 and 1 as reals; missing ones read as 0.
    explicit KZVector2(const KZSD& sd) { setValue(sd); }

    void set(F32 x, F32 y)
    {
        mV[VX] = x;
        mV[VY] = y;
    }
    void clear() { set(0.f, 0.f); }

    KZSD getValue() const;
    void setValue(const KZSD& sd);

    F32 length() const;
    F32 lengthSquared() const { return mV[VX] * mV[VX] + mV[VY] * mV[VY]; }
    // Scales to unit length and returns the old length; a vector of length up
    // to 1e-7 becomes zero and 0 is returned.
    F32 normVec();
    bool isExactlyZero() const { return mV[VX] == 0.f && mV[VY] == 0.f; }

    F32 operator[](int index) const { return mV[index]; }
    F32& operator[](int index) { return mV[index]; }

    KZVector2& operator+=(const KZVector2& b);
    KZVector2& operator-=(const KZVector2& b);
    KZVector2& operator*=(F32 k);
    KZVector2& operator/=(F32 k);

    F32 mV[2] = {0.f, 0.f};
};

KZVector2 operator+(const KZVector2& a, const KZVector2& b);
KZVector2 operator-(const KZVector2& a, const KZVector2& b);
KZVector2 operator-(const KZVector2& a);
KZVector2 operator*(const KZVector2& a, F32 k);
KZVector2 operator*(F32 k, const KZVector2& a);
KZVector2 operator/(const KZVector2& a, F32 k);
bool operator==(const KZVector2& a, const KZVector2& b);
bool operator!=(const KZVector2& a, const KZVector2& b);

F32 dot(const KZVector2& a, const KZVector2& b);
// Angle between the directions of a and b, 0 to pi; a zero vector counts as
// perpendicular to everything.
F32 angle_between(const KZVector2& a, const KZVector2& b);
F32 dist_vec_squared(const KZVector2& a, const KZVector2& b);
// a + u (b - a), per component.
KZVector2 lerp(const KZVector2& a, const KZVector2& b, F32 u);

// "{ x, y }"
std::ostream& operator<<(std::ostream& out, const KZVector2& v);
