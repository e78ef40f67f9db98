#include "kzu64text.h"

#include "kzlogcapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(KZU64Text, StrToU64)
{
    const struct
    {
        const char* text;
        U64 value;
        const char* why;
    } cases[] = {
        {"12", 12, "plain digits"},
        {"ab12.5", 12, "leading text skipped, stops at the first non-digit"},
        {"-7", 7, "a minus sign is ignored"},
        {"18446744073709551615", 18446744073709551615ULL, "the largest value"},
        {"18446744073709551616", 0, "one past the largest wraps"},
        {"  007", 7, "leading zeros"},
    };
    kztest::KZLogCapture capture;
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.value, str_to_U64(c.text)) << c.why;
    }
    EXPECT_TRUE(capture.lines().empty());
}

TEST(KZU64Text, StrToU64WithoutDigitsWarns)
{
    kztest::KZLogCapture capture;
    EXPECT_EQ(0u, str_to_U64("no digits"));
    EXPECT_EQ(0u, str_to_U64(""));
    EXPECT_EQ(2u, capture.count("str_to_U64: Bad string to U64 conversion attempt: format"));
    EXPECT_TRUE(capture.contains("WARNING"));
}

TEST(KZU64Text, U64ToStr)
{
    const struct
    {
        U64 value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {9999999, "9999999"},
        {10000000, "10000000"},
        {100000000000005ULL, "100000000000005"},
        {99999999999999ULL, "99999999999999"},
        {18446744073709551615ULL, "18446744073709551615"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.text, U64_to_str(c.value));
    }
}

TEST(KZU64Text, U64ToStrIntoABuffer)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(buffer, U64_to_str(123456, buffer, 4));
    EXPECT_STREQ("123", buffer);

    std::memset(buffer, 'x', sizeof(buffer));
    U64_to_str(42, buffer, 0);
    EXPECT_EQ('x', buffer[0]) << "a size of 0 leaves the buffer alone";

    U64_to_str(42, buffer, sizeof(buffer));
    EXPECT_STREQ("42", buffer);
}

TEST(KZU64Text, FloatingAndCLibraryConversions)
{
    EXPECT_EQ(18446744073709551616.0, U64_to_F64(18446744073709551615ULL));
    EXPECT_EQ(12345.0, U64_to_F64(12345));
    char* end = nullptr;
    const char* text = "ff tail";
    EXPECT_EQ(255u, kzstrtou64(text, &end, 16));
    EXPECT_EQ(text + 2, end);
}
