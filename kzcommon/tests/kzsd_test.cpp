#include "kzsd.h"

#include "kzsdbuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using kztest::arrayOf;
using kztest::mapOf;

namespace
{
    struct ScalarCase
    {
        const char* shows;
        KZSD value;
        bool boolean;
        S32 integer;
        F64 real;
        std::string text;
    };
}

TEST(KZSD, ScalarConversions)
{
    const KZUUID id("01234567-89ab-cdef-0123-456789abcdef");
    const std::vector<ScalarCase> cases = {
        {"undefined", KZSD(), false, 0, 0.0, ""},
        {"true", KZSD(true), true, 1, 1.0, "true"},
        {"false gives the empty text", KZSD(false), false, 0, 0.0, ""},
        {"integer", KZSD(-7), true, -7, -7.0, "-7"},
        {"zero integer", KZSD(0), false, 0, 0.0, "0"},
        {"real truncates toward zero", KZSD(2.9), true, 2, 2.9, "2.9"},
        {"negative real", KZSD(-2.9), true, -2, -2.9, "-2.9"},
        {"half", KZSD(0.5), true, 0, 0.5, "0.5"},
        {"negative zero is false", KZSD(-0.0), false, 0, -0.0, "-0"},
        {"real out of range", KZSD(3e10), true, std::numeric_limits<S32>::min(), 3e10, "3e+10"},
        {"large real text", KZSD(1234567.0), true, 1234567, 1234567.0, "1.23457e+06"},
        {"string false is true", KZSD("false"), true, 0, 0.0, "false"},
        {"string 0 is true", KZSD("0"), true, 0, 0.0, "0"},
        {"string with exponent", KZSD("1e3"), true, 1000, 1000.0, "1e3"},
        {"string with trailing garbage", KZSD("12abc"), true, 0, 0.0, "12abc"},
        {"string 3.9", KZSD("3.9"), true, 3, 3.9, "3.9"},
        {"string -3.9", KZSD("-3.9"), true, -3, -3.9, "-3.9"},
        {"empty string", KZSD(""), false, 0, 0.0, ""},
        {"uuid", KZSD(id), false, 0, 0.0, "01234567-89ab-cdef-0123-456789abcdef"},
        {"binary", KZSD(KZSD::Binary{1, 2, 3}), false, 0, 0.0, ""},
        {"empty map", KZSD::emptyMap(), false, 0, 0.0, ""},
        {"map with an entry", mapOf({{"a", 1}}), true, 0, 0.0, ""},
        {"array with an element", arrayOf({KZSD()}), true, 0, 0.0, ""},
    };
    for (const ScalarCase& c : cases)
    {
        EXPECT_EQ(c.boolean, c.value.asBoolean()) << c.shows;
        EXPECT_EQ(c.integer, c.value.asInteger()) << c.shows;
        EXPECT_DOUBLE_EQ(c.real, c.value.asReal()) << c.shows;
        EXPECT_EQ(c.text, c.value.asString()) << c.shows;
    }
    EXPECT_EQ(0, KZSD(std::nan("")).asInteger());
    EXPECT_FALSE(KZSD(std::nan("")).asBoolean());
}

