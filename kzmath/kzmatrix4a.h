// The 16-byte aligned SIMD twin of KZMatrix4: four KZVector4a rows in the
// same element order, used by the geometry and skinning code.
#pragma once

#include "kzvector4a.h"

#include <iosfwd>

class KZMatrix4;

class alignas(16) KZMatrix4a
{
public:
    // The identity.
    KZMatrix4a();
    explicit KZMatrix4a(const KZMatrix4& mat);

    // A shared identity, built on first use.
    static const KZMatrix4a& identity();

    // x row0 + y row1 + z row2 + row3: v as a point.
    KZVector4a affineTransform(const KZVector4a& v) const
    {
        const __m128 x = _mm_shuffle_ps(v.mQ, v.mQ, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 y = _mm_shuffle_ps(v.mQ, v.mQ, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 z = _mm_shuffle_ps(v.mQ, v.mQ, _MM_SHUFFLE(2, 2, 2, 2));
        const __m128 sum = _mm_add_ps(_mm_mul_ps(x, mMatrix[0].mQ), _mm_mul_ps(y, mMatrix[1].mQ));
        return _mm_add_ps(_mm_add_ps(sum, _mm_mul_ps(z, mMatrix[2].mQ)), mMatrix[3].mQ);
    }
    // x row0 + y row1 + z row2: v as a direction.
    KZVector4a rotate(const KZVector4a& v) const
    {
        const __m128 x = _mm_shuffle_ps(v.mQ, v.mQ, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 y = _mm_shuffle_ps(v.mQ, v.mQ, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 z = _mm_shuffle_ps(v.mQ, v.mQ, _MM_SHUFFLE(2, 2, 2, 2));
        const __m128 sum = _mm_add_ps(_mm_mul_ps(x, mMatrix[0].mQ), _mm_mul_ps(y, mMatrix[1].mQ));
        return _mm_add_ps(sum, _mm_mul_ps(z, mMatrix[2].mQ));
    }

    KZVector4a mMatrix[4];
};

// "[(m00, m01, m02, m03), (m10, ...), (...), (m30, m31, m32, m33)]"
std::ostream& operator<<(std::ostream& out, const KZMatrix4a& m);
