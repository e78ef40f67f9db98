// A colour of three float channels, nominally 0 to 1.
#pragma once

#include "kzmath.h"

#include <iosfwd>

class KZColor4;
class KZSD;
class KZVector4;

class KZColor3
{
public:
    static const KZColor3 white;

    constexpr KZColor3() = default;
    constexpr KZColor3(F32 r, F32 g, F32 b) : mV{r, g, b} {}
    explicit KZColor3(const F32* values) : mV{values[VRED], values[VGREEN], values[VBLUE]} {}
    explicit KZColor3(const KZColor4& color); // alpha dropped
    explicit KZColor3(const KZVector4& v);    // x, y, z
    // Elements 0 to 2 as reals; missing ones read as 0.
    explicit KZColor3(const KZSD& sd) { setValue(sd); }

    KZColor3& operator=(const KZColor4& color);

    void setVec(F32 r, F32 g, F32 b)
    {
        mV[VRED] = r;
        mV[VGREEN] = g;
        mV[VBLUE] = b;
    }

    KZSD getValue() const;
    void setValue(const KZSD& sd);

    // Hue, saturation and lightness, each 0 to 1; a null output is skipped.
    void calcHSL(F32* hue, F32* saturation, F32* luminance) const;

    F32 operator[](int index) const { return mV[index]; }
    F32& operator[](int index) { return mV[index]; }

    F32 mV[3] = {0.f, 0.f, 0.f};
};

bool operator==(const KZColor3& a, const KZColor3& b);
bool operator!=(const KZColor3& a, const KZColor3& b);

// "{ red, green, blue }"
std::ostream& operator<<(std::ostream& out, const KZColor3& color);
