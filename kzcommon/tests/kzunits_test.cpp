#include "kzunits.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace
{
    template <class A, class B>
    concept Addable = requires(A a, B b) { a + b; };
    template <class A, class B>
    concept Subtractable = requires(A a, B b) { a - b; };
    template <class A, class B>
    concept Comparable = requires(A a, B b) { a < b; };
    template <class A, class B>
    concept EqualityComparable = requires(A a, B b) { a == b; };

    // Every way of mixing two dimensions is refused, for both unit kinds.
    template <class A, class B>
    constexpr bool refusesMixing =
        !std::is_constructible_v<A, B> && !std::is_convertible_v<B, A> && !Addable<A, B> && !Subtractable<A, B> &&
        !Comparable<A, B> && !EqualityComparable<A, B>;

    static_assert(refusesMixing<F32Seconds, F32Bytes>);
    static_assert(refusesMixing<F32SecondsImplicit, F32BytesImplicit>);
    static_assert(refusesMixing<F32SecondsImplicit, F32Bytes>);
    static_assert(refusesMixing<U64Microseconds, U64Kilobytes>);
    static_assert(refusesMixing<F32Percent, F32Meters>);
    static_assert(refusesMixing<F32Megahertz, F32Kilotriangles>);

    // Within a dimension everything mixes.
    template <class A, class B>
    constexpr bool acceptsMixing = std::is_convertible_v<B, A> && Addable<A, B> && Subtractable<A, B> &&
                                   Comparable<A, B> && EqualityComparable<A, B>;

    static_assert(acceptsMixing<F32Seconds, U64Microseconds>);
    static_assert(acceptsMixing<F32SecondsImplicit, F64Milliseconds>);
    static_assert(acceptsMixing<U32Bytes, F32GigabytesImplicit>);
    static_assert(acceptsMixing<F32Percent, F64Ratio>);

    // KZUnit stays explicit about plain numbers; KZUnitImplicit does not.
    static_assert(std::is_constructible_v<F32Seconds, F32> && !std::is_convertible_v<F32, F32Seconds>);
    static_assert(!std::is_convertible_v<F32Seconds, F32>);
    static_assert(std::is_convertible_v<F32, F32SecondsImplicit> && std::is_convertible_v<F32SecondsImplicit, F32>);
    static_assert(!Addable<F32Seconds, F32>);

    // Conversions are usable at compile time.
    static_assert(U64Microseconds(F64Seconds(2.5)).value() == 2500000);

    F32 takesPlainSeconds(F32 seconds)
    {
        return seconds;
    }
}

TEST(KZUnit, TimeUnitsConvertByThousands)
{
    EXPECT_DOUBLE_EQ(F64Milliseconds(F64Seconds(1.5)).value(), 1500.0);
    EXPECT_DOUBLE_EQ(F64Microseconds(F64Seconds(1.5)).value(), 1500000.0);
    EXPECT_DOUBLE_EQ(F64Seconds(F64Microseconds(250.0)).value(), 0.00025);
    EXPECT_DOUBLE_EQ(F64Seconds(U64Milliseconds(1500)).value(), 1.5);
    EXPECT_EQ(U64Microseconds(F32Seconds(1.5f)).value(), 1500000u);
    EXPECT_EQ(U32Milliseconds(U64Microseconds(2999)).value(), 2u); // integers truncate
    EXPECT_EQ(U64Microseconds(U32Seconds(5000)).value(), 5000000000u); // 64-bit intermediate
}

TEST(KZUnit, ByteUnitsConvertBy1024)
{
    EXPECT_EQ(U32Bytes(U32Kilobytes(2)).value(), 2048u);
    EXPECT_EQ(U32Kilobytes(U32Bytes(1500)).value(), 1u);
    EXPECT_EQ(U64Bytes(U32Gigabytes(3)).value(), 3ull << 30);
    EXPECT_EQ(U32Megabytes(U64Gigabytes(2)).value(), 2048u);
    EXPECT_EQ(S32Kilobytes(S32Bytes(-2048)).value(), -2);
    EXPECT_FLOAT_EQ(F32Megabytes(U32Kilobytes(512)).value(), 0.5f);
    EXPECT_DOUBLE_EQ(F64Gigabytes(U64Bytes(1ull << 29)).value(), 0.5);
}

