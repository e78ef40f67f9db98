#include "kzsdbinaryformatter.h"
#include "kzsdbinaryparser.h"

#include "kzallocationwatch.h"
#include "kzlogcapture.h"
#include "kzsd.h"
#include "kzsdbuild.h"
#include "kzsdshow.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

namespace
{
    using kztest::arrayOf;
    using kztest::mapOf;
    using kztest::shown;

    // "69 00 00 00 01" as bytes.
    std::string fromHex(const std::string& dump)
    {
        std::istringstream in(dump);
        std::string bytes;
        unsigned byte = 0;
        while (in >> std::hex >> byte)
            bytes.push_back(static_cast<char>(byte));
        return bytes;
    }

    std::string binary(const KZSD& value,
                       KZSDFormatter::e_formatter_options_type options = KZSDFormatter::OPT_NONE)
    {
        KZPointer<KZSDBinaryFormatter> formatter = new KZSDBinaryFormatter();
        std::ostringstream out;
        formatter->format(value, out, options);
        return out.str();
    }

    S32 readBinary(const std::string& bytes, KZSD& value, S64 maxBytes = KZSDParser::SIZE_UNLIMITED,
                   S32 maxDepth = KZSDParser::DEPTH_UNLIMITED)
    {
        KZPointer<KZSDBinaryParser> parser = new KZSDBinaryParser();
        std::istringstream in(bytes);
        return parser->parse(in, value, maxBytes, maxDepth);
    }

    S32 readCount(const std::string& bytes, S64 maxBytes = KZSDParser::SIZE_UNLIMITED,
                  S32 maxDepth = KZSDParser::DEPTH_UNLIMITED)
    {
        KZSD value;
        return readBinary(bytes, value, maxBytes, maxDepth);
    }

    std::string repeated(const std::string& text, int times)
    {
        std::string result;
        for (int i = 0; i < times; ++i)
            result += text;
        return result;
    }

    // Arrays nested levels deep, one element each, the innermost empty.
    std::string nestedArrays(int levels)
    {
        return repeated(fromHex("5B 00 00 00 01"), levels - 1) + fromHex("5B 00 00 00 00 5D") +
               repeated("]", levels - 1);
    }
}

TEST(KZSDBinary, FixedLayoutBothWays)
{
    const struct
    {
        const char* what;
        KZSD value;
        const char* dump;
        S32 count;
    } cases[] = {
        {"undefined", KZSD(), "21", 1},
        {"true", KZSD(true), "31", 1},
        {"false", KZSD(false), "30", 1},
        {"the integer 1, big-endian", KZSD(1), "69 00 00 00 01", 1},
        {"the integer -1", KZSD(-1), "69 FF FF FF FF", 1},
        {"the integer 0x12345678", KZSD(0x12345678), "69 12 34 56 78", 1},
        {"the real 1.0, big-endian", KZSD(1.0), "72 3F F0 00 00 00 00 00 00", 1},
        {"the real -2.5", KZSD(-2.5), "72 C0 04 00 00 00 00 00 00", 1},
        {"a date of 1.0 seconds, little-endian", KZSD(KZDate(1.0)), "64 00 00 00 00 00 00 F0 3F", 1},
        {"a string", KZSD("ab"), "73 00 00 00 02 61 62", 1},
        {"an empty string", KZSD(""), "73 00 00 00 00", 1},
        {"a UUID in storage order", KZSD(KZUUID("01234567-89ab-cdef-0123-456789abcdef")),
         "75 01 23 45 67 89 AB CD EF 01 23 45 67 89 AB CD EF", 1},
        {"a URI", KZSD(KZURI("http://h/")), "6C 00 00 00 09 68 74 74 70 3A 2F 2F 68 2F", 1},
        {"binary", KZSD(KZSD::Binary{0x00, 0xFF}), "62 00 00 00 02 00 FF", 1},
        {"empty binary", KZSD(KZSD::Binary{}), "62 00 00 00 00", 1},
        {"a map with a = true", mapOf({{"a", true}}), "7B 00 00 00 01 6B 00 00 00 01 61 31 7D", 2},
        {"map entries in key order", mapOf({{"b", 2}, {"a", KZSD()}}),
         "7B 00 00 00 02 6B 00 00 00 01 61 21 6B 00 00 00 01 62 69 00 00 00 02 7D", 3},
        {"an empty key", mapOf({{"", 1}}), "7B 00 00 00 01 6B 00 00 00 00 69 00 00 00 01 7D", 2},
        {"an empty map", KZSD::emptyMap(), "7B 00 00 00 00 7D", 1},
        {"an empty array", KZSD::emptyArray(), "5B 00 00 00 00 5D", 1},
        {"an array", arrayOf({1, KZSD(), arrayOf({})}), "5B 00 00 00 03 69 00 00 00 01 21 5B 00 00 00 00 5D 5D",
         4},
    };
    for (const auto& c : cases)
    {
        const std::string bytes = fromHex(c.dump);
        EXPECT_EQ(binary(c.value), bytes) << c.what;
        EXPECT_EQ(binary(c.value, KZSDFormatter::OPT_PRETTY | KZSDFormatter::OPT_PRETTY_BINARY), bytes)
            << c.what << ": options change nothing";
        KZSD read;
        EXPECT_EQ(readBinary(bytes, read), c.count) << c.what;
        EXPECT_EQ(binary(read), bytes) << c.what;
    }
}

