#include "kzxmlnode.h"

#include "kzlogcapture.h"
#include "kzxmltesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

using kzxmltest::parse;

namespace
{
    constexpr KZXMLNode::Encoding kDefault = KZXMLNode::ENCODING_DEFAULT;
    constexpr KZXMLNode::Encoding kDecimal = KZXMLNode::ENCODING_DECIMAL;
    constexpr KZXMLNode::Encoding kHex = KZXMLNode::ENCODING_HEX;

    KZPointer<KZXMLNode> node()
    {
        return new KZXMLNode("n", false);
    }

    // An element of the given "type" keyword (none: untyped) and text.
    KZPointer<KZXMLNode> typed(const std::string& type, const std::string& text)
    {
        const std::string attribute = type.empty() ? "" : " type=\"" + type + "\"";
        return parse("<n" + attribute + ">" + text + "</n>");
    }

    U64 bitsOf(F64 value)
    {
        U64 bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }
}

TEST(KZXMLNodeValues, WritersSetTextAndFields)
{
    const std::vector<U32> seventeen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::vector<U64> nine = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const struct
    {
        const char* shows;
        std::function<void(KZXMLNode&)> write;
        std::string text;
        KZXMLNode::ValueType type;
        U32 length;
        U32 precision;
        KZXMLNode::Encoding encoding;
    } cases[] = {
        {"ints in decimal", [](KZXMLNode& n) { const S32 v[] = {1, -2, 3}; n.setIntValue(3, v, kDefault); },
         "1 -2 3", KZXMLNode::TYPE_INTEGER, 3, 32, kDefault},
        {"a negative int", [](KZXMLNode& n) { const S32 v[] = {-1}; n.setIntValue(1, v, kDecimal); },
         "-1", KZXMLNode::TYPE_INTEGER, 1, 32, kDecimal},
        {"a negative int in hex is its pattern", [](KZXMLNode& n) { const S32 v[] = {-1, 10}; n.setIntValue(2, v, kHex); },
         "FFFFFFFF0000000A", KZXMLNode::TYPE_INTEGER, 2, 32, kHex},
        {"hex 32-bit values in groups of 16", [&](KZXMLNode& n) { n.setUnsignedValue(17, seventeen.data(), kHex); },
         "0000000000000001000000020000000300000004000000050000000600000007"
         "00000008000000090000000A0000000B0000000C0000000D0000000E0000000F 00000010",
         KZXMLNode::TYPE_INTEGER, 17, 32, kHex},
        {"unsigned in decimal", [](KZXMLNode& n) { const U32 v[] = {0, 4294967295u}; n.setUnsignedValue(2, v, kDecimal); },
         "0 4294967295", KZXMLNode::TYPE_INTEGER, 2, 32, kDecimal},
        {"a long in hex", [](KZXMLNode& n) { const U64 v[] = {255}; n.setLongValue(1, v, kHex); },
         "00000000000000FF", KZXMLNode::TYPE_INTEGER, 1, 64, kHex},
        {"hex 64-bit values in groups of 8", [&](KZXMLNode& n) { n.setLongValue(9, nine.data(), kHex); },
         "0000000000000000000000000000000100000000000000020000000000000003"
         "0000000000000004000000000000000500000000000000060000000000000007 0000000000000008",
         KZXMLNode::TYPE_INTEGER, 9, 64, kHex},
        {"the largest long in decimal", [](KZXMLNode& n) { const U64 v[] = {~U64{0}}; n.setLongValue(1, v, kDefault); },
         "18446744073709551615", KZXMLNode::TYPE_INTEGER, 1, 64, kDefault},
        {"a float with %g", [](KZXMLNode& n) { const F32 v[] = {0.1f}; n.setFloatValue(1, v, kDefault, 0); },
         "0.1", KZXMLNode::TYPE_FLOAT, 1, 32, kDefault},
        {"digits beyond 25 write 25", [](KZXMLNode& n) { const F32 v[] = {0.1f}; n.setFloatValue(1, v, kDefault, 40); },
         "0.1000000014901161193847656", KZXMLNode::TYPE_FLOAT, 1, 32, kDefault},
        {"floats with 7 digits", [](KZXMLNode& n) { const F32 v[] = {0.5f, 1.0f / 3.0f}; n.setFloatValue(2, v, kDecimal, 7); },
         "0.5 0.3333333", KZXMLNode::TYPE_FLOAT, 2, 32, kDecimal},
        {"a float in hex is its bit pattern", [](KZXMLNode& n) { const F32 v[] = {1.0f, -2.0f}; n.setFloatValue(2, v, kHex); },
         "3F800000C0000000", KZXMLNode::TYPE_FLOAT, 2, 32, kHex},
        {"a double in hex is its bit pattern", [](KZXMLNode& n) { const F64 v[] = {1.0}; n.setDoubleValue(1, v, kHex); },
         "3FF0000000000000", KZXMLNode::TYPE_FLOAT, 1, 64, kHex},
        {"booleans", [](KZXMLNode& n) { const bool v[] = {true, false}; n.setBoolValue(2, v); },
         "true false", KZXMLNode::TYPE_BOOLEAN, 2, 64, kDefault},
        {"strings are joined by spaces", [](KZXMLNode& n) { const std::string v[] = {"a b", "c"}; n.setStringValue(2, v); },
         "a b c", KZXMLNode::TYPE_STRING, 2, 64, kDefault},
        {"an unknown encoding writes no text", [](KZXMLNode& n) { const S32 v[] = {5}; n.setIntValue(1, v, static_cast<KZXMLNode::Encoding>(7)); },
         "", KZXMLNode::TYPE_INTEGER, 1, 32, static_cast<KZXMLNode::Encoding>(7)},
        {"a count of 0 changes nothing", [](KZXMLNode& n) { const S32 v[] = {5}; n.setIntValue(0, v, kHex); },
         "old", KZXMLNode::TYPE_UNKNOWN, 0, 64, kDefault},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shows);
        KZPointer<KZXMLNode> n = node();
        n->setValue("old");
        c.write(*n);
        EXPECT_EQ(n->getValue(), c.text);
        EXPECT_EQ(n->getType(), c.type);
        EXPECT_EQ(n->getLength(), c.length);
        EXPECT_EQ(n->getPrecision(), c.precision);
        EXPECT_EQ(n->getEncoding(), c.encoding);
    }
}

