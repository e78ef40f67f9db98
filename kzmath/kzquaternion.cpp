#include "kzquaternion.h"

#include "kzmatrix3.h"
#include "kzmatrix4.h"
#include "kzsd.h"
#include "kzvector3.h"
#include "kzvector3d.h"
#include "kzvector4.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>

constinit const KZQuaternion KZQuaternion::DEFAULT(0.f, 0.f, 0.f, 1.f);

namespace
{
    // Within this of unit length a quaternion is left as it is.
    constexpr F32 kUnitTolerance = 1e-6f;
    // Below this |cos| distance from 1 the spherical weights lose precision
    // and linear ones are used.
    constexpr F32 kLinearThreshold = 1e-5f;
    // Below this the Euler extraction treats pitch as +-pi/2.
    constexpr F32 kGimbalThreshold = 0.000436f;

    F32 length3(F32 x, F32 y, F32 z)
    {
        return std::sqrt(x * x + y * y + z * z);
    }

    KZQuaternion axisRotation(F32 degrees, int axis)
    {
        const F32 half = degrees * DEG_TO_RAD * 0.5f;
        KZQuaternion q(0.f, 0.f, 0.f, std::cos(half));
        q.mQ[axis] = std::sin(half);
        return q;
    }

    // The vector part of q (v, 0) q*, in Hamilton's product (first r = q v,
    // then r q*), in the precision of the vector.
    template <class Real>
    void rotateByQuaternion(const Real* v, const KZQuaternion& q, Real* out)
    {
        const Real x = q.mQ[VX], y = q.mQ[VY], z = q.mQ[VZ], w = q.mQ[VW];
        const Real rw = -x * v[VX] - y * v[VY] - z * v[VZ];
        const Real rx = w * v[VX] + y * v[VZ] - z * v[VY];
        const Real ry = w * v[VY] + z * v[VX] - x * v[VZ];
        const Real rz = w * v[VZ] + x * v[VY] - y * v[VX];
        out[VX] = -rw * x + rx * w - ry * z + rz * y;
        out[VY] = -rw * y + ry * w - rz * x + rx * z;
        out[VZ] = -rw * z + rz * w - rx * y + ry * x;
    }

    // The weights of p and q of a spherical interpolation over the angle
    // whose cosine is given, linear when the angle is too small to divide by.
    void sphericalWeights(F32 t, F32 cosine, F32& kp, F32& kq)
    {
        if (1.f - cosine < kLinearThreshold)
        {
            kp = 1.f - t;
            kq = t;
            return;
        }
        const F32 theta = std::acos(cosine);
        const F32 sine = std::sin(theta);
        kp = std::sin(theta - t * theta) / sine;
        kq = std::sin(t * theta) / sine;
    }
}

KZQuaternion::KZQuaternion(const KZMatrix4& mat)
{
    set(mat);
}

KZQuaternion::KZQuaternion(const KZMatrix3& mat)
{
    *this = mat.quaternion();
    normalize();
}

KZQuaternion::KZQuaternion(F32 angle, const KZVector3& axis)
{
    setAngleAxis(angle, axis);
}

KZQuaternion::KZQuaternion(F32 angle, const KZVector4& axis)
{
    setAngleAxis(angle, axis);
}

KZQuaternion::KZQuaternion(const KZVector3& xAxis, const KZVector3& yAxis, const KZVector3& zAxis)
{
    KZMatrix3 mat;
    mat.setRows(xAxis, yAxis, zAxis);
    *this = mat.quaternion();
    normalize();
}

KZQuaternion::KZQuaternion(const KZSD& sd)
{
    *this = kz_quaternion_from_sd(sd);
}

void KZQuaternion::set(const KZMatrix4& mat)
{
    *this = mat.quaternion();
    normalize();
}

const KZQuaternion& KZQuaternion::setAngleAxis(F32 angle, F32 x, F32 y, F32 z)
{
    const F32 len = length3(x, y, z);
    if (len <= F_NORMALIZE_EPSILON)
    {
        loadIdentity();
        return *this;
    }
    const F32 half = angle * 0.5f;
    const F32 scale = std::sin(half) / len;
    set(x * scale, y * scale, z * scale, std::cos(half));
    return *this;
}

const KZQuaternion& KZQuaternion::setAngleAxis(F32 angle, const KZVector3& axis)
{
    return setAngleAxis(angle, axis.mV[VX], axis.mV[VY], axis.mV[VZ]);
}

const KZQuaternion& KZQuaternion::setAngleAxis(F32 angle, const KZVector4& axis)
{
    return setAngleAxis(angle, axis.mV[VX], axis.mV[VY], axis.mV[VZ]);
}