TEST(KZSDBinaryFormatter, CountsValuesWritten)
{
    KZPointer<KZSDBinaryFormatter> formatter = new KZSDBinaryFormatter();
    std::ostringstream out;
    EXPECT_EQ(formatter->format(KZSD("x"), out), 1);
    EXPECT_EQ(formatter->format(mapOf({{"a", 1}, {"b", arrayOf({1, 2})}}), out), 5);
}

TEST(KZSDBinaryParser, NotationStylesAndOddKeyTags)
{
    const struct
    {
        const char* what;
        const char* dump;
        S32 count;
        const char* value;
    } cases[] = {
        {"a string between apostrophes", "27 61 5C 6E 27", 1, "'a\\n'"},
        {"a string between double quotes", "22 61 27 22", 1, "'a\\''"},
        {"a key between apostrophes", "7B 00 00 00 01 27 6B 27 31 7D", 2, "{'k':1}"},
        {"a key between double quotes", "7B 00 00 00 01 22 6B 22 31 7D", 2, "{'k':1}"},
        {"any other key tag is an empty key", "7B 00 00 00 01 78 31 7D", 2, "{'':1}"},
        {"the first of two equal keys stays", "7B 00 00 00 02 6B 00 00 00 01 61 31 6B 00 00 00 01 61 30 7D", 3,
         "{'a':1}"},
    };
    for (const auto& c : cases)
    {
        KZSD value;
        EXPECT_EQ(readBinary(fromHex(c.dump), value), c.count) << c.what;
        EXPECT_EQ(shown(value), c.value) << c.what;
    }
}

TEST(KZSDBinaryParser, ReadsOneValueAndLeavesTheRest)
{
    KZPointer<KZSDBinaryParser> parser = new KZSDBinaryParser();
    std::istringstream in(fromHex("69 00 00 00 07 31"));
    KZSD value;
    EXPECT_EQ(parser->parse(in, value, -1), 1);
    EXPECT_EQ(value.asInteger(), 7);
    EXPECT_EQ(in.get(), '1');

    EXPECT_EQ(readCount(""), 0) << "nothing to read";
}

