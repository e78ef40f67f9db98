#include "kzbase64.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    struct Base64Case
    {
        const char* plain;
        const char* encoded;
    };

    // RFC 4648, section 10.
    constexpr Base64Case kRfcVectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };

    std::string encodeText(const std::string& text)
    {
        return KZBase64::encode(reinterpret_cast<const U8*>(text.data()), text.size());
    }
}

TEST(KZBase64, RfcVectorsBothWays)
{
    for (const Base64Case& c : kRfcVectors)
    {
        EXPECT_EQ(c.encoded, encodeText(c.plain)) << '"' << c.plain << '"';
        EXPECT_EQ(c.plain, KZBase64::decodeAsString(c.encoded)) << '"' << c.encoded << '"';
    }
}

TEST(KZBase64, ShortInputs)
{
    EXPECT_EQ("YWJj", encodeText("abc"));
    EXPECT_EQ("YWI=", encodeText("ab"));
    EXPECT_EQ("abc", KZBase64::decodeAsString("YWJj"));
    EXPECT_EQ("", KZBase64::encode(nullptr, 5));
}

TEST(KZBase64, EncodesEveryByteValueWithoutLineBreaks)
{
    std::string all;
    for (int i = 1; i < 256; ++i)
    {
        all.push_back(static_cast<char>(i));
    }
    const std::string encoded = encodeText(all);
    EXPECT_EQ(340u, encoded.size());
    EXPECT_EQ(std::string::npos, encoded.find('\n'));
    EXPECT_EQ("AQIDBAUGBwgJCgsMDQ4P", encoded.substr(0, 20));
    EXPECT_EQ(all, KZBase64::decodeAsString(encoded));
}

TEST(KZBase64, DecodingStopsAtTheFirstNulByte)
{
    const std::string withNul("ab\0cd", 5);
    EXPECT_EQ("ab", KZBase64::decodeAsString(encodeText(withNul)));
}

TEST(KZBase64, DecodeKeepsEveryByte)
{
    const std::string withNul("ab\0cd", 5);
    const std::vector<U8> expected(withNul.begin(), withNul.end());
    EXPECT_EQ(expected, KZBase64::decode(encodeText(withNul)));
    EXPECT_TRUE(KZBase64::decode("").empty());
    // Decoding stops at the first character outside the alphabet.
    EXPECT_EQ(std::vector<U8>({'a', 'b', 'c'}), KZBase64::decode("YWJj!!!!"));
}

TEST(KZBase64, LargeInputsRoundTrip)
{
    // Several encoding pieces.
    std::string big(7 * 1024 * 1024 + 1, '\0');
    for (size_t i = 0; i < big.size(); ++i)
    {
        big[i] = static_cast<char>('A' + i % 26);
    }
    const std::string encoded = encodeText(big);
    EXPECT_EQ((big.size() + 2) / 3 * 4, encoded.size());
    EXPECT_EQ(big, KZBase64::decodeAsString(encoded));
}
