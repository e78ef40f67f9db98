#include "v4color.h"

#include "kzcolor3.h"
#include "kzcolor4u.h"
#include "kzerror.h"
#include "kzsd.h"
#include "kzstring.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string_view>
#include <vector>

namespace
{
    struct NamedColor
    {
        std::string_view name;
        KZColor4 color;
    };

    // The colour names of XML attributes, in the order they are tried.
    constexpr NamedColor kNamedColors[] = {
        {"red", {1.f, 0.f, 0.f}},
        {"red1", {1.f, 0.f, 0.f}},
        {"red2", {0.6f, 0.f, 0.f}},
        {"red3", {1.f, 0.2f, 0.2f}},
        {"red4", {0.5f, 0.1f, 0.1f}},
        {"red5", {0.8f, 0.1f, 0.f}},
        {"green", {0.f, 1.f, 0.f}},
        {"green1", {0.f, 1.f, 0.f}},
        {"green2", {0.f, 0.6f, 0.f}},
        {"green3", {0.f, 0.4f, 0.f}},
        {"green4", {0.f, 1.f, 0.4f}},
        {"green5", {0.2f, 0.6f, 0.4f}},
        {"green6", {0.4f, 0.6f, 0.2f}},
        {"blue", {0.f, 0.f, 1.f}},
        {"blue1", {0.f, 0.f, 1.f}},
        {"blue2", {0.f, 0.4f, 1.f}},
        {"blue3", {0.2f, 0.2f, 0.8f}},
        {"blue4", {0.f, 0.f, 0.6f}},
        {"blue5", {0.4f, 0.2f, 1.f}},
        {"blue6", {0.4f, 0.5f, 1.f}},
        {"black", {0.f, 0.f, 0.f}},
        {"white", {1.f, 1.f, 1.f}},
        {"yellow", {1.f, 1.f, 0.f}},
        {"yellow1", {1.f, 1.f, 0.f}},
        {"yellow2", {0.6f, 0.6f, 0.f}},
        {"yellow3", {0.8f, 1.f, 0.2f}},
        {"yellow4", {1.f, 1.f, 0.4f}},
        {"yellow5", {0.6f, 0.4f, 0.2f}},
        {"yellow6", {1.f, 0.8f, 0.4f}},
        {"magenta", {1.f, 0.f, 1.f}},
        {"magenta1", {1.f, 0.f, 1.f}},
        {"magenta2", {0.6f, 0.2f, 0.4f}},
        {"magenta3", {1.f, 0.4f, 0.6f}},
        {"magenta4", {1.f, 0.2f, 0.8f}},
        {"purple", {0.6f, 0.2f, 0.8f}},
        {"purple1", {0.6f, 0.2f, 0.8f}},
        {"purple2", {0.8f, 0.2f, 1.f}},
        {"purple3", {0.6f, 0.f, 1.f}},
        {"purple4", {0.4f, 0.f, 0.8f}},
        {"purple5", {0.6f, 0.f, 0.8f}},
        {"purple6", {0.8f, 0.f, 0.6f}},
        {"pink", {1.f, 0.5f, 0.8f}},
        {"pink1", {1.f, 0.5f, 0.8f}},
        {"pink2", {1.f, 0.8f, 0.9f}},
        {"cyan", {0.f, 1.f, 1.f}},
        {"cyan1", {0.f, 1.f, 1.f}},
        {"cyan2", {0.4f, 0.8f, 0.8f}},
        {"cyan3", {0.f, 1.f, 0.6f}},
        {"cyan4", {0.6f, 1.f, 1.f}},
        {"cyan5", {0.2f, 0.6f, 1.f}},
        {"cyan6", {0.2f, 0.6f, 0.6f}},
        {"smoke", {0.5f, 0.5f, 0.5f, 0.5f}},
        {"grey", {0.5f, 0.5f, 0.5f}},
        {"grey1", {0.8f, 0.8f, 0.8f}},
        {"grey2", {0.6f, 0.6f, 0.6f}},
        {"grey3", {0.4f, 0.4f, 0.4f}},
        {"grey4", {0.3f, 0.3f, 0.3f}},
        {"orange", {1.f, 0.5f, 0.f}},
        {"orange1", {1.f, 0.8f, 0.f}},
        {"orange2", {1.f, 0.6f, 0.f}},
        {"orange3", {1.f, 0.4f, 0.2f}},
        {"orange4", {0.8f, 0.4f, 0.f}},
        {"orange5", {0.9f, 0.5f, 0.f}},
        {"orange6", {1.f, 0.8f, 0.2f}},
    };