TEST(KZXMLNodeValues, IntegerReaders)
{
    enum Reader
    {
        BYTE,
        INT,
        UNSIGNED
    };
    const struct
    {
        const char* shows;
        std::string text;
        Reader reader;
        KZXMLNode::Encoding encoding;
        U32 count;
        std::vector<S64> expected;
        const char* warning;
    } cases[] = {
        {"signed decimal", "1 -2 3", INT, kDefault, 3, {1, -2, 3}, nullptr},
        {"any white space separates", " 7\t\n8 ", INT, kDecimal, 2, {7, 8}, nullptr},
        {"more text than asked for", "1 2 3 4", INT, kDefault, 2, {1, 2}, nullptr},
        {"the text ends early", "1 2", INT, kDefault, 3, {1, 2}, nullptr},
        {"a plus before a minus is negative", "+-5", INT, kDefault, 1, {-5}, nullptr},
        {"the fraction is dropped", "3.9 4", INT, kDefault, 2, {3, 4}, nullptr},
        {"a bare fraction is 0", ".5", INT, kDefault, 1, {0}, nullptr},
        {"the largest int", "2147483647", INT, kDefault, 1, {2147483647}, nullptr},
        {"above the largest int", "2147483648", INT, kDefault, 1, {}, "getIntValue: Value outside of valid range."},
        {"the smallest int reads back", "-2147483648", INT, kDefault, 1, {-2147483648LL}, nullptr},
        {"below the smallest int", "-2147483649", INT, kDefault, 1, {}, "getIntValue: Value outside of valid range."},
        {"a word fails the read", "abc", INT, kDefault, 2, {}, nullptr},
        {"a word after a number", "5 abc 6", INT, kDefault, 3, {5}, nullptr},
        {"a lone point is no number", ". 1", INT, kDefault, 2, {}, nullptr},
        {"white space after the sign", "- 1", INT, kDefault, 1, {-1}, nullptr},
        {"digits beyond 64 bits fail", "99999999999999999999", UNSIGNED, kDefault, 1, {}, nullptr},
        {"the largest unsigned", "4294967295", UNSIGNED, kDefault, 1, {4294967295LL}, nullptr},
        {"above the largest unsigned", "4294967296", UNSIGNED, kDefault, 1, {}, "getUnsignedValue: Value outside of valid range."},
        {"a negative unsigned", "-1", UNSIGNED, kDefault, 1, {}, "getUnsignedValue: Value outside of valid range."},
        {"bytes stop at the first out of range", "1 2 300", BYTE, kDefault, 3, {1, 2}, "getByteValue: Value outside of valid range."},
        {"a negative byte", "-1", BYTE, kDefault, 1, {}, "getByteValue: Value outside of valid range."},
        {"bytes in hex, two digits each", "0A0b", BYTE, kHex, 2, {10, 11}, nullptr},
        {"hex skips white space between digits", "0\nA 0 B", BYTE, kHex, 2, {10, 11}, nullptr},
        {"hex ints are two's complement", "FFFFFFFF7FFFFFFF80000000", INT, kHex, 3, {-1, 2147483647, -2147483648LL}, nullptr},
        {"hex unsigned", "FFFFFFFF 00000010", UNSIGNED, kHex, 2, {4294967295LL, 16}, nullptr},
        {"too few hex digits", "0000001", UNSIGNED, kHex, 1, {}, nullptr},
        {"a non-hex character", "0000000G", UNSIGNED, kHex, 1, {}, nullptr},
        {"hex has no sign", "-0000001", UNSIGNED, kHex, 1, {}, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shows);
        kztest::KZLogCapture log;
        KZPointer<KZXMLNode> n = node();
        n->setValue(c.text);
        std::vector<S64> values;
        U32 read = 0;
        if (c.reader == BYTE)
        {
            std::vector<U8> out(c.count);
            read = n->getByteValue(c.count, out.data(), c.encoding);
            values.assign(out.begin(), out.begin() + read);
        }
        else if (c.reader == INT)
        {
            std::vector<S32> out(c.count);
            read = n->getIntValue(c.count, out.data(), c.encoding);
            values.assign(out.begin(), out.begin() + read);
        }
        else
        {
            std::vector<U32> out(c.count);
            read = n->getUnsignedValue(c.count, out.data(), c.encoding);
            values.assign(out.begin(), out.begin() + read);
        }
        EXPECT_EQ(read, c.expected.size());
        EXPECT_EQ(values, c.expected);
        if (c.warning)
            EXPECT_TRUE(log.contains(c.warning));
        else
            EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    }
}