const KZQuaternion& KZQuaternion::setQuat(F32 roll, F32 pitch, F32 yaw)
{
    const F32 sr = std::sin(roll * 0.5f);
    const F32 cr = std::cos(roll * 0.5f);
    const F32 sp = std::sin(pitch * 0.5f);
    const F32 cp = std::cos(pitch * 0.5f);
    const F32 sy = std::sin(yaw * 0.5f);
    const F32 cy = std::cos(yaw * 0.5f);
    set(sr * cp * cy + cr * sp * sy, cr * sp * cy - sr * cp * sy, cr * cp * sy + sr * sp * cy,
            cr * cp * cy - sr * sp * sy);
    return *this;
}

const KZQuaternion& KZQuaternion::shortestArc(const KZVector3& a, const KZVector3& b)
{
    const F32 d = dot(a, b);
    const KZVector3 c = cross(a, b);
    const F32 c2 = c.lengthSquared();
    const F32 s = d * d + c2;

    if (s == 0.f)
    {
        loadIdentity();
    }
    else if (c2 > 0.f)
    {
        const F32 w = d + std::sqrt(s);
        const F32 k = 1.f / std::sqrt(w * w + c2);
        set(c.mV[VX] * k, c.mV[VY] * k, c.mV[VZ] * k, w * k);
    }
    else if (d < 0.f)
    {
        // Opposite directions: a half turn about any axis perpendicular to a;
        // one in the xy plane when there is such.
        const KZVector3 e = a - b;
        const F32 l = std::sqrt(e.mV[VX] * e.mV[VX] + e.mV[VY] * e.mV[VY]);
        if (l > F_NORMALIZE_EPSILON)
            set(-e.mV[VY] / l, e.mV[VX] / l, 0.f, 0.f);
        else
            set(1.f, 0.f, 0.f, 0.f);
    }
    else
    {
        loadIdentity();
    }
    return *this;
}

const KZQuaternion& KZQuaternion::normalize()
{
    const F32 magnitude = std::sqrt(dot(*this, *this));
    if (magnitude <= F_NORMALIZE_EPSILON)
        loadIdentity();
    else if (std::fabs(1.f - magnitude) > kUnitTolerance)
        set(mQ[VX] / magnitude, mQ[VY] / magnitude, mQ[VZ] / magnitude, mQ[VW] / magnitude);
    return *this;
}

const KZQuaternion& KZQuaternion::conjugate()
{
    mQ[VX] = -mQ[VX];
    mQ[VY] = -mQ[VY];
    mQ[VZ] = -mQ[VZ];
    return *this;
}

KZMatrix3 KZQuaternion::getMatrix3() const
{
    const F32 x = mQ[VX];
    const F32 y = mQ[VY];
    const F32 z = mQ[VZ];
    const F32 w = mQ[VW];
    KZMatrix3 mat;
    mat.mMatrix[0][0] = 1.f - 2.f * (y * y + z * z);
    mat.mMatrix[0][1] = 2.f * (x * y + z * w);
    mat.mMatrix[0][2] = 2.f * (x * z - y * w);
    mat.mMatrix[1][0] = 2.f * (x * y - z * w);
    mat.mMatrix[1][1] = 1.f - 2.f * (x * x + z * z);
    mat.mMatrix[1][2] = 2.f * (y * z + x * w);
    mat.mMatrix[2][0] = 2.f * (x * z + y * w);
    mat.mMatrix[2][1] = 2.f * (y * z - x * w);
    mat.mMatrix[2][2] = 1.f - 2.f * (x * x + y * y);
    return mat;
}

void KZQuaternion::getAngleAxis(F32& angle, F32& x, F32& y, F32& z) const
{
    const F32 v = length3(mQ[VX], mQ[VY], mQ[VZ]);
    if (v <= F_NORMALIZE_EPSILON)
    {
        angle = 0.f;
        x = 0.f;
        y = 0.f;
        z = 1.f;
        return;
    }
    const F32 sign = mQ[VW] < 0.f ? -1.f : 1.f;
    x = sign * (mQ[VX] / v);
    y = sign * (mQ[VY] / v);
    z = sign * (mQ[VZ] / v);
    angle = 2.f * std::atan2(v, std::fabs(mQ[VW]));
}

void KZQuaternion::getAngleAxis(F32& angle, KZVector3& axis) const
{
    getAngleAxis(angle, axis.mV[VX], axis.mV[VY], axis.mV[VZ]);
}

