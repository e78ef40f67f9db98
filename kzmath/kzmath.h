// Component indices and constants shared by the vector, colour, matrix and
// quaternion types.
//
// Conventions of all geometry: vectors are rows and multiply matrices from
// the left (v' = v x M, row 3 of a 4x4 matrix is the translation); axes are
// right-handed with x forward, y left and z up; angles are radians.
#pragma once

#include "kzstdtypes.h"

#include <bit>

// Indices of the components of vectors and quaternions (mV[VX] ...).
enum
{
    VX = 0,
    VY = 1,
    VZ = 2,
    VW = 3
};

// Indices of the channels of colours (mV[VRED] ...).
enum
{
    VRED = 0,
    VGREEN = 1,
    VBLUE = 2,
    VALPHA = 3
};

inline constexpr F32 F_PI = 3.14159265f;        // 3.14159274 in single precision
inline constexpr F32 F_PI_BY_TWO = 1.57079633f; // 1.5707964 in single precision
inline constexpr F32 F_TWO_PI = 6.28318531f;    // 6.2831855 in single precision
inline constexpr F32 DEG_TO_RAD = 0.017453292f;

// Below this length a vector or quaternion counts as zero when normalised.
inline constexpr F32 F_NORMALIZE_EPSILON = 1e-7f;

// Finite: the magnitude bits lie below those of infinity (so neither an
// infinity nor a NaN). Works on the bits, so fast-math cannot fold it away.
inline bool kz_is_finite(F32 value)
{
    return (std::bit_cast<U32>(value) & 0x7fffffffu) < 0x7f800000u;
}

inline bool kz_is_finite(F64 value)
{
    return (std::bit_cast<U64>(value) & 0x7fffffffffffffffull) < 0x7ff0000000000000ull;
}

// floor(value) as a count within [0, limit]; NaN and negative values give 0.
// For counts computed in floats from values that may come from outside, which
// must not reach an integer conversion out of range.
inline S32 kz_floor_count(F32 value, S32 limit)
{
    if (!(value >= 1.f))
        return 0;
    return value >= static_cast<F32>(limit) ? limit : static_cast<S32>(value);
}
