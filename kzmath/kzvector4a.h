// Four floats in one 16-byte SIMD register: the working type of the volume
// generator, the octrees and the bounds, which process a point at a time.
//
// Every operation works on the whole register; results that are scalars (dot
// products, lengths) are broadcast to all four lanes. Values and arrays of
// them are 16-byte aligned; the four-float loads and stores require it.
#pragma once

#include "kzmath.h"

#include <iosfwd>

#include <emmintrin.h>
#include <xmmintrin.h>

class alignas(16) KZVector4a
{
public:
    constexpr KZVector4a() = default;
    constexpr KZVector4a(F32 x, F32 y, F32 z, F32 w = 0.f) : mQ{x, y, z, w} {}
    // The value in all four lanes.
    constexpr explicit KZVector4a(F32 all) : mQ{all, all, all, all} {}
    KZVector4a(__m128 quad) : mQ(quad) {}

    // Four floats from a 16-byte aligned address.
    void load4a(const F32* src) { mQ = _mm_load_ps(src); }
    // Three floats from any address; w = 0.
    void load3(const F32* src) { mQ = _mm_setr_ps(src[0], src[1], src[2], 0.f); }
    // Four floats to a 16-byte aligned address.
    void store4a(F32* dst) const { _mm_store_ps(dst, mQ); }

    void set(F32 x, F32 y, F32 z, F32 w = 0.f) { mQ = _mm_setr_ps(x, y, z, w); }
    void splat(F32 all) { mQ = _mm_set1_ps(all); }
    void clear() { mQ = _mm_setzero_ps(); }

    F32 operator[](int lane) const
    {
        alignas(16) F32 lanes[4];
        _mm_store_ps(lanes, mQ);
        return lanes[lane];
    }
    F32 getF32(int lane) const { return (*this)[lane]; }

    // x x' + y y' + z z', broadcast.
    KZVector4a dot3(const KZVector4a& b) const
    {
        const __m128 products = _mm_mul_ps(mQ, b.mQ);
        const __m128 x = _mm_shuffle_ps(products, products, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 y = _mm_shuffle_ps(products, products, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 z = _mm_shuffle_ps(products, products, _MM_SHUFFLE(2, 2, 2, 2));
        return _mm_add_ps(_mm_add_ps(x, y), z);
    }
    // (y z' - z y', z x' - x z', x y' - y x', 0).
    KZVector4a cross3(const KZVector4a& b) const
    {
        const __m128 aYZX = _mm_shuffle_ps(mQ, mQ, _MM_SHUFFLE(3, 0, 2, 1));
        const __m128 bZXY = _mm_shuffle_ps(b.mQ, b.mQ, _MM_SHUFFLE(3, 1, 0, 2));
        const __m128 aZXY = _mm_shuffle_ps(mQ, mQ, _MM_SHUFFLE(3, 1, 0, 2));
        const __m128 bYZX = _mm_shuffle_ps(b.mQ, b.mQ, _MM_SHUFFLE(3, 0, 2, 1));
        const __m128 difference = _mm_sub_ps(_mm_mul_ps(aYZX, bZXY), _mm_mul_ps(aZXY, bYZX));
        // The w lane is w w' - w w', which is not 0 for infinite or NaN w.
        return _mm_and_ps(difference, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)));
    }
    // Square root of dot3 with itself, broadcast.
    KZVector4a length3() const { return _mm_sqrt_ps(dot3(*this).mQ); }
    F32 getLength3() const { return length3()[0]; }

