#include "kzuuid.h"

#include "kzlogcapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <unordered_set>

namespace
{
    const std::string kDashed = "0123abcd-4567-89ef-a1b2-c3d4e5f60718";

    KZUUID fromBytes(std::initializer_list<U8> bytes)
    {
        KZUUID uuid;
        std::copy(bytes.begin(), bytes.end(), uuid.mData);
        return uuid;
    }

    const KZUUID kExpected = fromBytes(
        {0x01, 0x23, 0xab, 0xcd, 0x45, 0x67, 0x89, 0xef, 0xa1, 0xb2, 0xc3, 0xd4, 0xe5, 0xf6, 0x07, 0x18});
}

TEST(KZUUID, DefaultIsNull)
{
    KZUUID uuid;
    EXPECT_TRUE(uuid.isNull());
    EXPECT_FALSE(uuid.notNull());
    EXPECT_EQ(KZUUID::null, uuid);
    EXPECT_EQ("00000000-0000-0000-0000-000000000000", uuid.asString());
    EXPECT_TRUE(KZTransactionID::tnull.isNull());
    EXPECT_EQ(16u, sizeof(KZUUID));
}

TEST(KZUUID, ParsingTable)
{
    const struct
    {
        std::string text;
        bool parses;
        bool valid; // KZUUID::validate
        const char* logged; // the warning when the logging flag is set, or null
        const char* why;
    } cases[] = {
        {kDashed, true, true, nullptr, "the normal form"},
        {"0123ABCD-4567-89EF-A1B2-C3D4E5F60718", true, true, nullptr, "upper-case digits"},
        {"0123abcd-4567-89ef-a1b2c3d4e5f60718", true, true, "Warning! Using broken UUID string format",
         "the legacy form without the last dash"},
        {"0123abcdx4567y89efza1b2wc3d4e5f60718", true, true, nullptr, "any separator characters"},
        {"0123abcd456789efa1b2c3d4e5f60718", false, false, "Bad UUID string: 0123abcd456789efa1b2c3d4e5f60718",
         "32 digits without separators"},
        {" " + kDashed + " ", false, false, "Bad UUID string: ", "surrounding blanks change the length"},
        {"0123abcd-4567-89ef-a1b2-c3d4e5f6071", false, false, "Warning! Using broken UUID string format",
         "35 characters whose digits run out of place"},
        {"0123abcg-4567-89ef-a1b2-c3d4e5f60718", false, false, "Invalid UUID string character", "a 'g'"},
        {"0123abcd-4567-89ef-a1b2-c3d4e5f6071-", false, false, "Invalid UUID string character",
         "a separator where the last digit belongs"},
    };
    for (const auto& c : cases)
    {
        kztest::KZLogCapture capture;
        KZUUID uuid = fromBytes({0xff});
        EXPECT_EQ(c.parses, uuid.set(c.text)) << c.why;
        if (c.parses)
        {
            EXPECT_EQ(kExpected, uuid) << c.why;
            EXPECT_EQ(kDashed, uuid.asString()) << c.why;
        }
        else
        {
            EXPECT_TRUE(uuid.isNull()) << c.why;
        }
        EXPECT_EQ(c.valid, KZUUID::validate(c.text)) << c.why;
        if (c.logged)
        {
            EXPECT_TRUE(capture.contains(c.logged)) << c.why;
        }
        else
        {
            EXPECT_TRUE(capture.lines().empty()) << c.why;
        }

        capture.clear();
        uuid.set(c.text, false);
        EXPECT_TRUE(capture.lines().empty()) << c.why << ": nothing logged without the flag";
    }
}