TEST(KZXMLNodeValues, ReadersUseTheNodesEncoding)
{
    KZPointer<KZXMLNode> n = parse("<n encoding=\"hex\">0000000A</n>");
    ASSERT_TRUE(n);
    S32 value = 0;
    EXPECT_EQ(n->getIntValue(1, &value), 1u);
    EXPECT_EQ(value, 10);
    EXPECT_EQ(n->getIntValue(1, &value, kDecimal), 1u) << "a requested encoding wins";
    EXPECT_EQ(value, 0);
}

TEST(KZXMLNodeValues, ReadersAcceptTheirValueTypes)
{
    const char* kTypes[] = {"", "boolean", "integer", "float", "string", "uuid", "noderef"};
    const struct
    {
        const char* reader;
        const char* text;
        std::vector<std::string> accepted;
        std::function<U32(KZXMLNode&)> read;
    } readers[] = {
        {"getBoolValue", "true", {"", "boolean", "string"}, [](KZXMLNode& n) { bool v; return n.getBoolValue(1, &v); }},
        {"getByteValue", "1", {"", "integer"}, [](KZXMLNode& n) { U8 v; return n.getByteValue(1, &v); }},
        {"getIntValue", "1", {"", "integer"}, [](KZXMLNode& n) { S32 v; return n.getIntValue(1, &v); }},
        {"getUnsignedValue", "1", {"", "integer"}, [](KZXMLNode& n) { U32 v; return n.getUnsignedValue(1, &v); }},
        {"getFloatValue", "1", {"", "float"}, [](KZXMLNode& n) { F32 v; return n.getFloatValue(1, &v); }},
        {"getDoubleValue", "1", {"", "float"}, [](KZXMLNode& n) { F64 v; return n.getDoubleValue(1, &v); }},
        {"getStringValue", "1", {"", "boolean", "integer", "float", "string", "uuid", "noderef"},
         [](KZXMLNode& n) { std::string v; return n.getStringValue(1, &v); }},
    };
    for (const auto& reader : readers)
    {
        for (const std::string type : kTypes)
        {
            SCOPED_TRACE(std::string(reader.reader) + " of type '" + type + "'");
            kztest::KZLogCapture log;
            KZPointer<KZXMLNode> n = typed(type, reader.text);
            ASSERT_TRUE(n);
            const bool accepted = std::find(reader.accepted.begin(), reader.accepted.end(), type) != reader.accepted.end();
            EXPECT_EQ(reader.read(*n), accepted ? 1u : 0u);
            EXPECT_TRUE(log.lines().empty());
        }
    }
}

