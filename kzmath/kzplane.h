// A plane as four aligned floats a, b, c, d: (a, b, c) is the normal and d
// the offset, so the signed distance of p is a p.x + b p.y + c p.z + d. For
// frustum planes a positive distance is outside.
#pragma once

#include "kzvector3.h"
#include "kzvector4a.h"

class alignas(16) KZPlane : public KZVector4a
{
public:
    constexpr KZPlane() = default;
    constexpr KZPlane(F32 a, F32 b, F32 c, F32 d) : KZVector4a(a, b, c, d) {}
    // The plane through point with the given normal.
    KZPlane(const KZVector3& point, const KZVector3& normal)
        : KZVector4a(normal.mV[VX], normal.mV[VY], normal.mV[VZ], -dot(point, normal))
    {
    }

    KZVector3 getNormal() const { return KZVector3(*this); }
    F32 getOffset() const { return (*this)[VW]; }
    F32 dist(const KZVector3& p) const
    {
        const KZVector3 n = getNormal();
        return n.mV[VX] * p.mV[VX] + n.mV[VY] * p.mV[VY] + n.mV[VZ] * p.mV[VZ] + getOffset();
    }
};
