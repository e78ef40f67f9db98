#include "kzmatrix4a.h"

#include "kzmatrix4.h"

#include <ostream>

KZMatrix4a::KZMatrix4a()
    : mMatrix{KZVector4a(1.f, 0.f, 0.f, 0.f), KZVector4a(0.f, 1.f, 0.f, 0.f), KZVector4a(0.f, 0.f, 1.f, 0.f),
              KZVector4a(0.f, 0.f, 0.f, 1.f)}
{
}

KZMatrix4a::KZMatrix4a(const KZMatrix4& mat)
{
    // Plain matrices are not aligned.
    for (int row = 0; row < 4; ++row)
        mMatrix[row] = _mm_loadu_ps(mat.mMatrix[row]);
}

const KZMatrix4a& KZMatrix4a::identity()
{
    static const KZMatrix4a sIdentity;
    return sIdentity;
}

std::ostream& operator<<(std::ostream& out, const KZMatrix4a& m)
{
    out << "[";
    for (int row = 0; row < 4; ++row)
        out << (row ? ", " : "") << m.mMatrix[row];
    return out << "]";
}