TEST(KZSDBinaryParser, CountsMustMatchTheEntries)
{
    const struct
    {
        const char* what;
        const char* dump;
    } cases[] = {
        {"a map saying 2 holding 1", "7B 00 00 00 02 6B 00 00 00 01 61 31 7D"},
        {"a map saying 1 holding 2", "7B 00 00 00 01 6B 00 00 00 01 61 31 6B 00 00 00 01 62 31 7D"},
        {"a map saying 1 holding none", "7B 00 00 00 01 7D"},
        {"a map with a negative count", "7B FF FF FF FF 7D"},
        {"an array saying 1 holding 2", "5B 00 00 00 01 31 30 5D"},
        {"an array saying 2 holding 1", "5B 00 00 00 02 31 5D"},
        {"an array saying 1 holding none", "5B 00 00 00 01 5D"},
        {"an array with a negative count", "5B FF FF FF FF 5D"},
        {"an array without its bracket", "5B 00 00 00 01 31 7D"},
        {"a string with a negative length", "73 80 00 00 00"},
        {"binary with a negative length", "62 FF FF FF FF"},
    };
    for (const auto& c : cases)
    {
        KZSD value;
        EXPECT_EQ(readBinary(fromHex(c.dump), value), -1) << c.what;
        EXPECT_TRUE(value.isUndefined()) << c.what;
    }
}

TEST(KZSDBinaryParser, ByteBudgets)
{
    const std::string payload(20, 'x');
    for (const char* tag : {"73", "62", "6C"})
    {
        const std::string bytes = fromHex(std::string(tag) + " 00 00 00 14") + payload;
        EXPECT_EQ(readCount(bytes, 10), -1) << tag;
        EXPECT_EQ(readCount(bytes, -1), 1) << tag;
        EXPECT_EQ(readCount(bytes, 25), 1) << tag;
    }
    KZSD value;
    EXPECT_EQ(readBinary(fromHex("73 00 00 00 14") + payload, value, -1), 1);
    EXPECT_EQ(value.asString(), payload);
}

TEST(KZSDBinaryParser, DepthLimits)
{
    EXPECT_EQ(readCount(fromHex("7B 00 00 00 01 6B 00 00 00 01 61 31 7D"), -1, 1), -1);
    EXPECT_EQ(readCount(fromHex("7B 00 00 00 00 7D"), -1, 1), 1);
    EXPECT_EQ(readCount(fromHex("69 00 00 00 01"), -1, 0), -1);

    const S32 cap = KZSDParser::DEFAULT_MAX_DEPTH;
    {
        kztest::KZLogCapture log;
        EXPECT_EQ(readCount(nestedArrays(cap)), cap) << "exactly the cap";
        EXPECT_FALSE(log.contains("Nesting deeper"));
    }
    for (const int levels : {cap + 1, 200, 100000})
    {
        kztest::KZLogCapture log;
        KZSD value;
        EXPECT_EQ(readBinary(nestedArrays(levels), value), -1) << levels;
        EXPECT_TRUE(value.isUndefined()) << levels;
        EXPECT_EQ(log.count("Nesting deeper than 96 levels"), 1u) << levels;
    }
    EXPECT_EQ(readCount(nestedArrays(200), -1, 200), 200) << "a limit the caller chose is honoured";
}

TEST(KZSDBinaryParser, ValuesCutShortFailWithTheirMessage)
{
    const struct
    {
        const char* what;
        const char* dump;
        const char* message;
    } cases[] = {
        {"an integer", "69 00 00", "STREAM FAILURE reading binary integer."},
        {"a real", "72 3F F0", "STREAM FAILURE reading binary real."},
        {"a UUID", "75 01 02 03", "STREAM FAILURE reading binary uuid."},
        {"a date", "64 00 00", "STREAM FAILURE reading binary date."},
        {"a string", "73 00 00 00 05 61 62", "STREAM FAILURE reading binary string."},
        {"a string's length", "73 00 00", "STREAM FAILURE reading binary string."},
        {"a URI", "6C 00 00 00 05 61", "STREAM FAILURE reading binary link."},
        {"binary", "62 00 00 00 05 61", "STREAM FAILURE reading binary."},
        {"a notation-style string", "27 61 62", "STREAM FAILURE reading binary (notation-style) string."},
        {"a map", "7B 00 00 00 01 6B 00 00 00 01 61 69 00", "STREAM FAILURE reading binary map."},
        {"an array", "5B 00 00 00 02 31 69 00", "STREAM FAILURE reading binary array."},
    };
    for (const auto& c : cases)
    {
        kztest::KZLogCapture log;
        KZSD value;
        EXPECT_EQ(readBinary(fromHex(c.dump), value), -1) << c.what;
        EXPECT_TRUE(value.isUndefined()) << c.what;
        EXPECT_EQ(log.count(c.message), 1u) << c.what;
        EXPECT_EQ(log.levels().back(), KZError::LEVEL_INFO) << c.what;
    }

    kztest::KZLogCapture log;
    EXPECT_EQ(readCount("x"), -1);
    EXPECT_TRUE(log.contains("Unrecognized character while parsing: int(120)"));
}

