#include "kzcolor4u.h"

#include "kzsd.h"
#include "v4color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

constinit const KZColor4U KZColor4U::white(255, 255, 255, 255);
constinit const KZColor4U KZColor4U::black(0, 0, 0, 255);

namespace
{
    U8 channelToByte(F32 channel)
    {
        const F32 scaled = std::floor(channel * 255.f + 0.5f);
        // The comparison form sends NaN to 0.
        return scaled > 0.f ? U8(std::min(scaled, 255.f)) : 0;
    }
}

KZColor4U::KZColor4U(const KZColor4& color)
{
    for (int i = 0; i < 4; ++i)
        mV[i] = channelToByte(color.mV[i]);
}

KZSD KZColor4U::getValue() const
{
    KZSD sd;
    for (int i = 0; i < 4; ++i)
        sd[i] = S32(mV[i]);
    return sd;
}

void KZColor4U::setValue(const KZSD& sd)
{
    // Read as reals, so that values beyond an integer clamp to the nearer end
    // of a byte too; NaN gives 0.
    for (int i = 0; i < 4; ++i)
    {
        const F64 value = sd[i].asReal();
        mV[i] = value > 0. ? U8(std::min(value, 255.)) : 0;
    }
}

bool KZColor4U::parseColor4U(const std::string& text, KZColor4U* out)
{
    if (!out || text.empty())
        return false;
    unsigned channels[4] = {0, 0, 0, 0};
    int count = std::sscanf(text.c_str(), "%u, %u, %u, %u", &channels[0], &channels[1], &channels[2], &channels[3]);
    if (count == 1)
        count = std::sscanf(text.c_str(), "%u %u %u %u", &channels[0], &channels[1], &channels[2], &channels[3]);
    if (count != 4)
        return false;
    if (std::any_of(std::begin(channels), std::end(channels), [](unsigned channel) { return channel > 255; }))
        return false;
    out->setVec(U8(channels[0]), U8(channels[1]), U8(channels[2]), U8(channels[3]));
    return true;
}

bool operator==(const KZColor4U& a, const KZColor4U& b)
{
    return std::equal(std::begin(a.mV), std::end(a.mV), std::begin(b.mV));
}

bool operator!=(const KZColor4U& a, const KZColor4U& b)
{
    return !(a == b);
}

std::ostream& operator<<(std::ostream& out, const KZColor4U& color)
{
    return out << "{ " << int(color.mV[VRED]) << ", " << int(color.mV[VGREEN]) << ", " << int(color.mV[VBLUE])
               << ", " << int(color.mV[VALPHA]) << " }";
}
