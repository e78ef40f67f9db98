#include "kzvector4a.h"

#include "kzvector3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <sstream>
#include <type_traits>

namespace
{
    void expectLanes(F32 x, F32 y, F32 z, F32 w, const KZVector4a& v, const char* why = "")
    {
        EXPECT_EQ(x, v[VX]) << why;
        EXPECT_EQ(y, v[VY]) << why;
        EXPECT_EQ(z, v[VZ]) << why;
        EXPECT_EQ(w, v[VW]) << why;
    }

    bool laneAllBits(const KZVector4a& mask, int lane)
    {
        return std::bit_cast<U32>(mask[lane]) == 0xffffffffu;
    }

    struct AlignedFree
    {
        void operator()(void* block) const { std::free(block); }
    };
}

static_assert(alignof(KZVector4a) == 16 && sizeof(KZVector4a) == 16);
static_assert(std::is_trivially_copyable_v<KZVector4a>);

TEST(KZVector4a, LoadsStoresAndConstants)
{
    alignas(16) F32 block[4] = {1.f, 2.f, 3.f, 4.f};
    KZVector4a v;
    v.load4a(block);
    expectLanes(1.f, 2.f, 3.f, 4.f, v);
    v.load3(block + 1);
    expectLanes(2.f, 3.f, 4.f, 0.f, v, "three floats, w cleared");
    alignas(16) F32 out[4] = {};
    (v * 2.f).store4a(out);
    EXPECT_EQ(8.f, out[2]);

    expectLanes(0.f, 0.f, 0.f, 0.f, KZ_V4A_ZERO);
    expectLanes(1e-5f, 1e-5f, 1e-5f, 1e-5f, KZ_V4A_EPSILON);
    expectLanes(1e-5f, 1e-5f, 1e-5f, 1e-5f, F_APPROXIMATELY_ZERO_4A);
    expectLanes(0.f, 0.f, 0.f, 0.f, KZVector4a(), "default");
    EXPECT_EQ(KZVector3(1.f, 2.f, 3.f), KZVector3(KZVector4a(1.f, 2.f, 3.f, 4.f)));

    std::ostringstream stream;
    stream << KZVector4a(1.f, 2.5f, -3.f, 0.f);
    EXPECT_EQ("(1, 2.5, -3, 0)", stream.str());
}

TEST(KZVector4a, LaneArithmetic)
{
    const KZVector4a a(1.f, 2.f, 3.f, 4.f);
    const KZVector4a b(5.f, 6.f, 7.f, 8.f);
    expectLanes(6.f, 8.f, 10.f, 12.f, a + b);
    expectLanes(-4.f, -4.f, -4.f, -4.f, a - b);
    expectLanes(5.f, 12.f, 21.f, 32.f, a * b);
    expectLanes(5.f, 3.f, 7.f / 3.f, 2.f, b / a);
    expectLanes(0.5f, 1.f, 1.5f, 2.f, a * 0.5f);
    expectLanes(1.f, 2.f, 3.f, 4.f, min4(a, b));
    expectLanes(5.f, 6.f, 7.f, 8.f, max4(KZVector4a(5.f, 1.f, 7.f, 0.f), KZVector4a(1.f, 6.f, 2.f, 8.f)));

    expectLanes(38.f, 38.f, 38.f, 38.f, a.dot3(b), "three components, broadcast");
    expectLanes(0.f, 0.f, 1.f, 0.f, KZVector4a(1.f, 0.f, 0.f, 9.f).cross3(KZVector4a(0.f, 1.f, 0.f, 9.f)));
    expectLanes(-4.f, 8.f, -4.f, 0.f, a.cross3(b));
    const F32 infinity = std::numeric_limits<F32>::infinity();
    EXPECT_EQ(0.f, KZVector4a(1.f, 0.f, 0.f, infinity).cross3(KZVector4a(0.f, 1.f, 0.f, infinity))[VW]);
    expectLanes(5.f, 5.f, 5.f, 5.f, KZVector4a(3.f, 0.f, 4.f, 100.f).length3());
}

// The approximate normalisation is the hardware estimate (at most 1.5 x 2^-12
// relative error); the refined one applies one Newton-Raphson step, which
// squares that error.
TEST(KZVector4a, NormalisationsWithinTheirPrecision)
{
    const KZVector4a inputs[] = {
        {1.f, 0.f, 0.f, 0.f},   {3.f, 4.f, 0.f, 1.f},       {1e-3f, -2e-3f, 5e-4f, 0.f},
        {1e4f, 3e3f, -7e3f, 0.f}, {0.3f, 0.3f, 0.3f, 2.f}, {-5.f, 1.f, 123.456f, 0.f},
    };
    constexpr F32 kEstimateError = 1.5f / 4096.f;
    constexpr F32 kRefinedError = 1e-6f;
    for (const KZVector4a& v : inputs)
    {
        const F32 length = std::sqrt(F32(F64(v[VX]) * v[VX] + F64(v[VY]) * v[VY] + F64(v[VZ]) * v[VZ]));
        const KZVector4a fast = v.normalized3Fast();
        const KZVector4a refined = v.normalized3();
        for (int lane = 0; lane < 4; ++lane)
        {
            const F32 exact = v[lane] / length;
            EXPECT_NEAR(exact, fast[lane], std::fabs(exact) * kEstimateError + 1e-7f) << v << " lane " << lane;
            EXPECT_NEAR(exact, refined[lane], std::fabs(exact) * kRefinedError + 1e-7f) << v << " lane " << lane;
        }
        EXPECT_NEAR(1.f, refined.getLength3(), 2e-6f) << v;
    }
}

