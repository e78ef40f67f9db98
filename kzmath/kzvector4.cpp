#include "kzvector4.h"

#include "kzsd.h"
#include "kzvector3.h"

#include <ostream>

KZVector4::KZVector4(const KZVector3& v, F32 w) : mV{v.mV[VX], v.mV[VY], v.mV[VZ], w}
{
}

const KZVector4& KZVector4::scaleVec(const KZVector4& v)
{
    for (int i = 0; i < 4; ++i)
        mV[i] *= v.mV[i];
    return *this;
}

KZVector4& KZVector4::operator+=(const KZVector4& b)
{
    for (int i = 0; i < 4; ++i)
        mV[i] += b.mV[i];
    return *this;
}

KZVector4& KZVector4::operator-=(const KZVector4& b)
{
    for (int i = 0; i < 4; ++i)
        mV[i] -= b.mV[i];
    return *this;
}

KZVector4& KZVector4::operator*=(F32 k)
{
    for (F32& component : mV)
        component *= k;
    return *this;
}

KZVector4 operator+(const KZVector4& a, const KZVector4& b)
{
    return KZVector4(a) += b;
}

KZVector4 operator-(const KZVector4& a, const KZVector4& b)
{
    return KZVector4(a) -= b;
}

KZVector4 operator*(const KZVector4& a, F32 k)
{
    return KZVector4(a) *= k;
}

bool operator==(const KZVector4& a, const KZVector4& b)
{
    return a.mV[VX] == b.mV[VX] && a.mV[VY] == b.mV[VY] && a.mV[VZ] == b.mV[VZ] && a.mV[VW] == b.mV[VW];
}

bool operator!=(const KZVector4& a, const KZVector4& b)
{
    return !(a == b);
}

KZVector3 vec4to3(const KZVector4& v)
{
    return KZVector3(v.mV[VX], v.mV[VY], v.mV[VZ]);
}

std::ostream& operator<<(std::ostream& out, const KZVector4& v)
{
    return out << "{ " << v.mV[VX] << ", " << v.mV[VY] << ", " << v.mV[VZ] << ", " << v.mV[VW] << " }";
}

KZSD kz_sd_from_vector4(const KZVector4& v)
{
    KZSD sd;
    for (int i = 0; i < 4; ++i)
        sd[i] = F64(v.mV[i]);
    return sd;
}

KZVector4 kz_vector4_from_sd(const KZSD& sd, S32 start)
{
    return KZVector4(F32(sd[start].asReal()), F32(sd[start + 1].asReal()), F32(sd[start + 2].asReal()),
                     F32(sd[start + 3].asReal()));
}
