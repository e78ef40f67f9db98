// Numbers tagged with a unit.
//
//   F32Seconds delay(1.5f);
//   F32Milliseconds ms = delay;            // 1500 ms: same dimension, converted
//   U32Bytes size = U32Kilobytes(2);       // 2048 bytes
//   F32Seconds total = delay + ms;         // result in the left operand's unit
//   F32SecondsImplicit t = 2.f; F32 raw = t; // the Implicit form mixes with plain numbers
//
// Each unit is a tag type carrying its dimension, its size in the smallest
// unit of that dimension, and its display label. Converting between units of
// one dimension multiplies by the ratio of their sizes; converting across
// dimensions does not compile.
#pragma once

#include "kzstdtypes.h"

#include <compare>
#include <concepts>
#include <type_traits>

namespace KZUnits
{
    enum class Dimension
    {
        Time,
        Data,
        Fraction,
        Frequency,
        Length,
        Triangles
    };

    // scale: how many of the dimension's smallest unit make one of this unit.
    template <Dimension D, U64 Scale>
    struct UnitTag
    {
        static constexpr Dimension dimension = D;
        static constexpr U64 scale = Scale;
    };

    struct Microseconds : UnitTag<Dimension::Time, 1> { static constexpr const char* label = "us"; };
    struct Milliseconds : UnitTag<Dimension::Time, 1'000> { static constexpr const char* label = "ms"; };
    struct Seconds : UnitTag<Dimension::Time, 1'000'000> { static constexpr const char* label = "s"; };

    struct Bytes : UnitTag<Dimension::Data, 1> { static constexpr const char* label = "B"; };
    struct Kilobytes : UnitTag<Dimension::Data, 1024> { static constexpr const char* label = "KB"; };
    struct Megabytes : UnitTag<Dimension::Data, 1024 * 1024> { static constexpr const char* label = "MB"; };
    struct Gigabytes : UnitTag<Dimension::Data, 1024 * 1024 * 1024> { static constexpr const char* label = "GB"; };

    struct Percent : UnitTag<Dimension::Fraction, 1> { static constexpr const char* label = "%"; };
    struct Ratio : UnitTag<Dimension::Fraction, 100> { static constexpr const char* label = ""; };

    struct Megahertz : UnitTag<Dimension::Frequency, 1> { static constexpr const char* label = "MHz"; };
    struct Meters : UnitTag<Dimension::Length, 1> { static constexpr const char* label = "m"; };
    struct Kilotriangles : UnitTag<Dimension::Triangles, 1> { static constexpr const char* label = "ktris"; };

    template <class A, class B>
    concept SameDimension = A::dimension == B::dimension;
}

namespace KZUnitDetail
{
    // A value in FromUnit expressed in ToUnit. Integers stay integers (64-bit
    // intermediate, truncating towards zero when going to a larger unit);
    // anything involving a floating-point storage is computed in double.
    template <class ToStorage, class ToUnit, class FromStorage, class FromUnit>
    constexpr ToStorage convert(FromStorage value)
    {
        constexpr U64 from = FromUnit::scale;
        constexpr U64 to = ToUnit::scale;
        if constexpr (from == to)
        {
            return static_cast<ToStorage>(value);
        }
        else if constexpr (std::is_floating_point_v<FromStorage> || std::is_floating_point_v<ToStorage>)
        {
            return static_cast<ToStorage>(static_cast<F64>(value) * (static_cast<F64>(from) / static_cast<F64>(to)));
        }
        else
        {
            using Wide = std::conditional_t<std::is_signed_v<FromStorage>, S64, U64>;
            const Wide wide = static_cast<Wide>(value);
            if constexpr (from > to)
                return static_cast<ToStorage>(wide * static_cast<Wide>(from / to));
            else
                return static_cast<ToStorage>(wide / static_cast<Wide>(to / from));
        }
    }
}

template <class Storage, class Unit>
class KZUnit
{
public:
    using storage_t = Storage;
    using unit_t = Unit;

    constexpr KZUnit() = default;
    constexpr explicit KZUnit(Storage value) : mValue(value) {}

    template <class OtherStorage, class OtherUnit>
        requires KZUnits::SameDimension<Unit, OtherUnit>
    constexpr KZUnit(const KZUnit<OtherStorage, OtherUnit>& other)
        : mValue(KZUnitDetail::convert<Storage, Unit, OtherStorage, OtherUnit>(other.value()))
    {
    }

    // Also blocks the detour through a KZUnitImplicit's plain value.
    template <class OtherStorage, class OtherUnit>
        requires(!KZUnits::SameDimension<Unit, OtherUnit>)
    KZUnit(const KZUnit<OtherStorage, OtherUnit>&) = delete;

    constexpr Storage value() const { return mValue; }

    static constexpr const char* getUnitLabel() { return Unit::label; }

private:
    Storage mValue{};
};

// Converts implicitly to and from its plain storage type as well.
template <class Storage, class Unit>
class KZUnitImplicit : public KZUnit<Storage, Unit>
{
public:
    constexpr KZUnitImplicit() = default;
    constexpr KZUnitImplicit(Storage value) : KZUnit<Storage, Unit>(value) {}

    template <class OtherStorage, class OtherUnit>
        requires KZUnits::SameDimension<Unit, OtherUnit>
    constexpr KZUnitImplicit(const KZUnit<OtherStorage, OtherUnit>& other) : KZUnit<Storage, Unit>(other)
    {
    }