void KZQuaternion::getEulerAngles(F32& roll, F32& pitch, F32& yaw) const
{
    const F32 x = mQ[VX];
    const F32 y = mQ[VY];
    const F32 z = mQ[VZ];
    const F32 w = mQ[VW];
    const F32 s = 2.f * (x * w - y * z);
    const F32 c = w * w - x * x - y * y + z * z;
    const F32 m = std::sqrt(s * s + c * c);
    const F32 sinPitch = 2.f * (y * w + z * x);
    if (m > kGimbalThreshold)
    {
        roll = std::atan2(s, c);
        pitch = std::atan2(sinPitch, m);
        yaw = std::atan2(2.f * (z * w - y * x), w * w + x * x - y * y - z * z);
    }
    else if (sinPitch > 0.f)
    {
        roll = 0.f;
        pitch = F_PI_BY_TWO;
        yaw = 2.f * std::atan2(z + x, w + y);
    }
    else
    {
        roll = 0.f;
        pitch = -F_PI_BY_TWO;
        yaw = 2.f * std::atan2(z - x, w - y);
    }
}

KZVector3 KZQuaternion::packToVector3() const
{
    F32 x = mQ[VX];
    F32 y = mQ[VY];
    F32 z = mQ[VZ];
    const F32 magnitude = std::sqrt(dot(*this, *this));
    if (magnitude > F_NORMALIZE_EPSILON)
    {
        x /= magnitude;
        y /= magnitude;
        z /= magnitude;
    }
    if (mQ[VW] < 0.f)
        return KZVector3(-x, -y, -z);
    return KZVector3(x, y, z);
}

void KZQuaternion::unpackFromVector3(const KZVector3& v)
{
    const F32 t = 1.f - v.lengthSquared();
    set(v.mV[VX], v.mV[VY], v.mV[VZ], t > 0.f ? std::sqrt(t) : 0.f);
}

void KZQuaternion::constrain(F32 limit)
{
    const F32 s = std::sin(limit * 0.5f);
    const F32 c = std::cos(limit * 0.5f);
    if (mQ[VW] < 0.f)
        *this = -*this;
    if (mQ[VW] < c)
    {
        mQ[VW] = c;
        // Without an axis there is nothing to turn about; the vector part
        // stays zero rather than dividing by its length.
        const F32 len = length3(mQ[VX], mQ[VY], mQ[VZ]);
        if (len > 0.f)
        {
            const F32 scale = s / len;
            mQ[VX] *= scale;
            mQ[VY] *= scale;
            mQ[VZ] *= scale;
        }
    }
}

KZSD KZQuaternion::getValue() const
{
    return kz_sd_from_quaternion(*this);
}

bool KZQuaternion::isFinite() const
{
    return kz_is_finite(mQ[VX]) && kz_is_finite(mQ[VY]) && kz_is_finite(mQ[VZ]) && kz_is_finite(mQ[VW]);
}

bool KZQuaternion::parseQuat(const std::string& text, KZQuaternion* out)
{
    if (!out || text.empty())
        return false;
    KZQuaternion q;
    if (std::sscanf(text.c_str(), "%f %f %f %f", &q.mQ[VX], &q.mQ[VY], &q.mQ[VZ], &q.mQ[VW]) != 4)
        return false;
    *out = q.normalize();
    return true;
}

KZQuaternion& KZQuaternion::operator*=(const KZQuaternion& b)
{
    return *this = *this * b;
}

KZQuaternion operator*(const KZQuaternion& a, const KZQuaternion& b)
{
    const F32 ax = a.mQ[VX], ay = a.mQ[VY], az = a.mQ[VZ], aw = a.mQ[VW];
    const F32 bx = b.mQ[VX], by = b.mQ[VY], bz = b.mQ[VZ], bw = b.mQ[VW];
    return KZQuaternion(aw * bx + ax * bw + az * by - ay * bz, aw * by + ay * bw + ax * bz - az * bx,
                        aw * bz + az * bw + ay * bx - ax * by, aw * bw - ax * bx - ay * by - az * bz);
}

KZQuaternion operator+(const KZQuaternion& a, const KZQuaternion& b)
{
    return KZQuaternion(a.mQ[VX] + b.mQ[VX], a.mQ[VY] + b.mQ[VY], a.mQ[VZ] + b.mQ[VZ], a.mQ[VW] + b.mQ[VW]);
}

KZQuaternion operator-(const KZQuaternion& a, const KZQuaternion& b)
{
    return KZQuaternion(a.mQ[VX] - b.mQ[VX], a.mQ[VY] - b.mQ[VY], a.mQ[VZ] - b.mQ[VZ], a.mQ[VW] - b.mQ[VW]);
}

KZQuaternion operator-(const KZQuaternion& a)
{
    return KZQuaternion(-a.mQ[VX], -a.mQ[VY], -a.mQ[VZ], -a.mQ[VW]);
}