TEST(KZSD, StringToReal)
{
    const struct
    {
        const char* text;
        F64 value;
    } cases[] = {{" 42", 42.0}, {"42 ", 0.0}, {"1.5x", 0.0}, {"", 0.0}, {"1e3", 1000.0}, {"-2.25", -2.25}, {"abc", 0.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.value, kzsd::string_to_real(c.text)) << '"' << c.text << '"';
}

TEST(KZSD, KindsAndNames)
{
    const KZSD values[] = {KZSD(), KZSD(true), KZSD(1), KZSD(1.5), KZSD("s"), KZSD(KZUUID()), KZSD(KZDate()),
                           KZSD(KZURI("http://h/")), KZSD(KZSD::Binary{}), KZSD::emptyMap(), KZSD::emptyArray()};
    const char* names[] = {"Undefined", "Boolean", "Integer", "Real", "String", "UUID",
                           "Date",      "URI",     "Binary",  "Map",  "Array"};
    for (int kind = 0; kind <= 10; ++kind)
    {
        EXPECT_EQ(kind, values[kind].type());
        EXPECT_EQ(names[kind], KZSD::typeString(static_cast<KZSD::Type>(kind)));
    }
    EXPECT_EQ("** invalid type value 11", KZSD::typeString(static_cast<KZSD::Type>(11)));
    EXPECT_EQ(KZSD::TypeString, KZSD(static_cast<const char*>(nullptr)).type());
    EXPECT_EQ(0u, KZSD(static_cast<const char*>(nullptr)).size());
}

TEST(KZSD, ConversionsToOtherTypes)
{
    const KZSD uuidText("01234567-89ab-cdef-0123-456789abcdef");
    EXPECT_EQ(KZUUID("01234567-89ab-cdef-0123-456789abcdef"), uuidText.asUUID());
    EXPECT_EQ("http://host/p", KZSD("http://host/p").asURI().asString());
    EXPECT_EQ("text", KZSD("text").asStringRef());
    EXPECT_TRUE(KZSD(5).asStringRef().empty());
    EXPECT_TRUE(KZSD(5).asUUID().isNull());
    EXPECT_DOUBLE_EQ(0.0, KZSD(5).asDate().secondsSinceEpoch());
    EXPECT_EQ((KZSD::Binary{9, 8}), KZSD(KZSD::Binary{9, 8}).asBinary());
    EXPECT_TRUE(KZSD("abc").asBinary().empty());
    const KZSD date(KZDate(86400.0));
    EXPECT_EQ(86400, date.asInteger());
    EXPECT_DOUBLE_EQ(86400.0, date.asReal());
}

TEST(KZSD, CopiesAreIndependent)
{
    KZSD original = mapOf({{"x", mapOf({{"inner", 1}})}});
    KZSD copy = original;
    copy["k"] = 5;
    copy["x"]["y"] = 2;
    EXPECT_FALSE(original.has("k"));
    EXPECT_FALSE(original["x"].has("y"));
    EXPECT_TRUE(copy["x"].has("y"));
    EXPECT_EQ(1, copy["x"]["inner"].asInteger());

    KZSD text("abc");
    KZSD textCopy = text;
    textCopy = "changed";
    EXPECT_EQ("abc", text.asString());

    KZSD self = original;
    self = self;
    EXPECT_TRUE(self.has("x"));
}

TEST(KZSD, MapAccess)
{
    const KZSD readOnly = KZSD::emptyMap();
    EXPECT_TRUE(readOnly["missing"].isUndefined());
    EXPECT_EQ(0u, readOnly.size());

    KZSD integer = 7;
    integer["key"];
    EXPECT_TRUE(integer.isMap());
    EXPECT_EQ(1u, integer.size());
    EXPECT_TRUE(integer.has("key"));

    KZSD map = mapOf({{"k", 1}});
    EXPECT_FALSE(map.insert("k", 2).second);
    map.with("k", 2).with("j", 3);
    EXPECT_EQ(1, map["k"].asInteger());
    EXPECT_EQ(3, map["j"].asInteger());

    KZSD erased = 4;
    erased.erase("anything");
    EXPECT_TRUE(erased.isMap());
    EXPECT_EQ(0u, erased.size());

    const KZSD array = arrayOf({1});
    EXPECT_FALSE(array.has("0"));
    EXPECT_TRUE(array.get("0").isUndefined());
    EXPECT_TRUE(array["0"].isUndefined());

    KZSD viaNull = 3;
    EXPECT_EQ(&viaNull, &viaNull[static_cast<const char*>(nullptr)]);
}

TEST(KZSD, MapKeysIterateAsBytes)
{
    KZSD map = KZSD::emptyMap();
    for (const char* key : {"b", "B", "a", ""})
        map[key] = 1;
    std::vector<std::string> keys;
    const KZSD& readOnly = map;
    for (auto it = readOnly.beginMap(); it != readOnly.endMap(); ++it)
        keys.push_back(it->first);
    EXPECT_EQ((std::vector<std::string>{"", "B", "a", "b"}), keys);

    KZSD undefined;
    const KZSD& constUndefined = undefined;
    EXPECT_EQ(constUndefined.beginMap(), constUndefined.endMap());
    EXPECT_TRUE(undefined.isUndefined()) << "read-only iteration leaves the value undefined";
    undefined.beginMap();
    EXPECT_TRUE(undefined.isMap());
}

TEST(KZSD, ArrayAccess)
{
    KZSD grown;
    grown[5];
    EXPECT_TRUE(grown.isArray());
    EXPECT_EQ(6u, grown.size());

    KZSD huge;
    huge[static_cast<size_t>(4294967296ull)] = 1;
    EXPECT_EQ(1u, huge.size());
    EXPECT_EQ(1, huge[0].asInteger());
    const KZSD& constHuge = huge;
    EXPECT_TRUE(constHuge[static_cast<size_t>(4294967296ull)].isUndefined());

    EXPECT_TRUE(huge.get(-1).isUndefined());
    KZSD negative;
    negative.set(-1, 5);
    EXPECT_TRUE(negative.isArray());
    EXPECT_EQ(0u, negative.size());

    KZSD two = arrayOf({1, 2});
    two.insert(2, KZSD(9));
    ASSERT_EQ(4u, two.size());
    EXPECT_EQ(9, two[2].asInteger());
    EXPECT_TRUE(two[3].isUndefined());

    KZSD empty = KZSD::emptyArray();
    empty.insert(0, KZSD("v"));
    ASSERT_EQ(2u, empty.size());
    EXPECT_EQ("v", empty[0].asString());
    EXPECT_TRUE(empty[1].isUndefined());

    KZSD list;
    KZSD& last = list.append(3);
    last = 4;
    EXPECT_EQ(4, list[0].asInteger());

    KZSD text("abc");
    EXPECT_EQ(3u, text.size());
    text.erase(0);
    EXPECT_TRUE(text.isArray());
    EXPECT_EQ(0u, text.size());

    EXPECT_EQ(0u, KZSD(KZSD::Binary(10, 0)).size());
}

TEST(KZSD, AssignmentChangesKind)
{
    KZSD value = 1.5;
    value = 3;
    EXPECT_TRUE(value.isInteger());
    value = std::string("s");
    EXPECT_TRUE(value.isString());
    value.clear();
    EXPECT_TRUE(value.isUndefined());

    KZSD moved = mapOf({{"a", 1}});
    KZSD target = std::move(moved);
    EXPECT_TRUE(moved.isUndefined());
    EXPECT_TRUE(target.has("a"));
}

TEST(KZSD, XmlRpcValueText)
{
    EXPECT_EQ("<value><nil/></value>", KZSD().asXMLRPCValue());
    KZSD map = KZSD::emptyMap();
    map["b"] = arrayOf({true});
    map["a"] = 1;
    EXPECT_EQ("<value><struct><member><name>a</name><value><int>1</int></value></member>"
              "<member><name>b</name><value><array><data><value><boolean>1</boolean></value></data></array>"
              "</value></member></struct></value>",
              map.asXMLRPCValue());
    EXPECT_EQ("<value><double>1.500000</double></value>", KZSD(1.5).asXMLRPCValue());
    EXPECT_EQ("<value><string>a &lt;&amp;&gt; b</string></value>", KZSD("a <&> b").asXMLRPCValue());
    EXPECT_EQ("<value><base64>YWJj</base64></value>", KZSD(KZSD::Binary{'a', 'b', 'c'}).asXMLRPCValue());
    EXPECT_EQ("<value><dateTime.iso8601>1970-01-02T00:00:00</dateTime.iso8601></value>",
              KZSD(KZDate(86400.5)).asXMLRPCValue());
    EXPECT_EQ("<value><boolean>0</boolean></value>", KZSD(false).asXMLRPCValue());
}

TEST(KZSD, DeepTreeIsFreedWithoutRecursion)
{
    KZSD root;
    KZSD* cursor = &root;
    for (int depth = 0; depth < 200000; ++depth)
        cursor = &(*cursor)["child"];
    *cursor = 1;
    root.clear();
    EXPECT_TRUE(root.isUndefined());
}
