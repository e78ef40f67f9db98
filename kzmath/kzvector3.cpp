#include "kzvector3.h"

#include "kzmatrix3.h"
#include "kzquaternion.h"
#include "kzsd.h"
#include "kzvector2.h"
#include "kzvector3d.h"
#include "kzvector4.h"
#include "kzvector4a.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

constinit const KZVector3 KZVector3::zero(0.f, 0.f, 0.f);
constinit const KZVector3 KZVector3::x_axis(1.f, 0.f, 0.f);
constinit const KZVector3 KZVector3::y_axis(0.f, 1.f, 0.f);
constinit const KZVector3 KZVector3::z_axis(0.f, 0.f, 1.f);
constinit const KZVector3 KZVector3::x_axis_neg(-1.f, 0.f, 0.f);
constinit const KZVector3 KZVector3::y_axis_neg(0.f, -1.f, 0.f);
constinit const KZVector3 KZVector3::z_axis_neg(0.f, 0.f, -1.f);
constinit const KZVector3 KZVector3::all_one(1.f, 1.f, 1.f);

namespace
{
    // One step of a 16-bit field over a unit range: 1/65535 in single precision.
    constexpr F32 kU16Step = 1.5259022e-05f;
    constexpr F32 kU16Max = 65535.f;

    // Clamps the value into [lower, upper] and rounds it down to a step of a
    // 16-bit field over that range. The field index is clamped as well, so a
    // NaN or an empty range cannot make it leave the field.
    F32 quantizeU16(F32 value, F32 lower, F32 upper)
    {
        const F32 range = upper - lower;
        F32 clamped = value < lower ? lower : std::min(value, upper);
        F32 steps = std::floor((clamped - lower) / range * kU16Max);
        if (!(steps >= 0.f))
            steps = 0.f;
        steps = std::min(steps, kU16Max);
        const U16 quantized = U16(steps);
        F32 result = F32(quantized) * kU16Step * range + lower;
        if (std::fabs(result) < range * kU16Step)
            result = 0.f;
        return result;
    }

    // Beyond this magnitude a scaled component has no fraction left to round
    // (and would not fit the 64-bit integer it is rounded through).
    constexpr F32 kSnapLimit = 4.6e18f;
}

KZVector3::KZVector3(const KZVector2& v) : mV{v.mV[VX], v.mV[VY], 0.f}
{
}

KZVector3::KZVector3(const KZVector3d& v) : mV{F32(v.mdV[VX]), F32(v.mdV[VY]), F32(v.mdV[VZ])}
{
}

KZVector3::KZVector3(const KZVector4& v) : mV{v.mV[VX], v.mV[VY], v.mV[VZ]}
{
}

KZVector3::KZVector3(const KZVector4a& v) : mV{v[VX], v[VY], v[VZ]}
{
}

void KZVector3::setVec(const KZVector3d& v)
{
    setVec(F32(v.mdV[VX]), F32(v.mdV[VY]), F32(v.mdV[VZ]));
}

void KZVector3::setVec(const KZVector4& v)
{
    setVec(v.mV[VX], v.mV[VY], v.mV[VZ]);
}

KZSD KZVector3::getValue() const
{
    return kz_sd_from_vector3(*this);
}

void KZVector3::setValue(const KZSD& sd)
{
    *this = kz_vector3_from_sd(sd, 0);
}

F32 KZVector3::length() const
{
    return std::sqrt(lengthSquared());
}

F32 KZVector3::normVec()
{
    const F32 len = length();
    if (len > F_NORMALIZE_EPSILON)
    {
        *this *= 1.f / len;
        return len;
    }
    clear();
    return 0.f;
}

bool KZVector3::abs()
{
    bool changed = false;
    for (F32& component : mV)
    {
        if (component < 0.f)
        {
            component = -component;
            changed = true;
        }
    }
    return changed;
}

bool KZVector3::clamp(F32 min, F32 max)
{
    bool changed = false;
    for (F32& component : mV)
    {
        if (component < min)
        {
            component = min;
            changed = true;
        }
        if (component > max)
        {
            component = max;
            changed = true;
        }
    }
    return changed;
}

bool KZVector3::clampLength(F32 limit)
{
    const F32 scale = std::max(limit, 0.f);
    const F32 len = length();
    if (kz_is_finite(len))
    {
        if (len <= limit)
            return false;
        normVec();
        *this *= scale;
        return true;
    }

    if (!isFinite())
    {
        clear();
        return true;
    }

    // The components are finite but their squares overflow: bring the largest
    // to 1 first so that the length can be taken.
    const F32 largest = std::max({std::fabs(mV[VX]), std::fabs(mV[VY]), std::fabs(mV[VZ])});
    *this /= largest;
    normVec();
    *this *= scale;
    return false;
}

void KZVector3::quantize16(F32 lowerxy, F32 upperxy, F32 lowerz, F32 upperz)
{
    mV[VX] = quantizeU16(mV[VX], lowerxy, upperxy);
    mV[VY] = quantizeU16(mV[VY], lowerxy, upperxy);
    mV[VZ] = quantizeU16(mV[VZ], lowerz, upperz);
}