KZQuaternion operator*(F32 k, const KZQuaternion& q)
{
    return KZQuaternion(k * q.mQ[VX], k * q.mQ[VY], k * q.mQ[VZ], k * q.mQ[VW]);
}

KZQuaternion operator*(const KZQuaternion& q, F32 k)
{
    return k * q;
}

KZQuaternion operator~(const KZQuaternion& q)
{
    return KZQuaternion(q).conjugate();
}

bool operator==(const KZQuaternion& a, const KZQuaternion& b)
{
    return a.mQ[VX] == b.mQ[VX] && a.mQ[VY] == b.mQ[VY] && a.mQ[VZ] == b.mQ[VZ] && a.mQ[VW] == b.mQ[VW];
}

bool operator!=(const KZQuaternion& a, const KZQuaternion& b)
{
    return !(a == b);
}

KZVector3 operator*(const KZVector3& v, const KZQuaternion& q)
{
    KZVector3 result;
    rotateByQuaternion(v.mV, q, result.mV);
    return result;
}

KZVector3d operator*(const KZVector3d& v, const KZQuaternion& q)
{
    KZVector3d result;
    rotateByQuaternion(v.mdV, q, result.mdV);
    return result;
}

F32 dot(const KZQuaternion& a, const KZQuaternion& b)
{
    return a.mQ[VX] * b.mQ[VX] + a.mQ[VY] * b.mQ[VY] + a.mQ[VZ] * b.mQ[VZ] + a.mQ[VW] * b.mQ[VW];
}

KZQuaternion lerp(F32 t, const KZQuaternion& p, const KZQuaternion& q)
{
    KZQuaternion result = (1.f - t) * p + t * q;
    return result.normalize();
}

KZQuaternion slerp(F32 t, const KZQuaternion& p, const KZQuaternion& q)
{
    const F32 cosine = dot(p, q);
    F32 kp = 0.f;
    F32 kq = 0.f;
    sphericalWeights(t, std::fabs(cosine), kp, kq);
    if (cosine < 0.f)
        kp = -kp;
    return kp * p + kq * q;
}

KZQuaternion nlerp(F32 t, const KZQuaternion& a, const KZQuaternion& b)
{
    const F32 cosine = dot(a, b);
    if (cosine >= 0.f)
    {
        KZQuaternion result = (1.f - t) * a + t * b;
        return result.normalize();
    }
    F32 ka = 0.f;
    F32 kb = 0.f;
    sphericalWeights(t, -cosine, ka, kb);
    return kb * b - ka * a;
}

KZQuaternion mayaQ(F32 xRot, F32 yRot, F32 zRot, KZQuaternion::Order order)
{
    const KZQuaternion qx = axisRotation(xRot, VX);
    const KZQuaternion qy = axisRotation(yRot, VY);
    const KZQuaternion qz = axisRotation(zRot, VZ);
    switch (order)
    {
    case KZQuaternion::XYZ:
        return qx * qy * qz;
    case KZQuaternion::YZX:
        return qy * qz * qx;
    case KZQuaternion::ZXY:
        return qz * qx * qy;
    case KZQuaternion::XZY:
        return qx * qz * qy;
    case KZQuaternion::YXZ:
        return qy * qx * qz;
    case KZQuaternion::ZYX:
        return qz * qy * qx;
    }
    return KZQuaternion::DEFAULT;
}

KZQuaternion::Order StringToOrder(const char* text)
{
    static constexpr const char* kOrderNames[][2] = {
        {"XYZ", "xyz"}, {"YZX", "yzx"}, {"ZXY", "zxy"}, {"XZY", "xzy"}, {"YXZ", "yxz"}, {"ZYX", "zyx"},
    };
    if (!text)
        return KZQuaternion::XYZ;
    for (S32 order = 0; order < S32(std::size(kOrderNames)); ++order)
    {
        for (const char* name : kOrderNames[order])
        {
            if (std::strncmp(text, name, 3) == 0)
                return KZQuaternion::Order(order);
        }
    }
    return KZQuaternion::XYZ;
}

std::ostream& operator<<(std::ostream& out, const KZQuaternion& q)
{
    return out << "{ " << q.mQ[VX] << ", " << q.mQ[VY] << ", " << q.mQ[VZ] << ", " << q.mQ[VW] << " }";
}

KZSD kz_sd_from_quaternion(const KZQuaternion& q)
{
    KZSD sd;
    for (int i = 0; i < 4; ++i)
        sd[i] = F64(q.mQ[i]);
    return sd;
}

KZQuaternion kz_quaternion_from_sd(const KZSD& sd)
{
    return KZQuaternion(F32(sd[0].asReal()), F32(sd[1].asReal()), F32(sd[2].asReal()), F32(sd[3].asReal()));
}