TEST(KZVector4a, ComparisonMasks)
{
    const KZVector4a a(1.f, 5.f, 3.f, 0.f);
    const KZVector4a b(2.f, 4.f, 3.f, 1.f);

    const KZVector4a less = a.lessThan(b);
    EXPECT_EQ(0b1001, less.signMask());
    EXPECT_TRUE(laneAllBits(less, VX));
    EXPECT_EQ(0u, std::bit_cast<U32>(less[VY]));
    EXPECT_EQ(0b1101, a.lessOrEqual(b).signMask());
    EXPECT_EQ(0b0010, a.greaterThan(b).signMask());
    EXPECT_EQ(0b0110, a.greaterOrEqual(b).signMask());
    EXPECT_EQ(0b0100, a.equal(b).signMask());

    // The three-component tests look at x, y and z only.
    EXPECT_TRUE(less.anyOf3());
    EXPECT_FALSE(less.allOf3());
    EXPECT_TRUE(KZVector4a(1.f, 1.f, 1.f, 9.f).lessThan(KZVector4a(2.f, 2.f, 2.f, 0.f)).allOf3());
    EXPECT_FALSE(KZVector4a(3.f, 3.f, 3.f, 0.f).lessThan(KZVector4a(2.f, 2.f, 2.f, 9.f)).anyOf3());
}

TEST(KZVector4a, NearEquality)
{
    const struct
    {
        KZVector4a a;
        KZVector4a b;
        F32 tolerance;
        bool equal;
        const char* why;
    } cases[] = {
        {{1.f, 2.f, 3.f, 0.f}, {1.f, 2.f, 3.000005f, 0.f}, 1e-5f, true, "within the default tolerance"},
        {{1.f, 2.f, 3.f, 0.f}, {1.f, 2.00002f, 3.f, 0.f}, 1e-5f, false, "just outside"},
        {{1.f, 2.f, 3.f, 0.f}, {0.99998f, 2.f, 3.f, 0.f}, 1e-5f, false, "outside, below"},
        {{1.f, 2.f, 3.f, 0.f}, {1.f, 2.f, 3.f, 7.f}, 1e-5f, true, "w is not compared"},
        {{1.f, 2.f, 3.f, 0.f}, {1.0005f, 2.f, 2.9995f, 0.f}, 0.001f, true, "the coarser tolerance"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.equal, c.a.equals3(c.b, c.tolerance)) << c.why;
    EXPECT_TRUE(KZVector4a(1.f, 2.f, 3.f).equals3(KZVector4a(1.f, 2.f, 3.000005f)));
    EXPECT_FALSE(KZVector4a(1.f, 2.f, 3.f).equals3(KZVector4a(1.f, 2.f, 3.00002f)));
}

TEST(KZVector4a, MemcpyNonAliased16)
{
    constexpr size_t kCapacity = 8192;
    constexpr size_t kFloats = kCapacity / sizeof(F32);
    std::unique_ptr<F32, AlignedFree> source(static_cast<F32*>(std::aligned_alloc(64, kCapacity)));
    std::unique_ptr<F32, AlignedFree> target(static_cast<F32*>(std::aligned_alloc(64, kCapacity)));
    for (size_t i = 0; i < kFloats; ++i)
        source.get()[i] = F32(i) + 0.5f;

    // Offsets in floats from a 64-byte boundary, sizes in bytes: small
    // blocks, blocks just over one line, and blocks long enough to prefetch.
    const size_t offsets[] = {0, 4, 8, 12};
    const size_t sizes[] = {0, 16, 48, 64, 80, 128, 1040, 4096, 8000};
    for (const size_t offset : offsets)
    {
        for (const size_t bytes : sizes)
        {
            if (offset * sizeof(F32) + bytes > kCapacity)
                continue;
            std::fill(target.get(), target.get() + kFloats, -1.f);
            KZVector4a::memcpyNonAliased16(target.get() + offset, source.get() + 12 - offset, bytes);
            const size_t count = bytes / sizeof(F32);
            for (size_t i = 0; i < kFloats; ++i)
            {
                const bool copied = i >= offset && i < offset + count;
                const F32 expected = copied ? source.get()[12 - offset + i - offset] : -1.f;
                ASSERT_EQ(expected, target.get()[i]) << "offset " << offset << " bytes " << bytes << " at " << i;
            }
        }
    }
}
