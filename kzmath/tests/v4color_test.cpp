#include "v4color.h"

#include "kzcolor3.h"
#include "kzcolor4u.h"
#include "kzlogcapture.h"
#include "kzsd.h"
#include "kzsdbuild.h"
#include "kzvector4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
    constexpr F32 kByte = 0.003921569f; // 1/255

    void expectNear(const KZColor4& expected, const KZColor4& actual, const std::string& why)
    {
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(expected.mV[i], actual.mV[i], 1e-6f) << why << " channel " << i;
    }
}

static_assert(std::is_trivially_copyable_v<KZColor3> && std::is_trivially_copyable_v<KZColor4> &&
              std::is_trivially_copyable_v<KZColor4U>);

TEST(KZColor4, ParseColorTable)
{
    const KZColor4 before(0.1f, 0.2f, 0.3f, 0.4f);
    const struct
    {
        const char* text;
        bool result;
        KZColor4 expected; // the output after the call
        const char* warning; // the whole warning line's message, or null
        const char* why;
    } cases[] = {
        {"1, 0.5, 0", true, {1.f, 0.5f, 0.f, 1.f}, nullptr, "three numbers with commas"},
        {"255 128 0", true, {1.f, 128.f * kByte, 0.f, 1.f}, nullptr, "0..255 values scaled by 1/255"},
        {"0.5 0.5 0.5 200", true, {0.5f * kByte, 0.5f * kByte, 0.5f * kByte, 200.f}, nullptr,
         "alpha above 1 scales red, green and blue; alpha itself stays as given"},
        {"1 0", true, {1.f, 0.f, 0.f, 1.f}, "KZColor4::parseColor() malformed color 1 0",
         "two numbers: logged, still stored"},
        {"abc 1", true, {0.f, 1.f, 0.f, 1.f}, "KZColor4::parseColor() malformed color abc 1",
         "a token that is not a number counts as 0"},
        {"red3", true, {1.f, 0.2f, 0.2f, 1.f}, nullptr, "a colour name"},
        {"smoke", true, {0.5f, 0.5f, 0.5f, 0.5f}, nullptr, "the named colour with its own alpha"},
        {"orange6", true, {1.f, 0.8f, 0.2f, 1.f}, nullptr, "the last name of the table"},
        {"Red", true, before, "invalid color Red", "names are case-sensitive: logged, output unchanged"},
        {"clear", true, {0.f, 0.f, 0.f, 0.f}, nullptr, "clear is transparent black"},
        {"", false, before, nullptr, "empty text"},
        {" ,, , ", false, before, nullptr, "only commas and spaces"},
        {"0.2,0.4 , 0.6", true, {0.2f, 0.4f, 0.6f, 1.f}, nullptr, "commas and spaces mixed"},
        {"1 1 1 0.5 9", true, {1.f, 1.f, 1.f, 0.5f}, nullptr, "tokens after the fourth are ignored"},
        {"0 0 0 abc", true, {0.f, 0.f, 0.f, 1.f}, nullptr, "an alpha that is not a number counts as 1"},
        {"1e39 0.5 0", true, {0.f, 0.5f, 0.f, 1.f}, nullptr, "a value beyond single precision counts as 0"},
        {"0 0 0 1e39", true, {0.f, 0.f, 0.f, 1.f}, nullptr, "an alpha beyond single precision counts as 1"},
    };
    for (const auto& c : cases)
    {
        kztest::KZLogCapture capture;
        KZColor4 color = before;
        EXPECT_EQ(c.result, KZColor4::parseColor(c.text, &color)) << c.why;
        expectNear(c.expected, color, c.why);
        if (c.warning)
        {
            const std::vector<std::string> lines = capture.lines();
            ASSERT_EQ(1u, lines.size()) << c.why;
            EXPECT_EQ(KZError::LEVEL_WARN, capture.levels().front()) << c.why;
            const std::string& line = lines.front();
            const std::string message = c.warning;
            EXPECT_EQ(message, line.substr(line.size() - std::min(line.size(), message.size()))) << c.why;
        }
        else
        {
            EXPECT_TRUE(capture.lines().empty()) << c.why;
        }
    }
    EXPECT_FALSE(KZColor4::parseColor("red", nullptr));
}

