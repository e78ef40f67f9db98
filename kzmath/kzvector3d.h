// Three doubles: global coordinates, where single precision loses the
// position of an object far from the region it is measured in.
#pragma once

#include "kzmath.h"

#include <iosfwd>
#include <string>

class KZSD;
class KZVector3;
class KZVector4;

class KZVector3d
{
public:
    static const KZVector3d zero;
    static const KZVector3d z_axis;
    static const KZVector3d z_axis_neg;

    constexpr KZVector3d() = default;
    constexpr KZVector3d(F64 x, F64 y, F64 z) : mdV{x, y, z} {}
    explicit KZVector3d(const F64* values) : mdV{values[VX], values[VY], values[VZ]} {}
    explicit KZVector3d(const KZVector3& v);

    // x, y and z widened; w dropped.
    KZVector3d& operator=(const KZVector4& v);

    void setVec(F64 x, F64 y, F64 z)
    {
        mdV[VX] = x;
        mdV[VY] = y;
        mdV[VZ] = z;
    }
    void clear() { setVec(0., 0., 0.); }

    // An array of three reals.
    KZSD getValue() const;

    F64 length() const;
    F64 lengthSquared() const { return mdV[VX] * mdV[VX] + mdV[VY] * mdV[VY] + mdV[VZ] * mdV[VZ]; }
    bool isExactlyZero() const { return mdV[VX] == 0. && mdV[VY] == 0. && mdV[VZ] == 0.; }
    bool isFinite() const { return kz_is_finite(mdV[VX]) && kz_is_finite(mdV[VY]) && kz_is_finite(mdV[VZ]); }

    // Negates the negative components; true when there was one.
    bool abs();
    // Rotates about the axis through the origin by the angle, in double
    // precision with a single-precision rotation matrix. A zero angle or an
    // axis of exactly (0, 0, 0) leaves the vector as it is.
    const KZVector3d& rotVec(F64 angle, const KZVector3d& axis);
    const KZVector3d& rotVec(F64 angle, F64 x, F64 y, F64 z);

    // Reads "%lf %lf %lf"; false (and out untouched) when out is null, the text
    // is empty or holds fewer than three numbers.
    static bool parseVector3d(const std::string& text, KZVector3d* out);

    F64 operator[](int index) const { return mdV[index]; }
    F64& operator[](int index) { return mdV[index]; }

    KZVector3d& operator+=(const KZVector3d& b);
    KZVector3d& operator-=(const KZVector3d& b);
    KZVector3d& operator*=(F64 k);
    KZVector3d& operator/=(F64 k);

    F64 mdV[3] = {0., 0., 0.};
};

KZVector3d operator+(const KZVector3d& a, const KZVector3d& b);
KZVector3d operator-(const KZVector3d& a, const KZVector3d& b);
KZVector3d operator-(const KZVector3d& a);
KZVector3d operator*(const KZVector3d& a, F64 k);
KZVector3d operator/(const KZVector3d& a, F64 k);
bool operator==(const KZVector3d& a, const KZVector3d& b);
bool operator!=(const KZVector3d& a, const KZVector3d& b);
F64 dot(const KZVector3d& a, const KZVector3d& b);
KZVector3d cross(const KZVector3d& a, const KZVector3d& b);

// "{ x, y, z }"
std::ostream& operator<<(std::ostream& out, const KZVector3d& v);

// x, y, z as reals / read from elements start to start + 2 (missing ones as 0).
KZSD kz_sd_from_vector3d(const KZVector3d& v);
KZVector3d kz_vector3d_from_sd(const KZSD& sd, S32 start = 0);