TEST(KZXMLNodeValues, DeclaredLengthMustMatchTheCount)
{
    const struct
    {
        const char* reader;
        std::function<U32(KZXMLNode&)> readFour;
    } readers[] = {
        {"getByteValue", [](KZXMLNode& n) { U8 v[4]; return n.getByteValue(4, v); }},
        {"getIntValue", [](KZXMLNode& n) { S32 v[4]; return n.getIntValue(4, v); }},
        {"getUnsignedValue", [](KZXMLNode& n) { U32 v[4]; return n.getUnsignedValue(4, v); }},
        {"getFloatValue", [](KZXMLNode& n) { F32 v[4]; return n.getFloatValue(4, v); }},
        {"getDoubleValue", [](KZXMLNode& n) { F64 v[4]; return n.getDoubleValue(4, v); }},
        {"getStringValue", [](KZXMLNode& n) { std::string v[4]; return n.getStringValue(4, v); }},
        // Booleans are read as words.
        {"getStringValue", [](KZXMLNode& n) { bool v[4]; return n.getBoolValue(4, v); }},
    };
    for (const auto& reader : readers)
    {
        SCOPED_TRACE(reader.reader);
        kztest::KZLogCapture log;
        KZPointer<KZXMLNode> n = parse("<n length=\"3\">1 2 3 4</n>");
        ASSERT_TRUE(n);
        EXPECT_EQ(reader.readFour(*n), 0u);
        EXPECT_TRUE(log.contains(std::string("XMLNode::") + reader.reader +
                                 " asked for 4 elements, while node has 3"));
    }
    KZPointer<KZXMLNode> undeclared = parse("<n>1 2 3 4</n>");
    S32 values[4];
    EXPECT_EQ(undeclared->getIntValue(4, values), 4u) << "no declared length accepts any count";
}