TEST(KZColor4, NamedColourConstants)
{
    EXPECT_EQ(KZColor4(1.f, 0.2f, 0.2f, 1.f), KZColor4::red3);
    EXPECT_EQ(KZColor4(0.4f, 0.4f, 0.4f, 1.f), KZColor4::grey3);
    EXPECT_EQ(KZColor4(0.5f, 0.5f, 0.5f, 0.5f), KZColor4::smoke);
    EXPECT_EQ(KZColor4(0.f, 0.f, 0.f, 0.f), KZColor4::transparent);
    EXPECT_EQ(KZColor3(1.f, 1.f, 1.f), KZColor3::white);
    EXPECT_EQ(KZColor4U(255, 255, 255, 255), KZColor4U::white);
    EXPECT_EQ(KZColor4U(0, 0, 0, 255), KZColor4U::black);

    KZColor4 parsed;
    ASSERT_TRUE(KZColor4::parseColor("purple5", &parsed));
    EXPECT_EQ(KZColor4::purple5, parsed);
}

TEST(KZColor4, FixedFormParsers)
{
    const struct
    {
        const char* text;
        bool parses;
        const char* why;
    } cases[] = {
        {"1, 0, 0, 1", true, "the comma form"},
        {"1 0 0 1", true, "the space form, tried when the comma form read one number"},
        {"1,0,0,1", true, "commas without spaces"},
        {"1, 0, 0", false, "three numbers"},
        {"1 0 0", false, "three numbers with spaces"},
        {"x", false, "no number"},
        {"", false, "empty text"},
    };
    for (const auto& c : cases)
    {
        KZColor4 color(0.5f, 0.5f, 0.5f, 0.5f);
        EXPECT_EQ(c.parses, KZColor4::parseColor4(c.text, &color)) << c.why;
        EXPECT_EQ(c.parses ? KZColor4(1.f, 0.f, 0.f, 1.f) : KZColor4(0.5f, 0.5f, 0.5f, 0.5f), color) << c.why;

        KZColor4U bytes(9, 9, 9, 9);
        EXPECT_EQ(c.parses, KZColor4U::parseColor4U(c.text, &bytes)) << c.why;
        EXPECT_EQ(c.parses ? KZColor4U(1, 0, 0, 1) : KZColor4U(9, 9, 9, 9), bytes) << c.why;
    }

    KZColor4U bytes(9, 9, 9, 9);
    EXPECT_FALSE(KZColor4U::parseColor4U("1, 2, 3, 256", &bytes));
    EXPECT_FALSE(KZColor4U::parseColor4U("-1 2 3 4", &bytes));
    EXPECT_EQ(KZColor4U(9, 9, 9, 9), bytes);
    EXPECT_TRUE(KZColor4U::parseColor4U("255 254 0 7", &bytes));
    EXPECT_EQ(KZColor4U(255, 254, 0, 7), bytes);
    EXPECT_FALSE(KZColor4::parseColor4("1 0 0 1", nullptr));
    EXPECT_FALSE(KZColor4U::parseColor4U("1 0 0 1", nullptr));
}

TEST(KZColor4, ByteConversions)
{
    EXPECT_EQ(KZColor4U(255, 0, 128, 255), KZColor4U(KZColor4(1.2f, -0.1f, 0.5f, 1.f)));
    EXPECT_EQ(KZColor4U(0, 1, 254, 0), KZColor4U(KZColor4(std::numeric_limits<F32>::quiet_NaN(), 0.003f,
                                                          0.996f, -std::numeric_limits<F32>::infinity())));

    const KZColor4 fromBytes(KZColor4U(255, 0, 51, 128));
    EXPECT_FLOAT_EQ(1.f, fromBytes.mV[VRED]);
    EXPECT_EQ(0.f, fromBytes.mV[VGREEN]);
    EXPECT_FLOAT_EQ(0.2f, fromBytes.mV[VBLUE]);
    EXPECT_FLOAT_EQ(128.f * kByte, fromBytes.mV[VALPHA]);

    // Every byte survives the trip through floats.
    for (int byte = 0; byte < 256; ++byte)
    {
        const KZColor4U original(U8(byte), U8(255 - byte), U8(byte), U8(byte / 2));
        EXPECT_EQ(original, KZColor4U(KZColor4(original))) << byte;
    }
}

