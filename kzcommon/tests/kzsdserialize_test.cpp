#include "kzlogcapture.h"
#include "kzsdbuild.h"
#include "kzsdserialize.h"

#include <gtest/gtest.h>

#include <sstream>

using kztest::arrayOf;
using kztest::mapOf;

namespace
{
    bool read(const std::string& bytes, S64 maxBytes, KZSD& out)
    {
        std::istringstream in(bytes);
        return KZSDSerialize::deserialize(out, in, maxBytes);
    }
}

TEST(KZSDSerialize, EmptyStreamFailsWithAWarning)
{
    kztest::KZLogCapture capture;
    KZSD value;
    EXPECT_FALSE(read("", -1, value));
    EXPECT_EQ(1u, capture.count("WARNING"));
    EXPECT_TRUE(capture.contains("deserialize KZSD parse failure"));
}

TEST(KZSDSerialize, HeaderSelectsTheReader)
{
    const KZSD value = mapOf({{"name", "value"}, {"bytes", KZSD(KZSD::Binary(3000, 0x5A))}, {"n", 7}});
    for (const auto form : {KZSDSerialize::SERIAL_BINARY, KZSDSerialize::SERIAL_XML, KZSDSerialize::SERIAL_NOTATION})
    {
        std::ostringstream out;
        KZSDSerialize::serialize(value, out, form);
        for (const S64 limit : {static_cast<S64>(-1), static_cast<S64>(out.str().size())})
        {
            KZSD back;
            ASSERT_TRUE(read(out.str(), limit, back)) << "form " << form << " limit " << limit;
            EXPECT_EQ("value", back["name"].asString());
            EXPECT_EQ(3000u, back["bytes"].asBinary().size());
            EXPECT_EQ(7, back["n"].asInteger());
        }
    }
}

TEST(KZSDSerialize, HeaderNamesIgnoreCase)
{
    KZSD value;
    ASSERT_TRUE(read("<? KZSD/NOTATION ?>\ni42", -1, value));
    EXPECT_EQ(42, value.asInteger());
    ASSERT_TRUE(read("<?kzsd/xml?>\n<kzsd><string>x</string></kzsd>", -1, value));
    EXPECT_EQ("x", value.asString());
}

TEST(KZSDSerialize, NoHeaderIsGuessedAndTheTakenBytesAreReadAgain)
{
    kztest::KZLogCapture capture;
    const struct
    {
        const char* shows;
        const char* bytes;
        S64 limit;
        bool readable;
        const char* expected;
    } cases[] = {
        {"notation without a limit", "i42", -1, true, "42"},
        {"the extra character meets the end", "i42", 100, false, ""},
        {"a limit of exactly the bytes", "i42", 3, true, "42"},
        {"a long notation value", "{'alpha':i1,'beta':'a longer string than the header buffer'}", -1, true, ""},
        {"legacy XML without a header", "<kzsd><integer>5</integer></kzsd>", -1, true, "5"},
        {"XML assumed from its first byte", "<?xml version=\"1.0\"?><kzsd><integer>8</integer></kzsd>", -1, true,
         "8"},
    };
    for (const auto& c : cases)
    {
        KZSD value;
        EXPECT_EQ(c.readable, read(c.bytes, c.limit, value)) << c.shows;
        if (c.readable && *c.expected)
        {
            EXPECT_EQ(c.expected, value.asString()) << c.shows;
        }
    }
    KZSD longValue;
    ASSERT_TRUE(read("{'alpha':i1,'beta':'a longer string than the header buffer'}", -1, longValue));
    EXPECT_EQ("a longer string than the header buffer", longValue["beta"].asString());
}

TEST(KZSDSerialize, SerializeWritesTheHeaderLine)
{
    std::ostringstream out;
    KZSDSerialize::serialize(KZSD(1), out, KZSDSerialize::SERIAL_BINARY);
    EXPECT_EQ(std::string("<? KZSD/Binary ?>\ni\0\0\0\x01", 23), out.str());

    kztest::KZLogCapture capture;
    std::ostringstream nothing;
    KZSDSerialize::serialize(KZSD(1), nothing, static_cast<KZSDSerialize::EKZSD_Serialize>(7));
    EXPECT_TRUE(nothing.str().empty());
    EXPECT_TRUE(capture.contains("serialize request for unknown EKZSD_Serialize"));
}

TEST(KZSDSerialize, StreamOperatorsWriteNotation)
{
    std::ostringstream out;
    out << KZSD(KZSD::Binary{0x01, 0xAB});
    EXPECT_EQ("b16\"01AB\"", out.str());

    std::ostringstream pretty;
    pretty << kzsd_xml_ostreamer(KZSD(3), KZSDFormatter::OPT_NONE);
    EXPECT_NE(std::string::npos, pretty.str().find("<integer>3</integer>"));
}

TEST(KZSDSerialize, ConvenienceReadersAndWriters)
{
    const KZSD value = arrayOf({1, "two", 3.5});
    std::stringstream binary;
    EXPECT_EQ(4, KZSDSerialize::toBinary(value, binary));
    KZSD back;
    EXPECT_EQ(4, KZSDSerialize::fromBinary(back, binary, -1));
    EXPECT_EQ("two", back[1].asString());

    std::stringstream notation;
    KZSDSerialize::toPrettyNotation(value, notation);
    EXPECT_EQ(3u, KZSDSerialize::fromNotation(notation, -1).size());

    std::stringstream xml;
    KZSDSerialize::toXML(value, xml);
    KZSD fromXml;
    EXPECT_EQ(4, KZSDSerialize::fromXMLDocument(fromXml, xml));
    EXPECT_DOUBLE_EQ(3.5, fromXml[2].asReal());
}

TEST(KZSDSerialize, OutsideInputFailsCleanly)
{
    kztest::KZLogCapture capture;
    const std::string deep(10000, '[');
    const std::string deepXml = [] {
        std::string text = "<kzsd>";
        for (int i = 0; i < 5000; ++i)
            text += "<array>";
        return text;
    }();
    const struct
    {
        const char* shows;
        std::string bytes;
    } cases[] = {
        {"binary header with nothing after it", "<? KZSD/Binary ?>\n"},
        {"binary string longer than the stream", std::string("<? KZSD/Binary ?>\ns\x7F\xFF\xFF\xFFshort", 28)},
        {"binary map count without entries", std::string("<? KZSD/Binary ?>\n{\x7F\xFF\xFF\xFF", 23)},
        {"truncated notation", "<? kzsd/notation ?>\n{'a':[i1,"},
        {"garbage notation", "<? kzsd/notation ?>\n\x01\x02\x03"},
        {"deep notation arrays", "<? kzsd/notation ?>\n" + deep},
        {"deep notation arrays without a header", deep},
        {"deep XML", "<? KZSD/XML ?>\n" + deepXml},
        {"unterminated XML", "<? KZSD/XML ?>\n<kzsd><map><key>a</key>"},
        {"a header name only", "<? "},
        {"binary garbage", std::string("\xFF\xFE\x00\x01", 4)},
    };
    for (const auto& c : cases)
    {
        KZSD value;
        EXPECT_FALSE(read(c.bytes, -1, value)) << c.shows;
        EXPECT_FALSE(read(c.bytes, static_cast<S64>(c.bytes.size()), value)) << c.shows << " (limited)";
    }
}