    // v times the hardware estimate of 1/sqrt(v.v) (about 12 bits), all four
    // lanes scaled.
    KZVector4a normalized3Fast() const { return _mm_mul_ps(mQ, _mm_rsqrt_ps(dot3(*this).mQ)); }
    // As normalized3Fast with one Newton-Raphson step on the estimate:
    // r' = r (3 - d r^2) / 2.
    KZVector4a normalized3() const
    {
        const __m128 d = dot3(*this).mQ;
        const __m128 r = _mm_rsqrt_ps(d);
        const __m128 refine = _mm_sub_ps(_mm_set1_ps(3.f), _mm_mul_ps(_mm_mul_ps(d, r), r));
        return _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(mQ, r), refine), _mm_set1_ps(0.5f));
    }

    // Lane masks, all bits set where the comparison holds.
    KZVector4a lessThan(const KZVector4a& b) const { return _mm_cmplt_ps(mQ, b.mQ); }
    KZVector4a lessOrEqual(const KZVector4a& b) const { return _mm_cmple_ps(mQ, b.mQ); }
    KZVector4a greaterThan(const KZVector4a& b) const { return _mm_cmpgt_ps(mQ, b.mQ); }
    KZVector4a greaterOrEqual(const KZVector4a& b) const { return _mm_cmpge_ps(mQ, b.mQ); }
    KZVector4a equal(const KZVector4a& b) const { return _mm_cmpeq_ps(mQ, b.mQ); }
    // The sign bits of the four lanes, x in bit 0; of a mask, the lanes that hold.
    int signMask() const { return _mm_movemask_ps(mQ); }
    // Whether a mask holds on all, or on any, of x, y and z.
    bool allOf3() const { return (signMask() & 7) == 7; }
    bool anyOf3() const { return (signMask() & 7) != 0; }

    // |a - b| < tolerance on x, y and z.
    bool equals3(const KZVector4a& b, F32 tolerance = 1e-5f) const
    {
        const __m128 magnitudeBits = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 difference = _mm_and_ps(_mm_sub_ps(mQ, b.mQ), magnitudeBits);
        return KZVector4a(_mm_cmplt_ps(difference, _mm_set1_ps(tolerance))).allOf3();
    }

    // Copies bytes (a multiple of 16) between two 16-byte aligned buffers that
    // do not overlap, a whole register at a time; large blocks go 64 bytes per
    // step and stream past the caches.
    static void memcpyNonAliased16(F32* dst, const F32* src, size_t bytes);

    __m128 mQ = {0.f, 0.f, 0.f, 0.f};
};

inline KZVector4a operator+(const KZVector4a& a, const KZVector4a& b)
{
    return _mm_add_ps(a.mQ, b.mQ);
}

inline KZVector4a operator-(const KZVector4a& a, const KZVector4a& b)
{
    return _mm_sub_ps(a.mQ, b.mQ);
}

inline KZVector4a operator*(const KZVector4a& a, const KZVector4a& b)
{
    return _mm_mul_ps(a.mQ, b.mQ);
}

inline KZVector4a operator/(const KZVector4a& a, const KZVector4a& b)
{
    return _mm_div_ps(a.mQ, b.mQ);
}

inline KZVector4a operator*(const KZVector4a& a, F32 k)
{
    return _mm_mul_ps(a.mQ, _mm_set1_ps(k));
}

inline KZVector4a& operator+=(KZVector4a& a, const KZVector4a& b)
{
    return a = a + b;
}

inline KZVector4a& operator-=(KZVector4a& a, const KZVector4a& b)
{
    return a = a - b;
}

inline KZVector4a& operator*=(KZVector4a& a, const KZVector4a& b)
{
    return a = a * b;
}

inline KZVector4a& operator*=(KZVector4a& a, F32 k)
{
    return a = a * k;
}

// Per-lane minimum and maximum.
inline KZVector4a min4(const KZVector4a& a, const KZVector4a& b)
{
    return _mm_min_ps(a.mQ, b.mQ);
}

inline KZVector4a max4(const KZVector4a& a, const KZVector4a& b)
{
    return _mm_max_ps(a.mQ, b.mQ);
}

// "(x, y, z, w)"
std::ostream& operator<<(std::ostream& out, const KZVector4a& v);

// The near-zero tolerance of the geometry code, in all four lanes.
inline constexpr KZVector4a F_APPROXIMATELY_ZERO_4A(1e-5f);

// All lanes 0, and a copy of F_APPROXIMATELY_ZERO_4A.
extern const KZVector4a KZ_V4A_ZERO;
extern const KZVector4a KZ_V4A_EPSILON;