TEST(KZUUID, EmptyTextIsNullButNotValid)
{
    KZUUID uuid = kExpected;
    EXPECT_TRUE(uuid.set(""));
    EXPECT_TRUE(uuid.isNull());
    EXPECT_TRUE(uuid.set(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(KZUUID::validate(""));
    KZUUID out = kExpected;
    EXPECT_FALSE(KZUUID::parseUUID("", &out));
    EXPECT_EQ(kExpected, out);
    EXPECT_TRUE(KZUUID(static_cast<const char*>(nullptr)).isNull());
    EXPECT_TRUE(KZUUID(std::string()).isNull());
}

TEST(KZUUID, ConstructorsParseAndLog)
{
    EXPECT_EQ(kExpected, KZUUID(kDashed));
    EXPECT_EQ(kExpected, KZUUID(kDashed.c_str()));
    kztest::KZLogCapture capture;
    EXPECT_TRUE(KZUUID("nonsense").isNull());
    EXPECT_TRUE(capture.contains("Bad UUID string: nonsense"));
    EXPECT_TRUE(capture.contains("WARNING"));
}

TEST(KZUUID, ParseUUIDTrimsAndLeavesTheOutputAloneOnFailure)
{
    KZUUID out;
    EXPECT_TRUE(KZUUID::parseUUID(" \t" + kDashed + "\n ", &out));
    EXPECT_EQ(kExpected, out);

    KZUUID untouched = kExpected;
    EXPECT_FALSE(KZUUID::parseUUID("  0123abcg-4567-89ef-a1b2-c3d4e5f60718 ", &untouched));
    EXPECT_EQ(kExpected, untouched);
    EXPECT_FALSE(KZUUID::parseUUID(kDashed, nullptr));
}

TEST(KZUUID, StreamsWriteAndReadTheTextForm)
{
    std::ostringstream out;
    out << kExpected;
    EXPECT_EQ(kDashed, out.str());

    // White space before each character is skipped; two in a row.
    std::istringstream in("  0123abcd-4567-89ef-a1b2-\nc3d4e5f60718 " + KZUUID::null.asString());
    KZUUID first;
    KZUUID second = kExpected;
    in >> first >> second;
    EXPECT_EQ(kExpected, first);
    EXPECT_TRUE(second.isNull());

    kztest::KZLogCapture capture;
    std::istringstream shortStream("0123abcd-4567");
    KZUUID cut = kExpected;
    shortStream >> cut;
    EXPECT_TRUE(cut.isNull()) << "a stream that ends early gives a failing shorter text";
    EXPECT_TRUE(capture.contains("Bad UUID string: 0123abcd-4567"));
}

TEST(KZUUID, OrderIsUnsignedBytewiseFromByteZero)
{
    const KZUUID low = fromBytes({0x00, 0xff, 0xff});
    const KZUUID high = fromBytes({0x01});
    const KZUUID signBit = fromBytes({0x80});
    const KZUUID belowSignBit = fromBytes({0x7f, 0xff});
    EXPECT_TRUE(low < high);
    EXPECT_FALSE(high < low);
    EXPECT_TRUE(belowSignBit < signBit);
    EXPECT_FALSE(high < high);
    EXPECT_TRUE(KZUUID::null < low);
    EXPECT_NE(low, high);
}

TEST(KZUUID, ExclusiveOr)
{
    const KZUUID a = fromBytes({0xf0, 0x0f, 0x55});
    const KZUUID b = fromBytes({0xff, 0x0f, 0xaa, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01});
    EXPECT_EQ(fromBytes({0x0f, 0x00, 0xff, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}), a ^ b);
    EXPECT_TRUE((a ^ a).isNull());
}

TEST(KZUUID, ChecksumIsTheSumOfLittleEndianWords)
{
    const struct
    {
        KZUUID uuid;
        U32 crc;
        const char* why;
    } cases[] = {
        {KZUUID::null, 0, "null"},
        {fromBytes({0x01}), 1, "lowest byte first"},
        {fromBytes({0x00, 0x00, 0x00, 0x01}), 0x01000000, "fourth byte is the most significant"},
        {fromBytes({0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x03, 0, 0, 0, 0x04}), 10, "all four words count"},
        {fromBytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}),
         0xFFFFFFFC, "the sum wraps modulo 2^32"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.crc, c.uuid.getCRC32()) << c.why;
    }
}

TEST(KZUUID, HashForHashTables)
{
    // a = u0 * 0x9E3779B97F4A7C15; hash = a ^ a >> 31 ^ a >> 47 ^ u1 * 0x9E3779B97F4A7C15,
    // worked out by hand for each case.
    const struct
    {
        KZUUID uuid;
        U64 hash;
        const char* why;
    } cases[] = {
        {KZUUID::null, 0, "null"},
        {fromBytes({0x01}), 0x9E3779B84325B309ULL, "u0 = 1"},
        {fromBytes({0, 0, 0, 0, 0, 0, 0, 0, 0x01}), 0x9E3779B97F4A7C15ULL, "u1 = 1 is not shifted"},
        {KZUUID("96e1c1a7-32ea-23b8-1b45-e0825925278b"), 0x9595619F8B48459DULL, "both halves"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.hash, c.uuid.getHash64()) << c.why;
        EXPECT_EQ(c.hash, std::hash<KZUUID>()(c.uuid)) << c.why;
        EXPECT_EQ(c.hash, hash_value(c.uuid)) << c.why;
    }
    std::unordered_set<KZUUID> set = {kExpected, KZUUID::null, kExpected};
    EXPECT_EQ(2u, set.size());
}