    // The class constants take their values from the table; a name missing
    // from it stops the build.
    consteval KZColor4 namedColor(std::string_view name)
    {
        for (const NamedColor& entry : kNamedColors)
        {
            if (entry.name == name)
                return entry.color;
        }
        throw "colour name missing from the table";
    }

    // Channels given as 0..255 values are brought to 0..1 by this factor.
    constexpr F32 kByteToUnit = 0.003921569f;

    // A numeric token of parseColor; one that does not convert, or lies
    // beyond single precision, gives the fallback.
    F32 channelValue(const std::string& token, F32 fallback)
    {
        F64 value = 0.;
        if (!KZStringUtil::convertToF64(token, value) || std::fabs(value) > FLT_MAX)
            return fallback;
        return F32(value);
    }

    std::vector<std::string> colorTokens(const std::string& text)
    {
        std::vector<std::string> tokens;
        size_t start = 0;
        while (start < text.size())
        {
            const size_t end = std::min(text.find_first_of(", ", start), text.size());
            if (end > start)
                tokens.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return tokens;
    }
}

constinit const KZColor4 KZColor4::transparent(0.f, 0.f, 0.f, 0.f);

constinit const KZColor4 KZColor4::red = namedColor("red");
constinit const KZColor4 KZColor4::red1 = namedColor("red1");
constinit const KZColor4 KZColor4::red2 = namedColor("red2");
constinit const KZColor4 KZColor4::red3 = namedColor("red3");
constinit const KZColor4 KZColor4::red4 = namedColor("red4");
constinit const KZColor4 KZColor4::red5 = namedColor("red5");
constinit const KZColor4 KZColor4::green = namedColor("green");
constinit const KZColor4 KZColor4::green1 = namedColor("green1");
constinit const KZColor4 KZColor4::green2 = namedColor("green2");
constinit const KZColor4 KZColor4::green3 = namedColor("green3");
constinit const KZColor4 KZColor4::green4 = namedColor("green4");
constinit const KZColor4 KZColor4::green5 = namedColor("green5");
constinit const KZColor4 KZColor4::green6 = namedColor("green6");
constinit const KZColor4 KZColor4::blue = namedColor("blue");
constinit const KZColor4 KZColor4::blue1 = namedColor("blue1");
constinit const KZColor4 KZColor4::blue2 = namedColor("blue2");
constinit const KZColor4 KZColor4::blue3 = namedColor("blue3");
constinit const KZColor4 KZColor4::blue4 = namedColor("blue4");
constinit const KZColor4 KZColor4::blue5 = namedColor("blue5");
constinit const KZColor4 KZColor4::blue6 = namedColor("blue6");
constinit const KZColor4 KZColor4::black = namedColor("black");
constinit const KZColor4 KZColor4::white = namedColor("white");
constinit const KZColor4 KZColor4::yellow = namedColor("yellow");
constinit const KZColor4 KZColor4::yellow1 = namedColor("yellow1");
constinit const KZColor4 KZColor4::yellow2 = namedColor("yellow2");
constinit const KZColor4 KZColor4::yellow3 = namedColor("yellow3");
constinit const KZColor4 KZColor4::yellow4 = namedColor("yellow4");
constinit const KZColor4 KZColor4::yellow5 = namedColor("yellow5");
constinit const KZColor4 KZColor4::yellow6 = namedColor("yellow6");
constinit const KZColor4 KZColor4::magenta = namedColor("magenta");
constinit const KZColor4 KZColor4::magenta1 = namedColor("magenta1");
constinit const KZColor4 KZColor4::magenta2 = namedColor("magenta2");
constinit const KZColor4 KZColor4::magenta3 = namedColor("magenta3");
constinit const KZColor4 KZColor4::magenta4 = namedColor("magenta4");
constinit const KZColor4 KZColor4::purple = namedColor("purple");
constinit const KZColor4 KZColor4::purple1 = namedColor("purple1");
constinit const KZColor4 KZColor4::purple2 = namedColor("purple2");
constinit const KZColor4 KZColor4::purple3 = namedColor("purple3");
constinit const KZColor4 KZColor4::purple4 = namedColor("purple4");
constinit const KZColor4 KZColor4::purple5 = namedColor("purple5");
constinit const KZColor4 KZColor4::purple6 = namedColor("purple6");
constinit const KZColor4 KZColor4::pink = namedColor("pink");
constinit const KZColor4 KZColor4::pink1 = namedColor("pink1");
constinit const KZColor4 KZColor4::pink2 = namedColor("pink2");
constinit const KZColor4 KZColor4::cyan = namedColor("cyan");
constinit const KZColor4 KZColor4::cyan1 = namedColor("cyan1");
constinit const KZColor4 KZColor4::cyan2 = namedColor("cyan2");
constinit const KZColor4 KZColor4::cyan3 = namedColor("cyan3");
constinit const KZColor4 KZColor4::cyan4 = namedColor("cyan4");
constinit const KZColor4 KZColor4::cyan5 = namedColor("cyan5");
constinit const KZColor4 KZColor4::cyan6 = namedColor("cyan6");
constinit const KZColor4 KZColor4::smoke = namedColor("smoke");
constinit const KZColor4 KZColor4::grey = namedColor("grey");
constinit const KZColor4 KZColor4::grey1 = namedColor("grey1");
constinit const KZColor4 KZColor4::grey2 = namedColor("grey2");
constinit const KZColor4 KZColor4::grey3 = namedColor("grey3");
constinit const KZColor4 KZColor4::grey4 = namedColor("grey4");
constinit const KZColor4 KZColor4::orange = namedColor("orange");
constinit const KZColor4 KZColor4::orange1 = namedColor("orange1");
constinit const KZColor4 KZColor4::orange2 = namedColor("orange2");
constinit const KZColor4 KZColor4::orange3 = namedColor("orange3");
constinit const KZColor4 KZColor4::orange4 = namedColor("orange4");
constinit const KZColor4 KZColor4::orange5 = namedColor("orange5");
constinit const KZColor4 KZColor4::orange6 = namedColor("orange6");

KZColor4::KZColor4(const KZColor3& color, F32 alpha)
    : mV{color.mV[VRED], color.mV[VGREEN], color.mV[VBLUE], alpha}
{
}

KZColor4::KZColor4(const KZColor4U& color)
{
    setVec(color);
}

KZColor4& KZColor4::operator=(const KZColor3& color)
{
    setVec(color.mV[VRED], color.mV[VGREEN], color.mV[VBLUE], 1.f);
    return *this;
}

void KZColor4::setVec(const KZColor4U& color)
{
    for (int i = 0; i < 4; ++i)
        mV[i] = F32(color.mV[i]) * kByteToUnit;
}

void KZColor4::setVec(const KZColor3& color)
{
    setVec(color.mV[VRED], color.mV[VGREEN], color.mV[VBLUE], mV[VALPHA]);
}

KZSD KZColor4::getValue() const
{
    return kz_sd_from_color4(*this);
}

void KZColor4::setValue(const KZSD& sd)
{
    for (int i = 0; i < 4; ++i)
        mV[i] = F32(sd[i].asReal());
}

void KZColor4::setHSL(F32 hue, F32 saturation, F32 luminance)
{
    if (saturation < 1e-5f)
    {
        setVec(luminance, luminance, luminance, mV[VALPHA]);
        return;
    }

    const F32 q = luminance < 0.5f ? luminance * (1.f + saturation)
                                   : (luminance + saturation) - saturation * luminance;
    const F32 p = 2.f * luminance - q;
    const auto channel = [p, q](F32 t) {
        if (t < 0.f)
            t += 1.f;
        if (t > 1.f)
            t -= 1.f;
        if (6.f * t < 1.f)
            return p + (q - p) * 6.f * t;
        if (2.f * t < 1.f)
            return q;
        if (3.f * t < 2.f)
            return p + (q - p) * (0.6666667f - t) * 6.f;
        return p;
    };
    setVec(channel(hue + 0.33333334f), channel(hue), channel(hue - 0.33333334f), mV[VALPHA]);
}

void KZColor4::calcHSL(F32* hue, F32* saturation, F32* luminance) const
{
    KZColor3(*this).calcHSL(hue, saturation, luminance);
}

bool KZColor4::parseColor(const std::string& text, KZColor4* out)
{
    if (!out || text.empty())
        return false;
    const std::vector<std::string> tokens = colorTokens(text);
    if (tokens.empty())
        return false;

    if (tokens.size() == 1)
    {
        const std::string& name = tokens.front();
        for (const NamedColor& entry : kNamedColors)
        {
            if (entry.name == name)
            {
                *out = entry.color;
                return true;
            }
        }
        if (name == "clear")
            *out = transparent;
        else
            KZ_WARNS() << "invalid color " << name << KZ_ENDL;
        return true;
    }

    KZColor4 color(channelValue(tokens[0], 0.f), channelValue(tokens[1], 0.f), 0.f, 1.f);
    if (tokens.size() == 2)
        KZ_WARNS() << "KZColor4::parseColor() malformed color " << text << KZ_ENDL;
    if (tokens.size() >= 3)
        color.mV[VBLUE] = channelValue(tokens[2], 0.f);
    if (tokens.size() >= 4)
        color.mV[VALPHA] = channelValue(tokens[3], 1.f);

    const bool byteScale = color.mV[VRED] > 1.f || color.mV[VGREEN] > 1.f || color.mV[VBLUE] > 1.f ||
                           color.mV[VALPHA] > 1.f;
    if (byteScale)
    {
        for (int i = VRED; i <= VBLUE; ++i)
            color.mV[i] *= kByteToUnit;
    }
    *out = color;
    return true;
}

bool KZColor4::parseColor4(const std::string& text, KZColor4* out)
{
    if (!out || text.empty())
        return false;
    F32 channels[4] = {0.f, 0.f, 0.f, 0.f};
    int count = std::sscanf(text.c_str(), "%f, %f, %f, %f", &channels[0], &channels[1], &channels[2], &channels[3]);
    if (count == 1)
        count = std::sscanf(text.c_str(), "%f %f %f %f", &channels[0], &channels[1], &channels[2], &channels[3]);
    if (count != 4)
        return false;
    out->setVec(channels[0], channels[1], channels[2], channels[3]);
    return true;
}

bool operator==(const KZColor4& a, const KZColor4& b)
{
    return a.mV[VRED] == b.mV[VRED] && a.mV[VGREEN] == b.mV[VGREEN] && a.mV[VBLUE] == b.mV[VBLUE] &&
           a.mV[VALPHA] == b.mV[VALPHA];
}

bool operator!=(const KZColor4& a, const KZColor4& b)
{
    return !(a == b);
}

bool operator!=(const KZColor4& a, const KZColor3& b)
{
    return a.mV[VRED] != b.mV[VRED] || a.mV[VGREEN] != b.mV[VGREEN] || a.mV[VBLUE] != b.mV[VBLUE];
}

std::ostream& operator<<(std::ostream& out, const KZColor4& color)
{
    return out << "{ " << color.mV[VRED] << ", " << color.mV[VGREEN] << ", " << color.mV[VBLUE] << ", "
               << color.mV[VALPHA] << " }";
}

KZSD kz_sd_from_color4(const KZColor4& color)
{
    KZSD sd;
    for (int i = 0; i < 4; ++i)
        sd[i] = F64(color.mV[i]);
    return sd;
}