TEST(KZXMLNodeValues, ParseFloat)
{
    const F64 inf = std::numeric_limits<F64>::infinity();
    const struct
    {
        const char* shows;
        const char* text;
        bool parses;
        F64 value;
        const char* rest;
    } cases[] = {
        {"0.1 is the nearest double", "0.1", true, 0.1, ""},
        {"an exponent", "1.5e2", true, 150.0, ""},
        {"a negative exponent", "25e-2 x", true, 0.25, " x"},
        {"an upper-case E ends the number", "1.5E2", true, 1.5, "E2"},
        {"inf", "inf", true, inf, ""},
        {"-inf", "-inf", true, -inf, ""},
        {"1.#INF", "1.#INF", true, inf, ""},
        {"-1.#INF", "-1.#INF x", true, -inf, " x"},
        {"white space after the sign", " - \t2.25", true, -2.25, ""},
        {"a plus sign", "+0.5", true, 0.5, ""},
        {"digits beyond 25 are ignored", "0.10000000000000000000000009999", true, 0.1, ""},
        {"a bare fraction", ".75", true, 0.75, ""},
        {"a trailing point", "3.", true, 3.0, ""},
        {"a word", "abc", false, 0.0, nullptr},
        {"a lone point", ".", false, 0.0, nullptr},
        {"a lone sign", "- ", false, 0.0, nullptr},
        {"an exponent at the end of the text", "1.5e", false, 0.0, nullptr},
        {"an exponent that is a word", "1.5ex", false, 0.0, nullptr},
        {"a whole part beyond 64 bits", "123456789012345678901", false, 0.0, nullptr},
        {"only white space", " \n", false, 0.0, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shows);
        F64 value = -99.0;
        const char* end = KZXMLNode::parseFloat(c.text, &value, 64, kDecimal);
        ASSERT_EQ(end != nullptr, c.parses);
        if (!c.parses) continue;
        EXPECT_EQ(bitsOf(value), bitsOf(c.value)) << value;
        EXPECT_STREQ(end, c.rest);
    }
}

