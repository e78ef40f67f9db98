// KZColor4: a colour of four float channels (red, green, blue, alpha),
// nominally 0 to 1, with the colour syntax of XML attributes and the named
// colours.
#pragma once

#include "kzmath.h"

#include <iosfwd>
#include <string>

class KZColor3;
class KZColor4U;
class KZSD;

class KZColor4
{
public:
    static const KZColor4 transparent;

    // The named colours, also accepted by parseColor (alpha 1 but for smoke).
    static const KZColor4 red, red1, red2, red3, red4, red5;
    static const KZColor4 green, green1, green2, green3, green4, green5, green6;
    static const KZColor4 blue, blue1, blue2, blue3, blue4, blue5, blue6;
    static const KZColor4 black, white;
    static const KZColor4 yellow, yellow1, yellow2, yellow3, yellow4, yellow5, yellow6;
    static const KZColor4 magenta, magenta1, magenta2, magenta3, magenta4;
    static const KZColor4 purple, purple1, purple2, purple3, purple4, purple5, purple6;
    static const KZColor4 pink, pink1, pink2;
    static const KZColor4 cyan, cyan1, cyan2, cyan3, cyan4, cyan5, cyan6;
    static const KZColor4 smoke, grey, grey1, grey2, grey3, grey4;
    static const KZColor4 orange, orange1, orange2, orange3, orange4, orange5, orange6;

    constexpr KZColor4() = default;
    constexpr KZColor4(F32 r, F32 g, F32 b, F32 a = 1.f) : mV{r, g, b, a} {}
    explicit KZColor4(const F32* values) : mV{values[VRED], values[VGREEN], values[VBLUE], values[VALPHA]} {}
    KZColor4(const KZColor3& color, F32 alpha);
    // Each byte x 1/255.
    explicit KZColor4(const KZColor4U& color);

    // Red, green and blue copied; alpha 1.
    KZColor4& operator=(const KZColor3& color);

    void setVec(F32 r, F32 g, F32 b, F32 a)
    {
        mV[VRED] = r;
        mV[VGREEN] = g;
        mV[VBLUE] = b;
        mV[VALPHA] = a;
    }
    void setVec(const KZColor4U& color);
    // Red, green and blue copied; alpha unchanged.
    void setVec(const KZColor3& color);

    // An array of four reals / elements 0 to 3 as reals, missing ones as 0
    // (so a three-element array gives alpha 0).
    KZSD getValue() const;
    void setValue(const KZSD& sd);

    // From hue, saturation and lightness, each 0 to 1; alpha untouched.
    void setHSL(F32 hue, F32 saturation, F32 luminance);
    // Of red, green and blue; a null output is skipped.
    void calcHSL(F32* hue, F32* saturation, F32* luminance) const;

    // The colour syntax of XML attributes: a colour name, or two to four
    // numbers separated by commas or spaces, as 0..1 values, or as 0..255
    // values when any exceeds 1. False only for a null output and for text
    // without any token; an unknown name is logged and leaves out as it was.
    static bool parseColor(const std::string& text, KZColor4* out);
    // Reads "%f, %f, %f, %f", or "%f %f %f %f" when the first form read one
    // number; true and stored only when four numbers were read.
    static bool parseColor4(const std::string& text, KZColor4* out);

    F32 operator[](int index) const { return mV[index]; }
    F32& operator[](int index) { return mV[index]; }

    F32 mV[4] = {0.f, 0.f, 0.f, 0.f};
};

bool operator==(const KZColor4& a, const KZColor4& b);
bool operator!=(const KZColor4& a, const KZColor4& b);
// Red, green and blue only.
bool operator!=(const KZColor4& a, const KZColor3& b);

// "{ red, green, blue, alpha }"
std::ostream& operator<<(std::ostream& out, const KZColor4& color);

// Red, green, blue and alpha as reals.
KZSD kz_sd_from_color4(const KZColor4& color);
