#include "kzlogcapture.h"
#include "kzsdbuild.h"
#include "kzsdserialize.h"
#include "kzsdshow.h"
#include "kzsdutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

using kztest::arrayOf;
using kztest::mapOf;
using kztest::shown;

namespace
{
    KZSD nested(int levels)
    {
        return kztest::nestedArrays(levels, 7);
    }

    // The integer at the bottom of a value made by nested(), or undefined
    // where the chain stops early.
    KZSD bottom(const KZSD& value)
    {
        const KZSD* position = &value;
        while (position->isArray() && position->size() == 1)
            position = &(*position)[0];
        return *position;
    }

    const KZSD kUuid = KZSD(KZUUID("6bc2b0b4-8d1f-4d54-9a43-1d7c8a5b2f10"));
    const KZSD kDate = KZSD(KZDate(1.0));
    const KZSD kUri = KZSD(KZURI("http://example.com/a"));
    const KZSD kBinary = KZSD(KZSD::Binary{1, 2, 3});
}

TEST(KZSDUtil, IntegersPackBigEndian)
{
    const KZSD packed = kz_sd_from_U32(258);
    EXPECT_EQ((KZSD::Binary{0, 0, 1, 2}), packed.asBinary());
    EXPECT_EQ(258u, kz_U32_from_sd(packed));

    const KZSD wide = kz_sd_from_U64(0x0102030405060708ull);
    EXPECT_EQ((KZSD::Binary{1, 2, 3, 4, 5, 6, 7, 8}), wide.asBinary());
    EXPECT_EQ(0x0102030405060708ull, kz_U64_from_sd(wide));

    const struct
    {
        const char* shows;
        KZSD value;
        U32 u32;
        U64 u64;
    } cases[] = {
        {"3 bytes are too short", KZSD(KZSD::Binary{1, 2, 3}), 0, 0},
        {"6 bytes: the first 4 count", KZSD(KZSD::Binary{0, 0, 1, 2, 9, 9}), 258, 0},
        {"7 bytes are too short for 64 bits", KZSD(KZSD::Binary{1, 2, 3, 4, 5, 6, 7}), 0x01020304u, 0},
        {"9 bytes: the first 8 count", KZSD(KZSD::Binary{0, 0, 0, 0, 0, 0, 1, 0, 9}), 0, 256},
        {"a String", KZSD("\x01\x02\x03\x04\x05\x06\x07\x08"), 0, 0},
        {"undefined", KZSD(), 0, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.u32, kz_U32_from_sd(c.value)) << c.shows;
        EXPECT_EQ(c.u64, kz_U64_from_sd(c.value)) << c.shows;
    }
}

TEST(KZSDUtil, AddressesKeepMemoryOrder)
{
    const U32 address = 0x0A000001;
    const KZSD packed = kz_sd_from_ipaddr(address);
    ASSERT_EQ(4u, packed.asBinary().size());
    EXPECT_EQ(0, std::memcmp(&address, packed.asBinary().data(), 4));
    EXPECT_EQ(address, kz_ipaddr_from_sd(packed));
    EXPECT_EQ(0u, kz_ipaddr_from_sd(KZSD(KZSD::Binary{1, 2, 3})));
}

TEST(KZSDUtil, TextDumps)
{
    const KZSD value = mapOf({{"a", 1}, {"b", KZSD(KZSD::Binary{0xAB})}});
    std::ostringstream compact;
    KZSDSerialize::toXML(value, compact);
    EXPECT_EQ(compact.str(), kz_print_sd(value));

    std::ostringstream pretty;
    KZSDSerialize::toPrettyXML(value, pretty);
    EXPECT_EQ(pretty.str(), kz_pretty_print_sd(value));
    EXPECT_NE(std::string::npos, pretty.str().find("\n    "));

    std::ostringstream streamed;
    streamed << value;
    EXPECT_EQ(streamed.str(), kz_stream_notation_sd(value));
    EXPECT_EQ("{'a':i1,'b':b16\"AB\"}", kz_stream_notation_sd(value));
}

TEST(KZSDUtil, DumpsAreCutToTheirBuffers)
{
    const KZSD longValue(std::string(200000, 'x'));
    std::ostringstream compact;
    KZSDSerialize::toXML(longValue, compact);
    EXPECT_EQ(compact.str().substr(0, 10239), kz_print_sd(longValue));

    std::ostringstream pretty;
    KZSDSerialize::toPrettyXML(longValue, pretty);
    EXPECT_EQ(pretty.str().substr(0, 102399), kz_pretty_print_sd(longValue));

    // The notation text has no limit.
    EXPECT_GT(kz_stream_notation_sd(longValue).size(), 200000u);
}