TEST(KZXMLNodeValues, DecimalFractionsRoundToTheNearestDouble)
{
    const struct
    {
        const char* text;
        F64 value;
    } cases[] = {
        {"0.1", 0.1},         {"0.2", 0.2},           {"0.3", 0.3},
        {"0.7", 0.7},         {"1.1", 1.1},           {"2.675", 2.675},
        {"123.456", 123.456}, {"0.3333333333333333", 0.3333333333333333},
        {"-9.87654321", -9.87654321}, {"4503599627370496.5", 4503599627370496.5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        F64 value = 0.0;
        ASSERT_NE(KZXMLNode::parseFloat(c.text, &value, 64, kDefault), nullptr);
        EXPECT_EQ(bitsOf(value), bitsOf(c.value)) << value;
    }
}

TEST(KZXMLNodeValues, ParseFloatInHex)
{
    F64 value = 0.0;
    EXPECT_NE(KZXMLNode::parseFloat("3FF0000000000000", &value, 64, kHex), nullptr);
    EXPECT_EQ(value, 1.0);
    EXPECT_NE(KZXMLNode::parseFloat("c0000000", &value, 32, kHex), nullptr);
    EXPECT_EQ(value, -2.0);
    EXPECT_EQ(KZXMLNode::parseFloat("3F80", &value, 16, kHex), nullptr);
    EXPECT_EQ(KZXMLNode::parseFloat("3F800000", &value, 32, static_cast<KZXMLNode::Encoding>(3)), nullptr);
}

TEST(KZXMLNodeValues, FloatReaders)
{
    KZPointer<KZXMLNode> n = node();
    n->setValue("1.5 abc 2");
    F32 floats[3] = {};
    EXPECT_EQ(n->getFloatValue(3, floats), 1u) << "a word ends the read";
    EXPECT_EQ(floats[0], 1.5f);

    n->setValue("0.1 -inf");
    F64 doubles[2] = {};
    EXPECT_EQ(n->getDoubleValue(2, doubles), 2u);
    EXPECT_EQ(doubles[0], 0.1);
    EXPECT_EQ(doubles[1], -std::numeric_limits<F64>::infinity());
    EXPECT_EQ(n->getFloatValue(1, floats), 1u);
    EXPECT_EQ(floats[0], 0.1f);
}

TEST(KZXMLNodeValues, NumbersRoundTrip)
{
    const S32 ints[] = {0, 1, -1, 2147483647, -2147483647 - 1};
    const U32 unsigneds[] = {0, 1, 4294967295u, 123456789};
    const F32 floats[] = {0.1f, -3.14159265f, 1e-30f, 3.4e38f};
    const F64 doubles[] = {0.1, -2.5, 1.0 / 3.0, 123456.789};
    for (const KZXMLNode::Encoding encoding : {kDecimal, kHex})
    {
        SCOPED_TRACE(encoding);
        KZPointer<KZXMLNode> n = node();
        S32 intsBack[5] = {};
        n->setIntValue(5, ints, encoding);
        ASSERT_EQ(n->getIntValue(5, intsBack), 5u) << n->getValue();
        EXPECT_TRUE(std::equal(std::begin(ints), std::end(ints), intsBack));

        U32 unsignedsBack[4] = {};
        n->setUnsignedValue(4, unsigneds, encoding);
        ASSERT_EQ(n->getUnsignedValue(4, unsignedsBack), 4u) << n->getValue();
        EXPECT_TRUE(std::equal(std::begin(unsigneds), std::end(unsigneds), unsignedsBack));

        F32 floatsBack[4] = {};
        n->setFloatValue(4, floats, encoding, 9);
        ASSERT_EQ(n->getFloatValue(4, floatsBack), 4u) << n->getValue();
        EXPECT_TRUE(std::equal(std::begin(floats), std::end(floats), floatsBack)) << n->getValue();

        F64 doublesBack[4] = {};
        n->setDoubleValue(4, doubles, encoding, 17);
        ASSERT_EQ(n->getDoubleValue(4, doublesBack), 4u) << n->getValue();
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(bitsOf(doublesBack[i]), bitsOf(doubles[i])) << n->getValue();
    }
}

TEST(KZXMLNodeValues, BooleansAndWords)
{
    KZPointer<KZXMLNode> n = node();
    n->setValue("TRUE yes false");
    bool flags[3] = {};
    EXPECT_EQ(n->getBoolValue(3, flags), 2u) << "other words take no slot";
    EXPECT_TRUE(flags[0]);
    EXPECT_FALSE(flags[1]);

    const std::string words[] = {"a b", "c"};
    n->setStringValue(2, words);
    std::string back[3];
    EXPECT_EQ(n->getStringValue(2, back), 2u);
    EXPECT_EQ(back[0], "a");
    EXPECT_EQ(back[1], "b");
    kztest::KZLogCapture log;
    EXPECT_EQ(n->getStringValue(3, back), 0u);
    EXPECT_TRUE(log.contains("XMLNode::getStringValue asked for 3 elements, while node has 2"));
}

TEST(KZXMLNodeValues, AttributeShortcuts)
{
    KZPointer<KZXMLNode> n = parse("<n flag=\"TRUE\" count=\"-12\" scale=\"2.5\" word=\"many\" big=\"3000000000\"/>");
    ASSERT_TRUE(n);
    bool flag = false;
    S32 count = 0;
    F32 scale = 0.0f;
    EXPECT_TRUE(n->getAttributeBOOL("flag", flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(n->getAttributeS32("count", count));
    EXPECT_EQ(count, -12);
    EXPECT_TRUE(n->getAttributeF32("scale", scale));
    EXPECT_EQ(scale, 2.5f);

    count = 7;
    EXPECT_FALSE(n->getAttributeS32("word", count));
    EXPECT_FALSE(n->getAttributeS32("absent", count));
    EXPECT_FALSE(n->getAttributeBOOL("word", flag));
    EXPECT_FALSE(n->getAttributeF32("word", scale));
    kztest::KZLogCapture log;
    EXPECT_FALSE(n->getAttributeS32("big", count));
    EXPECT_TRUE(log.contains("getIntValue: Value outside of valid range."));
    EXPECT_EQ(count, 7);
}
