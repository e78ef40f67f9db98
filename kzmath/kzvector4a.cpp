#include "kzvector4a.h"

#include "kzalignedarray.h"

#include <ostream>

constinit const KZVector4a KZ_V4A_ZERO(0.f);
constinit const KZVector4a KZ_V4A_EPSILON = F_APPROXIMATELY_ZERO_4A;

void KZVector4a::memcpyNonAliased16(F32* dst, const F32* src, size_t bytes)
{
    kzaligned::memcpyNonAliased16(dst, src, bytes);
}

std::ostream& operator<<(std::ostream& out, const KZVector4a& v)
{
    return out << "(" << v[VX] << ", " << v[VY] << ", " << v[VZ] << ", " << v[VW] << ")";
}
