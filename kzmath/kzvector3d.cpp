#include "kzvector3d.h"

#include "kzmatrix3.h"
#include "kzsd.h"
#include "kzvector3.h"
#include "kzvector4.h"

#include <cmath>
#include <cstdio>
#include <ostream>

constinit const KZVector3d KZVector3d::zero(0., 0., 0.);
constinit const KZVector3d KZVector3d::z_axis(0., 0., 1.);
constinit const KZVector3d KZVector3d::z_axis_neg(0., 0., -1.);

KZVector3d::KZVector3d(const KZVector3& v) : mdV{v.mV[VX], v.mV[VY], v.mV[VZ]}
{
}

KZVector3d& KZVector3d::operator=(const KZVector4& v)
{
    setVec(v.mV[VX], v.mV[VY], v.mV[VZ]);
    return *this;
}

KZSD KZVector3d::getValue() const
{
    return kz_sd_from_vector3d(*this);
}

F64 KZVector3d::length() const
{
    return std::sqrt(lengthSquared());
}

bool KZVector3d::abs()
{
    bool changed = false;
    for (F64& component : mdV)
    {
        if (component < 0.)
        {
            component = -component;
            changed = true;
        }
    }
    return changed;
}

const KZVector3d& KZVector3d::rotVec(F64 angle, const KZVector3d& axis)
{
    if (angle != 0. && !axis.isExactlyZero())
        *this = *this * KZMatrix3(F32(angle), axis);
    return *this;
}

const KZVector3d& KZVector3d::rotVec(F64 angle, F64 x, F64 y, F64 z)
{
    return rotVec(angle, KZVector3d(x, y, z));
}

bool KZVector3d::parseVector3d(const std::string& text, KZVector3d* out)
{
    if (!out || text.empty())
        return false;
    F64 x = 0.;
    F64 y = 0.;
    F64 z = 0.;
    if (std::sscanf(text.c_str(), "%lf %lf %lf", &x, &y, &z) != 3)
        return false;
    out->setVec(x, y, z);
    return true;
}

KZVector3d& KZVector3d::operator+=(const KZVector3d& b)
{
    for (int i = 0; i < 3; ++i)
        mdV[i] += b.mdV[i];
    return *this;
}

KZVector3d& KZVector3d::operator-=(const KZVector3d& b)
{
    for (int i = 0; i < 3; ++i)
        mdV[i] -= b.mdV[i];
    return *this;
}

KZVector3d& KZVector3d::operator*=(F64 k)
{
    for (F64& component : mdV)
        component *= k;
    return *this;
}

KZVector3d& KZVector3d::operator/=(F64 k)
{
    for (F64& component : mdV)
        component /= k;
    return *this;
}

KZVector3d operator+(const KZVector3d& a, const KZVector3d& b)
{
    return KZVector3d(a) += b;
}

KZVector3d operator-(const KZVector3d& a, const KZVector3d& b)
{
    return KZVector3d(a) -= b;
}

KZVector3d operator-(const KZVector3d& a)
{
    return KZVector3d(-a.mdV[VX], -a.mdV[VY], -a.mdV[VZ]);
}

KZVector3d operator*(const KZVector3d& a, F64 k)
{
    return KZVector3d(a) *= k;
}

KZVector3d operator/(const KZVector3d& a, F64 k)
{
    return KZVector3d(a) /= k;
}

bool operator==(const KZVector3d& a, const KZVector3d& b)
{
    return a.mdV[VX] == b.mdV[VX] && a.mdV[VY] == b.mdV[VY] && a.mdV[VZ] == b.mdV[VZ];
}

bool operator!=(const KZVector3d& a, const KZVector3d& b)
{
    return !(a == b);
}

F64 dot(const KZVector3d& a, const KZVector3d& b)
{
    return a.mdV[VX] * b.mdV[VX] + a.mdV[VY] * b.mdV[VY] + a.mdV[VZ] * b.mdV[VZ];
}

KZVector3d cross(const KZVector3d& a, const KZVector3d& b)
{
    return KZVector3d(a.mdV[VY] * b.mdV[VZ] - a.mdV[VZ] * b.mdV[VY], a.mdV[VZ] * b.mdV[VX] - a.mdV[VX] * b.mdV[VZ],
                      a.mdV[VX] * b.mdV[VY] - a.mdV[VY] * b.mdV[VX]);
}

std::ostream& operator<<(std::ostream& out, const KZVector3d& v)
{
    return out << "{ " << v.mdV[VX] << ", " << v.mdV[VY] << ", " << v.mdV[VZ] << " }";
}

KZSD kz_sd_from_vector3d(const KZVector3d& v)
{
    KZSD sd;
    for (int i = 0; i < 3; ++i)
        sd[i] = v.mdV[i];
    return sd;
}

KZVector3d kz_vector3d_from_sd(const KZSD& sd, S32 start)
{
    return KZVector3d(sd[start].asReal(), sd[start + 1].asReal(), sd[start + 2].asReal());
}