TEST(KZUnit, RatioIsAHundredPercent)
{
    EXPECT_FLOAT_EQ(F32Percent(F32Ratio(0.25f)).value(), 25.f);
    EXPECT_FLOAT_EQ(F32Ratio(F32Percent(50.f)).value(), 0.5f);
    EXPECT_EQ(U32Percent(F32Ratio(1.f)).value(), 100u);
}

TEST(KZUnit, ArithmeticWorksInTheLeftOperandsUnit)
{
    const auto sum = F32Seconds(1.f) + F32Milliseconds(500.f);
    static_assert(std::is_same_v<decltype(sum), const F32Seconds>);
    EXPECT_FLOAT_EQ(sum.value(), 1.5f);

    const auto reversed = F32Milliseconds(500.f) + F32Seconds(1.f);
    static_assert(std::is_same_v<decltype(reversed), const F32Milliseconds>);
    EXPECT_FLOAT_EQ(reversed.value(), 1500.f);

    EXPECT_EQ((U32Kilobytes(3) - U32Bytes(1024)).value(), 2u);
    EXPECT_FLOAT_EQ((F32Seconds(2.f) * 3).value(), 6.f);
    EXPECT_FLOAT_EQ((0.5 * F32Seconds(2.f)).value(), 1.f);
    EXPECT_FLOAT_EQ((F32Seconds(3.f) / 2).value(), 1.5f);

    F64Seconds total(1.0);
    total += U64Milliseconds(250);
    total -= F32Microseconds(50000.f);
    total *= 2;
    total /= 4;
    EXPECT_DOUBLE_EQ(total.value(), 0.6);
}

TEST(KZUnit, ComparisonWorksInTheLeftOperandsUnit)
{
    EXPECT_TRUE(F32Seconds(1.f) == F32Milliseconds(1000.f));
    EXPECT_TRUE(F32Seconds(1.f) < F32Milliseconds(1500.f));
    EXPECT_TRUE(F64Megabytes(1.0) >= U32Kilobytes(1024));
    EXPECT_TRUE(U32Bytes(1000) != U32Kilobytes(1));
    // 1500 bytes is 1 KB once truncated to whole kilobytes.
    EXPECT_TRUE(U32Kilobytes(1) == U32Bytes(1500));
}

TEST(KZUnit, ImplicitMixesWithPlainNumbers)
{
    F32SecondsImplicit seconds = 2.f;
    const F32 plain = seconds;
    EXPECT_FLOAT_EQ(plain, 2.f);
    EXPECT_FLOAT_EQ(takesPlainSeconds(seconds), 2.f);
    EXPECT_FLOAT_EQ(seconds + 1.f, 3.f);

    // Between units it still converts, not just copies the number.
    F64SecondsImplicit fromMillis = F32Milliseconds(500.f);
    EXPECT_DOUBLE_EQ(fromMillis, 0.5);
    const F32Milliseconds millis = seconds;
    EXPECT_FLOAT_EQ(millis.value(), 2000.f);
    const auto sum = seconds + F32Milliseconds(250.f);
    static_assert(std::is_same_v<decltype(sum), const F32SecondsImplicit>);
    EXPECT_FLOAT_EQ(sum, 2.25f);
    EXPECT_TRUE(seconds > F32Milliseconds(1999.f));

    U64MicrosecondsImplicit micros = 10;
    micros = 20;
    EXPECT_EQ(micros.value(), 20u);
}

TEST(KZUnit, UnitLabels)
{
    EXPECT_EQ(std::string(F32Seconds::getUnitLabel()), "s");
    EXPECT_EQ(std::string(F32Milliseconds::getUnitLabel()), "ms");
    EXPECT_EQ(std::string(F32Kilobytes::getUnitLabel()), "KB");
    EXPECT_EQ(std::string(F32Megabytes::getUnitLabel()), "MB");
    EXPECT_EQ(std::string(F32Percent::getUnitLabel()), "%");
    EXPECT_EQ(std::string(F32Meters::getUnitLabel()), "m");
    EXPECT_EQ(std::string(F32Kilotriangles::getUnitLabel()), "ktris");
}
