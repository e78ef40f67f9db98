// A colour of four byte channels, 0 to 255: the form colours take in
// packets and textures.
#pragma once

#include "kzmath.h"

#include <iosfwd>
#include <string>

class KZColor4;
class KZSD;

class KZColor4U
{
public:
    static const KZColor4U white;
    static const KZColor4U black;

    constexpr KZColor4U() = default;
    constexpr KZColor4U(U8 r, U8 g, U8 b, U8 a = 255) : mV{r, g, b, a} {}
    // Each channel floor(channel x 255 + 0.5), clamped to 0..255.
    explicit KZColor4U(const KZColor4& color);

    void setVec(U8 r, U8 g, U8 b, U8 a)
    {
        mV[VRED] = r;
        mV[VGREEN] = g;
        mV[VBLUE] = b;
        mV[VALPHA] = a;
    }

    // An array of four integers (red, green, blue, alpha).
    KZSD getValue() const;
    // Elements 0 to 3 as numbers truncated and clamped to 0..255; missing ones
    // read as 0.
    void setValue(const KZSD& sd);

    // Reads "%u, %u, %u, %u", or "%u %u %u %u" when the first form read one
    // number; true only when four numbers of at most 255 were read, out
    // untouched otherwise.
    static bool parseColor4U(const std::string& text, KZColor4U* out);

    U8 operator[](int index) const { return mV[index]; }
    U8& operator[](int index) { return mV[index]; }

    U8 mV[4] = {0, 0, 0, 0};
};

bool operator==(const KZColor4U& a, const KZColor4U& b);
bool operator!=(const KZColor4U& a, const KZColor4U& b);

// "{ red, green, blue, alpha }" as numbers.
std::ostream& operator<<(std::ostream& out, const KZColor4U& color);
