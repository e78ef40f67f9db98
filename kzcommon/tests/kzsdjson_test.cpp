#include "kzlogcapture.h"
#include "kzsdbuild.h"
#include "kzsdjson.h"
#include "kzsdshow.h"
#include "kzsdutil.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

using kztest::arrayOf;
using kztest::mapOf;
using kztest::shown;

namespace
{
    const char* const kUuidText = "6bc2b0b4-8d1f-4d54-9a43-1d7c8a5b2f10";

    std::string json(const KZSD& value)
    {
        return boost::json::serialize(KzsdToJson(value));
    }

    KZSD fromText(const std::string& text)
    {
        return KzsdFromJson(boost::json::parse(text));
    }
}

TEST(KZSDJson, ToJsonByKind)
{
    const struct
    {
        const char* shows;
        KZSD value;
        const char* text;
    } cases[] = {
        {"undefined", KZSD(), "null"},
        {"boolean", true, "true"},
        {"integer", -42, "-42"},
        {"real", 2.5, "2.5E0"},
        {"string", "a \"quoted\" text", "\"a \\\"quoted\\\" text\""},
        {"UUID", KZUUID(kUuidText), "\"6bc2b0b4-8d1f-4d54-9a43-1d7c8a5b2f10\""},
        {"date", KZDate(0.0), "\"1970-01-01T00:00:00Z\""},
        {"URI", KZURI("http://example.com/a?b=c"), "\"http://example.com/a?b=c\""},
        {"binary as Base64", KZSD::Binary{0x00, 0x01, 0x02, 0xFF}, "\"AAEC/w==\""},
        {"empty binary", KZSD::Binary(), "\"\""},
        {"map in key order", mapOf({{"b", 1}, {"a", arrayOf({true, KZSD()})}}), "{\"a\":[true,null],\"b\":1}"},
        {"empty containers", arrayOf({KZSD::emptyMap(), KZSD::emptyArray()}), "[{},[]]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, json(c.value)) << c.shows;

    const boost::json::value object = KzsdToJson(mapOf({{"id", KZUUID(kUuidText)}}));
    ASSERT_TRUE(object.is_object());
    ASSERT_TRUE(object.at("id").is_string());
    EXPECT_EQ(36u, object.at("id").as_string().size());
    EXPECT_TRUE(KzsdToJson(KZSD(3)).is_int64());

    const KZSD back = KzsdFromJson(object);
    EXPECT_TRUE(back["id"].isString());
    EXPECT_EQ(kUuidText, back["id"].asString());
}

TEST(KZSDJson, FromJsonByKind)
{
    const struct
    {
        const char* shows;
        const char* text;
        KZSD expected; // compared kind and value, reals exactly
    } cases[] = {
        {"null", "null", KZSD()},
        {"false", "false", false},
        {"a real", "2.5", 2.5},
        {"an integer", "3", 3},
        {"the largest integer", "2147483647", 2147483647},
        {"the smallest integer", "-2147483648", static_cast<S32>(-2147483647 - 1)},
        {"just above the integers", "2147483648", 2147483648.0},
        {"past 32 bits", "4294967297", 4294967297.0},
        {"past 32 bits, negative", "-4294967297", -4294967297.0},
        {"unsigned past the signed 64-bit range", "18446744073709551615", 18446744073709551615.0},
        {"a string stays a string", "\"6bc2b0b4-8d1f-4d54-9a43-1d7c8a5b2f10\"", kUuidText},
        {"an array in order", "[1,\"two\",[],{}]", arrayOf({1, "two", KZSD::emptyArray(), KZSD::emptyMap()})},
        {"an object", "{\"b\":true,\"a\":null}", mapOf({{"a", KZSD()}, {"b", true}})},
    };
    for (const auto& c : cases)
    {
        const KZSD value = fromText(c.text);
        EXPECT_TRUE(kzsd_equals(c.expected, value)) << c.shows << ": " << shown(value);
    }
}

TEST(KZSDJson, ValuesWithoutTextKindsRoundTrip)
{
    const KZSD value = mapOf({{"n", 3}, {"r", 0.125}, {"list", arrayOf({"x", false, KZSD()})}, {"m", KZSD::emptyMap()}});
    EXPECT_TRUE(kzsd_equals(value, KzsdFromJson(KzsdToJson(value))));
}

TEST(KZSDJson, NestingIsCapped)
{
    auto nestedJson = [](int levels)
    {
        boost::json::value value = 7;
        for (int level = 1; level < levels; ++level)
        {
            boost::json::array outer;
            outer.emplace_back(std::move(value));
            value = std::move(outer);
        }
        return value;
    };
    auto nestedSD = [](int levels) { return kztest::nestedArrays(levels, 7); };
    auto innermost = [](std::string text) { return text.substr(text.find_first_not_of('['), 4); };

    kztest::KZLogCapture capture;
    EXPECT_EQ("i7]]", innermost(shown(KzsdFromJson(nestedJson(96)))));
    EXPECT_EQ("7]]]", innermost(json(nestedSD(96))));
    EXPECT_TRUE(capture.lines().empty());

    EXPECT_EQ("!]]]", innermost(shown(KzsdFromJson(nestedJson(97)))));
    EXPECT_EQ(1u, capture.count("JSON nested deeper than 96 levels"));
    EXPECT_EQ("null", innermost(json(nestedSD(5000))));
    EXPECT_EQ(1u, capture.count("KZSD nested deeper than 96 levels"));
    EXPECT_EQ(2u, capture.count("WARNING"));
}
