// Four floats: homogeneous points and the rows of 4x4 matrices.
#pragma once

#include "kzmath.h"

#include <iosfwd>

class KZSD;
class KZVector3;

class KZVector4
{
public:
    constexpr KZVector4() = default;
    constexpr KZVector4(F32 x, F32 y, F32 z, F32 w) : mV{x, y, z, w} {}
    explicit KZVector4(const F32* values) : mV{values[VX], values[VY], values[VZ], values[VW]} {}
    KZVector4(const KZVector3& v, F32 w);

    void setVec(F32 x, F32 y, F32 z, F32 w)
    {
        mV[VX] = x;
        mV[VY] = y;
        mV[VZ] = z;
        mV[VW] = w;
    }
    void clear() { setVec(0.f, 0.f, 0.f, 0.f); }

    // Multiplies all four components by those of v.
    const KZVector4& scaleVec(const KZVector4& v);

    F32 operator[](int index) const { return mV[index]; }
    F32& operator[](int index) { return mV[index]; }

    KZVector4& operator+=(const KZVector4& b);
    KZVector4& operator-=(const KZVector4& b);
    KZVector4& operator*=(F32 k);

    F32 mV[4] = {0.f, 0.f, 0.f, 0.f};
};

KZVector4 operator+(const KZVector4& a, const KZVector4& b);
KZVector4 operator-(const KZVector4& a, const KZVector4& b);
KZVector4 operator*(const KZVector4& a, F32 k);
bool operator==(const KZVector4& a, const KZVector4& b);
bool operator!=(const KZVector4& a, const KZVector4& b);

// (x, y, z).
KZVector3 vec4to3(const KZVector4& v);

// "{ x, y, z, w }"
std::ostream& operator<<(std::ostream& out, const KZVector4& v);

// x, y, z, w as reals / read from elements start to start + 3 (missing ones as 0).
KZSD kz_sd_from_vector4(const KZVector4& v);
KZVector4 kz_vector4_from_sd(const KZSD& sd, S32 start = 0);