TEST(KZSDBinaryParser, OutsideInputFailsCleanly)
{
    const struct
    {
        const char* what;
        const char* dump;
    } cases[] = {
        {"a string declared 4 GB", "73 FF FF FF FF 61 62 63 64 65"},
        {"a string declared 2 GB", "73 7F FF FF FF 61 62 63 64 65"},
        {"binary declared 2 GB", "62 7F FF FF FF 61 62 63 64 65"},
        {"a URI declared 2 GB", "6C 7F FF FF FF 61 62 63 64 65"},
        {"a key declared 2 GB", "7B 00 00 00 01 6B 7F FF FF FF 61"},
        {"an array declared 2 G elements", "5B 7F FF FF FF 31 31 31 5D"},
        {"a map declared 2 G entries", "7B 7F FF FF FF 6B 00 00 00 00 31"},
        {"an unknown tag", "78"},
        {"a stray closing brace", "7D"},
        {"a stray closing bracket", "5D"},
        {"a NUL byte", "00"},
        {"a bad member", "5B 00 00 00 01 78 5D"},
    };
    for (const auto& c : cases)
    {
        kztest::KZAllocationWatch watch;
        KZSD value;
        EXPECT_EQ(readBinary(fromHex(c.dump), value), -1) << c.what;
        EXPECT_TRUE(value.isUndefined()) << c.what;
        EXPECT_LT(watch.largest(), size_t(1) << 20) << c.what;
        if (kztest::KZAllocationWatch::available())
        {
            EXPECT_GT(watch.largest(), 0u) << c.what << ": the watch sees the reader's allocations";
        }
    }

    // Every cut of a well-formed value fails or reads nothing.
    const std::string whole = binary(mapOf({{"a", arrayOf({1, 2.5, "xy", KZSD()})},
                                            {"b", KZSD(KZSD::Binary{0, 1, 2})},
                                            {"d", KZDate(1.0)},
                                            {"u", KZUUID("01234567-89ab-cdef-0123-456789abcdef")},
                                            {"l", KZURI("http://h/")},
                                            {"t", true}}));
    for (size_t length = 0; length < whole.size(); ++length)
    {
        KZSD value;
        EXPECT_LE(readBinary(whole.substr(0, length), value), 0) << length;
        EXPECT_TRUE(value.isUndefined()) << length;
    }
    EXPECT_GT(readCount(whole), 0);

    // Noise made of tags and small or huge length bytes never crashes a
    // reader and never leaves a half-built value behind a failure.
    std::mt19937 random(20240501);
    const std::string alphabet = fromHex("21 30 31 69 72 73 75 64 6C 62 7B 7D 5B 5D 6B 27 22 00 01 7F 80 FF");
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<size_t> length(1, 48);
    for (int round = 0; round < 3000; ++round)
    {
        std::string bytes;
        for (size_t i = length(random); i > 0; --i)
            bytes.push_back(alphabet[pick(random)]);
        kztest::KZAllocationWatch watch;
        KZSD value;
        const S32 count = readBinary(bytes, value);
        EXPECT_GE(count, -1);
        if (count < 0)
        {
            EXPECT_TRUE(value.isUndefined());
        }
        EXPECT_LT(watch.largest(), size_t(1) << 20);
    }
}