    template <class OtherStorage, class OtherUnit>
        requires(!KZUnits::SameDimension<Unit, OtherUnit>)
    KZUnitImplicit(const KZUnit<OtherStorage, OtherUnit>&) = delete;

    constexpr operator Storage() const { return this->value(); }
};

// Any KZUnit or KZUnitImplicit.
template <class T>
concept KZUnitValue = requires {
    typename T::storage_t;
    typename T::unit_t;
} && std::derived_from<T, KZUnit<typename T::storage_t, typename T::unit_t>>;

template <class L, class R>
concept KZUnitsAlike = KZUnitValue<L> && KZUnitValue<R> &&
                       KZUnits::SameDimension<typename L::unit_t, typename R::unit_t>;

template <class L, class R>
concept KZUnitsUnlike = KZUnitValue<L> && KZUnitValue<R> &&
                        !KZUnits::SameDimension<typename L::unit_t, typename R::unit_t>;

template <class N>
concept KZPlainNumber = std::is_arithmetic_v<N>;

// Binary operators work in the left operand's unit and storage.
template <class L, class R>
    requires KZUnitsAlike<L, R>
constexpr L operator+(const L& left, const R& right)
{
    return L(static_cast<typename L::storage_t>(left.value() + L(right).value()));
}

template <class L, class R>
    requires KZUnitsAlike<L, R>
constexpr L operator-(const L& left, const R& right)
{
    return L(static_cast<typename L::storage_t>(left.value() - L(right).value()));
}

template <class L, class R>
    requires KZUnitsAlike<L, R>
constexpr L& operator+=(L& left, const R& right)
{
    return left = left + right;
}

template <class L, class R>
    requires KZUnitsAlike<L, R>
constexpr L& operator-=(L& left, const R& right)
{
    return left = left - right;
}

template <class L, class R>
    requires KZUnitsAlike<L, R>
constexpr bool operator==(const L& left, const R& right)
{
    return left.value() == L(right).value();
}

template <class L, class R>
    requires KZUnitsAlike<L, R>
constexpr auto operator<=>(const L& left, const R& right)
{
    return left.value() <=> L(right).value();
}

template <class L, class N>
    requires KZUnitValue<L> && KZPlainNumber<N>
constexpr L operator*(const L& left, N factor)
{
    return L(static_cast<typename L::storage_t>(left.value() * factor));
}

template <class N, class R>
    requires KZPlainNumber<N> && KZUnitValue<R>
constexpr R operator*(N factor, const R& right)
{
    return right * factor;
}

template <class L, class N>
    requires KZUnitValue<L> && KZPlainNumber<N>
constexpr L operator/(const L& left, N divisor)
{
    return L(static_cast<typename L::storage_t>(left.value() / divisor));
}

template <class L, class N>
    requires KZUnitValue<L> && KZPlainNumber<N>
constexpr L& operator*=(L& left, N factor)
{
    return left = left * factor;
}

template <class L, class N>
    requires KZUnitValue<L> && KZPlainNumber<N>
constexpr L& operator/=(L& left, N divisor)
{
    return left = left / divisor;
}

// Mixing dimensions is an error even where both sides could decay to plain
// numbers (KZUnitImplicit), which would otherwise silently add seconds to bytes.
template <class L, class R>
    requires KZUnitsUnlike<L, R>
void operator+(const L&, const R&) = delete;
template <class L, class R>
    requires KZUnitsUnlike<L, R>
void operator-(const L&, const R&) = delete;
template <class L, class R>
    requires KZUnitsUnlike<L, R>
bool operator==(const L&, const R&) = delete;
template <class L, class R>
    requires KZUnitsUnlike<L, R>
void operator<=>(const L&, const R&) = delete;

// Short names: <storage><unit> and <storage><unit>Implicit, e.g. F32Seconds,
// U64MicrosecondsImplicit.
#define KZ_UNIT_ALIASES_FOR(storage, unit)                    \
    using storage##unit = KZUnit<storage, KZUnits::unit>; \
    using storage##unit##Implicit = KZUnitImplicit<storage, KZUnits::unit>;
#define KZ_UNIT_ALIASES(unit)           \
    KZ_UNIT_ALIASES_FOR(F32, unit)      \
    KZ_UNIT_ALIASES_FOR(F64, unit)      \
    KZ_UNIT_ALIASES_FOR(S32, unit)      \
    KZ_UNIT_ALIASES_FOR(S64, unit)      \
    KZ_UNIT_ALIASES_FOR(U32, unit)      \
    KZ_UNIT_ALIASES_FOR(U64, unit)

KZ_UNIT_ALIASES(Seconds)
KZ_UNIT_ALIASES(Milliseconds)
KZ_UNIT_ALIASES(Microseconds)
KZ_UNIT_ALIASES(Bytes)
KZ_UNIT_ALIASES(Kilobytes)
KZ_UNIT_ALIASES(Megabytes)
KZ_UNIT_ALIASES(Gigabytes)
KZ_UNIT_ALIASES(Percent)
KZ_UNIT_ALIASES(Ratio)
KZ_UNIT_ALIASES(Megahertz)
KZ_UNIT_ALIASES(Meters)
KZ_UNIT_ALIASES(Kilotriangles)

#undef KZ_UNIT_ALIASES
#undef KZ_UNIT_ALIASES_FOR
