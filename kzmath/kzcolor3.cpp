#include "kzcolor3.h"

#include "kzsd.h"
#include "kzvector4.h"
#include "v4color.h"

#include <algorithm>
#include <ostream>

constinit const KZColor3 KZColor3::white(1.f, 1.f, 1.f);

KZColor3::KZColor3(const KZColor4& color) : mV{color.mV[VRED], color.mV[VGREEN], color.mV[VBLUE]}
{
}

KZColor3::KZColor3(const KZVector4& v) : mV{v.mV[VX], v.mV[VY], v.mV[VZ]}
{
}

KZColor3& KZColor3::operator=(const KZColor4& color)
{
    setVec(color.mV[VRED], color.mV[VGREEN], color.mV[VBLUE]);
    return *this;
}

KZSD KZColor3::getValue() const
{
    KZSD sd;
    for (int i = 0; i < 3; ++i)
        sd[i] = F64(mV[i]);
    return sd;
}

void KZColor3::setValue(const KZSD& sd)
{
    for (int i = 0; i < 3; ++i)
        mV[i] = F32(sd[i].asReal());
}

void KZColor3::calcHSL(F32* hue, F32* saturation, F32* luminance) const
{
    const F32 red = mV[VRED];
    const F32 green = mV[VGREEN];
    const F32 blue = mV[VBLUE];
    const F32 max = std::max({red, green, blue});
    const F32 min = std::min({red, green, blue});
    const F32 delta = max - min;
    const F32 lightness = (max + min) / 2.f;

    F32 h = 0.f;
    F32 s = 0.f;
    if (delta != 0.f)
    {
        s = lightness < 0.5f ? delta / (max + min) : delta / (2.f - max - min);
        const F32 deltaRed = ((max - red) / 6.f + delta / 2.f) / delta;
        const F32 deltaGreen = ((max - green) / 6.f + delta / 2.f) / delta;
        const F32 deltaBlue = ((max - blue) / 6.f + delta / 2.f) / delta;
        if (red >= max)
            h = deltaBlue - deltaGreen;
        else if (green >= max)
            h = 0.33333334f + deltaRed - deltaBlue;
        else if (blue >= max)
            h = 0.6666667f + deltaGreen - deltaRed;
        if (h < 0.f)
            h += 1.f;
        if (h > 1.f)
            h -= 1.f;
    }

    if (hue)
        *hue = h;
    if (saturation)
        *saturation = s;
    if (luminance)
        *luminance = lightness;
}

bool operator==(const KZColor3& a, const KZColor3& b)
{
    return a.mV[VRED] == b.mV[VRED] && a.mV[VGREEN] == b.mV[VGREEN] && a.mV[VBLUE] == b.mV[VBLUE];
}

bool operator!=(const KZColor3& a, const KZColor3& b)
{
    return !(a == b);
}

std::ostream& operator<<(std::ostream& out, const KZColor3& color)
{
    return out << "{ " << color.mV[VRED] << ", " << color.mV[VGREEN] << ", " << color.mV[VBLUE] << " }";
}