TEST(KZColor4, MixingWithColor3)
{
    KZColor4 color(0.1f, 0.2f, 0.3f, 0.4f);
    color.setVec(KZColor3(0.5f, 0.6f, 0.7f));
    EXPECT_EQ(KZColor4(0.5f, 0.6f, 0.7f, 0.4f), color);
    color = KZColor3(0.2f, 0.3f, 0.4f);
    EXPECT_EQ(KZColor4(0.2f, 0.3f, 0.4f, 1.f), color);
    EXPECT_EQ(KZColor4(0.2f, 0.3f, 0.4f, 0.25f), KZColor4(KZColor3(0.2f, 0.3f, 0.4f), 0.25f));

    EXPECT_FALSE(KZColor4(1.f, 0.f, 0.f, 0.5f) != KZColor3(1.f, 0.f, 0.f));
    EXPECT_TRUE(KZColor4(1.f, 0.f, 0.1f, 0.5f) != KZColor3(1.f, 0.f, 0.f));
    const F32 nan = std::numeric_limits<F32>::quiet_NaN();
    EXPECT_TRUE(KZColor4(nan, 0.f, 0.f, 1.f) != KZColor3(nan, 0.f, 0.f));

    KZColor3 three(KZColor4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(KZColor3(0.1f, 0.2f, 0.3f), three);
    three = KZColor4(0.5f, 0.6f, 0.7f, 0.8f);
    EXPECT_EQ(KZColor3(0.5f, 0.6f, 0.7f), three);
    EXPECT_EQ(KZColor3(1.f, 2.f, 3.f), KZColor3(KZVector4(1.f, 2.f, 3.f, 4.f)));
}

TEST(KZColor4, HueSaturationLightness)
{
    for (const F32 hue : {0.f, 0.3f, 0.9f})
    {
        KZColor4 grey(0.f, 0.f, 0.f, 0.75f);
        grey.setHSL(hue, 0.f, 0.25f);
        EXPECT_EQ(KZColor4(0.25f, 0.25f, 0.25f, 0.75f), grey) << hue;
    }

    F32 h = -1.f;
    F32 s = -1.f;
    F32 l = -1.f;
    KZColor3(1.f, 0.f, 0.f).calcHSL(&h, &s, &l);
    EXPECT_EQ(0.f, h);
    EXPECT_EQ(1.f, s);
    EXPECT_EQ(0.5f, l);
    KZColor3(0.5f, 0.5f, 0.5f).calcHSL(nullptr, &s, nullptr);
    EXPECT_EQ(0.f, s);

    const struct
    {
        KZColor4 color;
        F32 hue;
        F32 saturation;
        F32 lightness;
        const char* why;
    } cases[] = {
        {{0.f, 1.f, 0.f, 1.f}, 1.f / 3.f, 1.f, 0.5f, "green"},
        {{0.f, 0.f, 1.f, 1.f}, 2.f / 3.f, 1.f, 0.5f, "blue"},
        {{1.f, 0.f, 1.f, 1.f}, 5.f / 6.f, 1.f, 0.5f, "magenta: red is the maximum, hue wraps below 0"},
        {{0.2f, 0.4f, 0.6f, 1.f}, 7.f / 12.f, 0.5f, 0.4f, "a dark blue, lightness below one half"},
        {{0.9f, 0.8f, 0.6f, 1.f}, 1.f / 9.f, 0.6f, 0.75f, "a light orange, lightness above one half"},
    };
    for (const auto& c : cases)
    {
        c.color.calcHSL(&h, &s, &l);
        EXPECT_NEAR(c.hue, h, 1e-6f) << c.why;
        EXPECT_NEAR(c.saturation, s, 1e-6f) << c.why;
        EXPECT_NEAR(c.lightness, l, 1e-6f) << c.why;

        KZColor4 rebuilt(0.f, 0.f, 0.f, 0.3f);
        rebuilt.setHSL(h, s, l);
        expectNear(KZColor4(KZColor3(c.color), 0.3f), rebuilt, c.why);
    }
}

TEST(KZColor4, StructuredDataAndStreamForms)
{
    KZColor4 color(0.1f, 0.2f, 0.3f, 0.4f);
    color.setValue(kztest::arrayOf({0.5, 0.25, 1.0}));
    EXPECT_EQ(KZColor4(0.5f, 0.25f, 1.f, 0.f), color) << "a three-element array gives alpha 0";

    std::ostringstream out;
    out << KZColor4(1.f, 0.5f, 0.f, 1.f) << ' ' << KZColor3(0.25f, 0.f, 1.f) << ' ' << KZColor4U(255, 0, 7, 1);
    EXPECT_EQ("{ 1, 0.5, 0, 1 } { 0.25, 0, 1 } { 255, 0, 7, 1 }", out.str());
}