TEST(KZSDUtil, MatchesReportsTheFirstMismatch)
{
    const struct
    {
        const char* shows;
        KZSD prototype;
        KZSD data;
        const char* prefix;
        const char* report;
    } cases[] = {
        {"undefined prototype, undefined data", KZSD(), KZSD(), "", ""},
        {"undefined prototype, a map", KZSD(), mapOf({{"a", 1}}), "", ""},
        {"empty array prototype, any array", KZSD::emptyArray(), arrayOf({1, 2}), "", ""},
        {"empty array prototype, a map", KZSD::emptyArray(), KZSD::emptyMap(), "", "Array required instead of Map"},
        {"array too short", arrayOf({1, 2}), arrayOf({1}), "", "Array size 2 required instead of Array size 1"},
        {"extra array elements are not examined", arrayOf({1}), arrayOf({1, kBinary}), "", ""},
        {"an element names only its own step", arrayOf({1, arrayOf({kUuid})}), arrayOf({1, arrayOf({3})}), "x",
         "[0]: UUID (or String) required instead of Integer"},
        {"missing keys in key order", mapOf({{"c", 1}, {"a", 1}, {"b", 1}}), mapOf({{"b", 1}}), "",
         "Map missing keys: a, c"},
        {"missing keys after a prefix", mapOf({{"a", 1}, {"b", 1}, {"c", 1}}), mapOf({{"b", 1}}), "['x']",
         "['x']: Map missing keys: a, c"},
        {"map prototype, an array", KZSD::emptyMap(), KZSD::emptyArray(), "p", "p: Map required instead of Array"},
        {"a member reports its key", mapOf({{"age", 1}}), mapOf({{"age", KZSD::emptyMap()}}), "",
         "['age']: Integer (or Boolean, Real, String) required instead of Map"},
        {"extra keys are allowed", mapOf({{"a", "s"}}), mapOf({{"a", 2}, {"z", kBinary}}), "", ""},
        {"String accepts a Boolean", "s", true, "", ""},
        {"String accepts an Integer", "s", 1, "", ""},
        {"String accepts a Real", "s", 1.5, "", ""},
        {"String accepts a UUID", "s", kUuid, "", ""},
        {"String accepts a Date", "s", kDate, "", ""},
        {"String accepts a URI", "s", kUri, "", ""},
        {"String refuses a Binary", "s", kBinary, "",
         "String (or Boolean, Integer, Real, UUID, Date, URI) required instead of Binary"},
        {"Integer accepts a String", 1, "text", "", ""},
        {"Boolean refuses a UUID", true, kUuid, "",
         "Boolean (or Integer, Real, String) required instead of UUID"},
        {"Real refuses undefined", 1.5, KZSD(), "", "Real (or Boolean, Integer, String) required instead of Undefined"},
        {"UUID refuses an Integer", kUuid, 3, "", "UUID (or String) required instead of Integer"},
        {"Date accepts a String", kDate, "2024-01-01", "", ""},
        {"URI refuses a Date", kUri, kDate, "", "URI (or String) required instead of Date"},
        {"Binary accepts only a Binary", kBinary, KZSD(KZSD::Binary()), "", ""},
        {"Binary refuses a String", kBinary, "s", "", "Binary required instead of String"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.report, kzsd_matches(c.prototype, c.data, c.prefix)) << c.shows;
}

TEST(KZSDUtil, EqualsComparesDeeply)
{
    const struct
    {
        const char* shows;
        KZSD lhs;
        KZSD rhs;
        int bits;
        bool equal;
    } cases[] = {
        {"Integer 1 and Real 1.0 differ in kind", 1, 1.0, -1, false},
        {"undefined", KZSD(), KZSD(), -1, true},
        {"exact reals", 1.5, 1.5, -1, true},
        {"NaN equals nothing", std::nan(""), std::nan(""), -1, false},
        {"NaN equals nothing with bits", std::nan(""), std::nan(""), 4, false},
        {"0.25 apart with bits 2", 1.0, 1.25, 2, true},
        {"0.25 apart with bits 3", 1.0, 1.25, 3, false},
        {"1.0 apart with bits 8", 1.0, 2.0, 8, false},
        {"2^32 apart with bits 0", 1.0, 4294967297.0, 0, false},
        {"tolerance keeps shrinking past 30 bits", 1.0, 1.0 + std::ldexp(1.0, -40), 40, true},
        {"tolerance keeps shrinking past 30 bits, too far", 1.0, 1.0 + std::ldexp(1.0, -38), 40, false},
        {"strings", "abc", "abc", -1, true},
        {"strings differ", "abc", "abd", -1, false},
        {"booleans", true, false, -1, false},
        {"UUIDs", kUuid, KZSD(KZUUID("6bc2b0b4-8d1f-4d54-9a43-1d7c8a5b2f10")), -1, true},
        {"dates", kDate, KZSD(KZDate(1.0)), -1, true},
        {"dates differ", kDate, KZSD(KZDate(2.0)), -1, false},
        {"URIs", kUri, KZSD(KZURI("http://example.com/a")), -1, true},
        {"binaries", kBinary, KZSD(KZSD::Binary{1, 2, 3}), -1, true},
        {"binaries of different lengths", kBinary, KZSD(KZSD::Binary{1, 2}), -1, false},
        {"two empty maps", KZSD::emptyMap(), KZSD::emptyMap(), -1, true},
        {"an extra key on the left", mapOf({{"a", 1}, {"b", 2}}), mapOf({{"a", 1}}), -1, false},
        {"an extra key on the right", mapOf({{"a", 1}}), mapOf({{"a", 1}, {"b", 2}}), -1, false},
        {"same count, other key", mapOf({{"a", 1}}), mapOf({{"b", 1}}), -1, false},
        {"maps compare members with the bits", mapOf({{"a", 1.0}}), mapOf({{"a", 1.25}}), 2, true},
        {"arrays", arrayOf({1, "x", arrayOf({2.0})}), arrayOf({1, "x", arrayOf({2.0})}), -1, true},
        {"arrays of different lengths", arrayOf({1, 2}), arrayOf({1}), -1, false},
        {"arrays compare elements with the bits", arrayOf({1.0}), arrayOf({1.25}), 3, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.equal, kzsd_equals(c.lhs, c.rhs, c.bits)) << c.shows;
        EXPECT_EQ(c.equal, kzsd_equals(c.rhs, c.lhs, c.bits)) << c.shows << ", swapped";
    }
}

TEST(KZSDUtil, DrillCreatesTheMissingSteps)
{
    KZSD blob;
    KZSD& entry = kzsd::drill_ref(blob, "a");
    EXPECT_EQ("{'a':!}", shown(blob));
    entry = 5;
    EXPECT_EQ(5, blob["a"].asInteger());

    KZSD& element = kzsd::drill_ref(blob, arrayOf({"a", 2}));
    EXPECT_EQ("{'a':[!,!,!]}", shown(blob));
    element = "here";
    EXPECT_EQ("here", blob["a"][2].asString());

    // An undefined path is empty: the blob itself.
    EXPECT_EQ(&blob, &kzsd::drill_ref(blob, KZSD()));
    // A negative index refers to element 0.
    EXPECT_EQ(&blob["a"][0], &kzsd::drill_ref(blob, arrayOf({"a", -1})));

    const KZSD reached = kzsd::drill(blob, arrayOf({"a", 2}));
    EXPECT_EQ("here", reached.asString());
    EXPECT_TRUE(kzsd::drill(blob, arrayOf({"missing", "deeper"})).isUndefined());
    EXPECT_TRUE(blob["missing"].has("deeper"));
    EXPECT_TRUE(blob["missing"]["deeper"].isUndefined());
}

TEST(KZSDUtil, DrillSkipsABadPathElementWithAWarning)
{
    kztest::KZLogCapture capture;
    KZSD blob = mapOf({{"a", mapOf({{"b", 1}})}});
    const struct
    {
        const char* shows;
        KZSD path;
        const char* reported;
    } cases[] = {
        {"a Real", arrayOf({"a", 1.5, "b"}), "path[1] bad type Real"},
        {"a Map", arrayOf({KZSD::emptyMap(), "a", "b"}), "path[0] bad type Map"},
        {"a Boolean alone", true, "path[0] bad type Boolean"},
    };
    for (const auto& c : cases)
    {
        capture.clear();
        const KZSD& reached = kzsd::drill_ref(blob, c.path);
        EXPECT_EQ(1u, capture.count("WARNING")) << c.shows;
        EXPECT_EQ(1u, capture.count(c.reported)) << c.shows;
        EXPECT_TRUE(capture.contains("#kzsdutil#")) << c.shows;
        EXPECT_TRUE(capture.contains("drill(")) << c.shows;
        if (c.path.isArray())
        {
            EXPECT_EQ(1, reached.asInteger()) << c.shows;
        }
        else
        {
            EXPECT_EQ(&blob, &reached) << c.shows;
        }
    }
    EXPECT_FALSE(capture.contains("ERROR"));
}

TEST(KZSDUtil, CloneFiltersEveryMapLevel)
{
    const KZSD value = mapOf({{"name", "top"},
                              {"hidden", "secret"},
                              {"inner", mapOf({{"name", "in"}, {"hidden", 1}, {"other", 2}})},
                              {"list", arrayOf({mapOf({{"name", "e0"}, {"hidden", 3}}), mapOf({{"other", 4}}), 5})}});
    const struct
    {
        const char* shows;
        KZSD filter;
        const char* expected;
    } cases[] = {
        {"no filter", KZSD(), "{'hidden':'secret','inner':{'hidden':i1,'name':'in','other':i2},'list':[{'hidden':i3,"
                              "'name':'e0'},{'other':i4},i5],'name':'top'}"},
        {"everything but hidden", mapOf({{"*", true}, {"hidden", false}}),
         "{'inner':{'name':'in','other':i2},'list':[{'name':'e0'},{'other':i4},i5],'name':'top'}"},
        {"only name", mapOf({{"name", true}}), "{'name':'top'}"},
        {"a filter that is not a map keeps everything", "name",
         "{'hidden':'secret','inner':{'hidden':i1,'name':'in','other':i2},'list':[{'hidden':i3,'name':'e0'},"
         "{'other':i4},i5],'name':'top'}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, shown(kzsd_clone(value, c.filter))) << c.shows;

    // Arrays keep every element, each map in them filtered.
    EXPECT_EQ("[{'name':'e0'},{},i5]", shown(kzsd_clone(value["list"], mapOf({{"name", true}}))));
}

TEST(KZSDUtil, CloneCopiesBytesAndShallowSharesElements)
{
    const KZSD source = arrayOf({kBinary, "text", mapOf({{"k", kBinary}})});

    const KZSD deep = kzsd_clone(source, KZSD());
    EXPECT_TRUE(kzsd_equals(source, deep));
    EXPECT_NE(&source[0].asBinary(), &deep[0].asBinary());
    EXPECT_NE(&source[2]["k"].asBinary(), &deep[2]["k"].asBinary());
    EXPECT_EQ(&source[1].asStringRef(), &deep[1].asStringRef()) << "scalars share their implementation";

    const KZSD shallow = kzsd_shallow(source, KZSD());
    EXPECT_TRUE(kzsd_equals(source, shallow));
    EXPECT_EQ(&source[1].asStringRef(), &shallow[1].asStringRef());
    EXPECT_EQ(&source[0].asBinary(), &shallow[0].asBinary());
    EXPECT_EQ(&source[2]["k"].asBinary(), &shallow[2]["k"].asBinary());

    const KZSD map = mapOf({{"keep", kBinary}, {"drop", 1}});
    const KZSD filtered = kzsd_shallow(map, mapOf({{"keep", true}}));
    EXPECT_EQ("{'keep':b16\"010203\"}", shown(filtered));
    EXPECT_EQ(&map["keep"].asBinary(), &filtered["keep"].asBinary());

    EXPECT_EQ(&kBinary.asBinary(), &kzsd_shallow(kBinary, KZSD()).asBinary());
}

TEST(KZSDUtil, RecursionStopsAtTheNestingCap)
{
    const KZSD deepest = nested(96);
    const KZSD tooDeep = nested(97);
    const KZSD huge = nested(100000);

    EXPECT_EQ("", kzsd_matches(deepest, nested(96), ""));
    EXPECT_EQ("[0]: Value nested deeper than 96 levels", kzsd_matches(tooDeep, nested(97), ""));
    EXPECT_EQ("[0]: Value nested deeper than 96 levels", kzsd_matches(huge, huge, ""));

    {
        kztest::KZLogCapture capture;
        EXPECT_TRUE(kzsd_equals(deepest, nested(96)));
        EXPECT_TRUE(capture.lines().empty());
        EXPECT_FALSE(kzsd_equals(tooDeep, nested(97)));
        EXPECT_FALSE(kzsd_equals(huge, huge));
        EXPECT_EQ(2u, capture.count("WARNING"));
        EXPECT_EQ(2u, capture.count("nested deeper than 96 levels"));
    }
    {
        kztest::KZLogCapture capture;
        EXPECT_EQ(7, bottom(kzsd_clone(deepest, KZSD())).asInteger());
        EXPECT_TRUE(capture.lines().empty());
        EXPECT_TRUE(bottom(kzsd_clone(tooDeep, KZSD())).isUndefined());
        EXPECT_TRUE(bottom(kzsd_clone(huge, KZSD())).isUndefined());
        EXPECT_EQ(2u, capture.count("WARNING"));
        EXPECT_EQ(2u, capture.count("nested deeper than 96 levels"));
    }
}
