#include "kzvector2.h"

#include "kzsd.h"

#include <cmath>
#include <ostream>

constinit const KZVector2 KZVector2::zero(0.f, 0.f);

KZSD KZVector2::getValue() const
{
    KZSD sd;
    sd[0] = F64(mV[VX]);
    sd[1] = F64(mV[VY]);
    return sd;
}

void KZVector2::setValue(const KZSD& sd)
{
    mV[VX] = F32(sd[0].asReal());
    mV[VY] = F32(sd[1].asReal());
}

F32 KZVector2::length() const
{
    return std::sqrt(lengthSquared());
}

F32 KZVector2::normVec()
{
    const F32 len = length();
    if (len > F_NORMALIZE_EPSILON)
    {
        const F32 inverse = 1.f / len;
        mV[VX] *= inverse;
        mV[VY] *= inverse;
        return len;
    }
    clear();
    return 0.f;
}

KZVector2& KZVector2::operator+=(const KZVector2& b)
{
    mV[VX] += b.mV[VX];
    mV[VY] += b.mV[VY];
    return *this;
}

KZVector2& KZVector2::operator-=(const KZVector2& b)
{
    mV[VX] -= b.mV[VX];
    mV[VY] -= b.mV[VY];
    return *this;
}

KZVector2& KZVector2::operator*=(F32 k)
{
    mV[VX] *= k;
    mV[VY] *= k;
    return *this;
}

KZVector2& KZVector2::operator/=(F32 k)
{
    return *this *= 1.f / k;
}

KZVector2 operator+(const KZVector2& a, const KZVector2& b)
{
    return KZVector2(a) += b;
}

KZVector2 operator-(const KZVector2& a, const KZVector2& b)
{
    return KZVector2(a) -= b;
}

KZVector2 operator-(const KZVector2& a)
{
    return KZVector2(-a.mV[VX], -a.mV[VY]);
}

KZVector2 operator*(const KZVector2& a, F32 k)
{
    return KZVector2(a) *= k;
}

KZVector2 operator*(F32 k, const KZVector2& a)
{
    return KZVector2(a) *= k;
}

KZVector2 operator/(const KZVector2& a, F32 k)
{
    return KZVector2(a) /= k;
}

bool operator==(const KZVector2& a, const KZVector2& b)
{
    return a.mV[VX] == b.mV[VX] && a.mV[VY] == b.mV[VY];
}

bool operator!=(const KZVector2& a, const KZVector2& b)
{
    return !(a == b);
}

F32 dot(const KZVector2& a, const KZVector2& b)
{
    return a.mV[VX] * b.mV[VX] + a.mV[VY] * b.mV[VY];
}

F32 angle_between(const KZVector2& a, const KZVector2& b)
{
    KZVector2 an = a;
    KZVector2 bn = b;
    an.normVec();
    bn.normVec();
    const F32 cosine = dot(an, bn);
    if (cosine >= 1.f)
        return 0.f;
    if (cosine <= -1.f)
        return F_PI;
    return std::acos(cosine);
}

F32 dist_vec_squared(const KZVector2& a, const KZVector2& b)
{
    const F32 x = a.mV[VX] - b.mV[VX];
    const F32 y = a.mV[VY] - b.mV[VY];
    return x * x + y * y;
}

KZVector2 lerp(const KZVector2& a, const KZVector2& b, F32 u)
{
    return KZVector2(a.mV[VX] + u * (b.mV[VX] - a.mV[VX]), a.mV[VY] + u * (b.mV[VY] - a.mV[VY]));
}

std::ostream& operator<<(std::ostream& out, const KZVector2& v)
{
    return out << "{ " << v.mV[VX] << ", " << v.mV[VY] << " }";
}