void KZVector3::snap(S32 digits)
{
    F32 factor = 1.f;
    for (S32 i = 0; i < digits; ++i)
        factor *= 10.f;
    for (F32& component : mV)
    {
        const F32 scaled = component * factor;
        // Already whole (or not a number): nothing to round.
        if (!(std::fabs(scaled) < kSnapLimit))
            continue;
        const S64 rounded = S64(scaled + (component > 0.f ? 0.5f : -0.5f));
        component = F32(rounded) / factor;
    }
}

const KZVector3& KZVector3::scaleVec(const KZVector3& v)
{
    for (int i = 0; i < 3; ++i)
        mV[i] *= v.mV[i];
    return *this;
}

KZVector3 KZVector3::scaledVec(const KZVector3& v) const
{
    return KZVector3(*this).scaleVec(v);
}

const KZVector3& KZVector3::rotVec(const KZMatrix3& mat)
{
    *this = *this * mat;
    return *this;
}

const KZVector3& KZVector3::rotVec(const KZQuaternion& q)
{
    *this = *this * q;
    return *this;
}

const KZVector3& KZVector3::rotVec(F32 angle, const KZVector3& axis)
{
    if (angle != 0.f && !axis.isExactlyZero())
        *this = *this * KZQuaternion(angle, axis);
    return *this;
}

const KZVector3& KZVector3::rotVec(F32 angle, F32 x, F32 y, F32 z)
{
    return rotVec(angle, KZVector3(x, y, z));
}

KZVector3& KZVector3::operator*=(const KZQuaternion& q)
{
    *this = *this * q;
    return *this;
}

bool KZVector3::parseVector3(const std::string& text, KZVector3* out)
{
    if (!out || text.empty())
        return false;
    F32 x = 0.f;
    F32 y = 0.f;
    F32 z = 0.f;
    if (std::sscanf(text.c_str(), "%f %f %f", &x, &y, &z) != 3)
        return false;
    out->setVec(x, y, z);
    return true;
}

KZVector3& KZVector3::operator+=(const KZVector3& b)
{
    for (int i = 0; i < 3; ++i)
        mV[i] += b.mV[i];
    return *this;
}

KZVector3& KZVector3::operator-=(const KZVector3& b)
{
    for (int i = 0; i < 3; ++i)
        mV[i] -= b.mV[i];
    return *this;
}

KZVector3& KZVector3::operator*=(F32 k)
{
    for (F32& component : mV)
        component *= k;
    return *this;
}

KZVector3& KZVector3::operator/=(F32 k)
{
    for (F32& component : mV)
        component /= k;
    return *this;
}

KZVector3 operator+(const KZVector3& a, const KZVector3& b)
{
    return KZVector3(a) += b;
}

KZVector3 operator-(const KZVector3& a, const KZVector3& b)
{
    return KZVector3(a) -= b;
}

KZVector3 operator-(const KZVector3& a)
{
    return KZVector3(-a.mV[VX], -a.mV[VY], -a.mV[VZ]);
}

KZVector3 operator*(const KZVector3& a, F32 k)
{
    return KZVector3(a) *= k;
}

KZVector3 operator*(F32 k, const KZVector3& a)
{
    return KZVector3(a) *= k;
}

KZVector3 operator/(const KZVector3& a, F32 k)
{
    return KZVector3(a) /= k;
}

bool operator==(const KZVector3& a, const KZVector3& b)
{
    return a.mV[VX] == b.mV[VX] && a.mV[VY] == b.mV[VY] && a.mV[VZ] == b.mV[VZ];
}

bool operator!=(const KZVector3& a, const KZVector3& b)
{
    return !(a == b);
}

F32 dot(const KZVector3& a, const KZVector3& b)
{
    return a.mV[VX] * b.mV[VX] + a.mV[VY] * b.mV[VY] + a.mV[VZ] * b.mV[VZ];
}

KZVector3 cross(const KZVector3& a, const KZVector3& b)
{
    return KZVector3(a.mV[VY] * b.mV[VZ] - a.mV[VZ] * b.mV[VY], a.mV[VZ] * b.mV[VX] - a.mV[VX] * b.mV[VZ],
                     a.mV[VX] * b.mV[VY] - a.mV[VY] * b.mV[VX]);
}

std::ostream& operator<<(std::ostream& out, const KZVector3& v)
{
    return out << "{ " << v.mV[VX] << ", " << v.mV[VY] << ", " << v.mV[VZ] << " }";
}

KZSD kz_sd_from_vector3(const KZVector3& v)
{
    KZSD sd;
    for (int i = 0; i < 3; ++i)
        sd[i] = F64(v.mV[i]);
    return sd;
}

KZVector3 kz_vector3_from_sd(const KZSD& sd, S32 start)
{
    return KZVector3(F32(sd[start].asReal()), F32(sd[start + 1].asReal()), F32(sd[start + 2].asReal()));
}
