#include "kzsdxmlparser.h"

#include "kzlogcapture.h"
#include "kzsd.h"
#include "kzsdbuild.h"
#include "kzsdxmlformatter.h"

#include "kznestedtext.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <sstream>

using kztest::arrayOf;

namespace
{
    std::string compact(const KZSD& value)
    {
        KZSDFormatterPtr formatter = new KZSDXMLFormatter();
        std::ostringstream out;
        formatter->format(value, out);
        return out.str();
    }

    std::string document(const std::string& inner)
    {
        return "<kzsd>" + inner + "</kzsd>\n";
    }

    S32 parseText(const std::string& text, KZSD& out, S64 maxBytes = KZSDParser::SIZE_UNLIMITED,
                  S32 maxDepth = KZSDParser::DEPTH_UNLIMITED)
    {
        KZSDParserPtr parser = new KZSDXMLParser();
        std::istringstream in(text);
        return parser->parse(in, out, maxBytes, maxDepth);
    }

    std::string nested(const char* open, const char* close, int levels, const std::string& inner = "")
    {
        return kztest::nestedText(open, close, levels, inner);
    }

    // A document of every kind, nested.
    const std::string kRichDocument = "<kzsd>\n<map>\n<key>list</key><array><undef /><boolean>1</boolean>"
                                      "<integer>-7</integer><real>2.5</real><string>a &amp; b</string>"
                                      "<uuid>01234567-89ab-cdef-0123-456789abcdef</uuid>"
                                      "<date>1970-01-02T00:00:00Z</date><uri>http://x.example/</uri>"
                                      "<binary encoding=\"base64\">AAEC/w==</binary></array>\n"
                                      "<key>inner</key><map><key>k</key><array /></map>\n</map>\n</kzsd>\n";
}

TEST(KZSDXMLParser, ElementContent)
{
    const struct
    {
        const char* shows;
        std::string inner;
        KZSD expected;
        S32 count;
    } cases[] = {
        {"boolean is case-sensitive", "<boolean>TRUE</boolean>", false, 1},
        {"boolean 1", "<boolean>1</boolean>", true, 1},
        {"boolean is not trimmed", "<boolean> true</boolean>", false, 1},
        {"integer scan stops at the point", "<integer>3.9</integer>", 3, 1},
        {"integer skips leading blanks", "<integer>\n -12x</integer>", -12, 1},
        {"integer of no number", "<integer>abc</integer>", 0, 1},
        {"integer from a real text", "<integer>.9e1</integer>", 9, 1},
        {"integer too large saturates", "<integer>99999999999</integer>", INT_MAX, 1},
        {"integer too small saturates", "<integer>-99999999999</integer>", INT_MIN, 1},
        {"real text too large saturates", "<integer>.5e300</integer>", INT_MAX, 1},
        {"real", "<real>2.5</real>", 2.5, 1},
        {"real with trailing space", "<real>2.5 </real>", 0.0, 1},
        {"string keeps white space and entities", "<string> a&lt;b &#x41; </string>", " a<b A ", 1},
        {"empty string element", "<string></string>", "", 1},
        {"uri", "<uri>http://a.example/?q=1&amp;r=2</uri>", KZURI("http://a.example/?q=1&r=2"), 1},
        {"binary broken over lines", "<binary>\n AAEC\n /w==\n\t</binary>", KZSD::Binary{0, 1, 2, 255}, 1},
        {"binary without padding", "<binary encoding=\"base64\">AAEC/w</binary>", KZSD::Binary{0, 1, 2, 255}, 1},
        {"binary stops at a foreign character", "<binary>AAEC*/w==</binary>", KZSD::Binary{0, 1, 2}, 1},
        {"unknown element is undefined", "<widget>7</widget>", KZSD(), 1},
        {"binary in another encoding is skipped", "<array><binary encoding=\"base16\">00</binary></array>",
         KZSD::emptyArray(), 1},
        {"repeated key keeps the last value", "<map><key>a</key><integer>1</integer><key>a</key><string>x</string></map>",
         KZSD::emptyMap().with("a", "x"), 3},
        {"value without a key is skipped", "<map><integer>1</integer><key>b</key><integer>2</integer></map>",
         KZSD::emptyMap().with("b", 2), 2},
        {"key outside a map is skipped", "<array><key>a</key><integer>1</integer></array>",
         arrayOf({1}), 2},
        {"children of a scalar are skipped", "<integer><array><integer>5</integer></array>4</integer>", 4, 1},
        {"nested document element is skipped", "<array><kzsd><integer>1</integer></kzsd><integer>2</integer></array>",
         arrayOf({2}), 2},
        {"a second top value replaces the first", "<integer>1</integer><string>s</string>", "s", 2},
        {"empty document", "", KZSD(), 0},
    };
    for (const auto& c : cases)
    {
        KZSD read;
        EXPECT_EQ(parseText(document(c.inner), read), c.count) << c.shows;
        EXPECT_EQ(read.type(), c.expected.type()) << c.shows;
        EXPECT_EQ(compact(read), compact(c.expected)) << c.shows;
    }
}

TEST(KZSDXMLParser, BadValueTextIsLoggedNotFatal)
{
    kztest::KZLogCapture log;
    KZSD read;
    EXPECT_EQ(parseText(document("<array><uuid>not-a-uuid</uuid><date>yesterday</date></array>"), read), 3);
    EXPECT_TRUE(read[0].isUUID() && read[0].asUUID().isNull());
    EXPECT_TRUE(read[1].isDate());
    EXPECT_EQ(read[1].asDate().secondsSinceEpoch(), 0.0);
}

TEST(KZSDXMLParser, RootOutsideTheDocumentElement)
{
    for (const std::string text : {"<other><integer>1</integer></other>\n", "<wrap><kzsd><integer>1</integer></kzsd></wrap>\n"})
    {
        KZSD read = 5;
        EXPECT_EQ(parseText(text, read), 0) << text;
        EXPECT_TRUE(read.isUndefined()) << text;
    }
}

TEST(KZSDXMLParser, DocumentsOneAfterAnother)
{
    // The reader takes each document's trailing line endings and nothing
    // after them.
    std::istringstream in("<kzsd>\n<integer>1</integer>\n</kzsd>\r\n\r\n<kzsd><string>two</string></kzsd>\nrest");
    KZSDXMLParserPtr parser = new KZSDXMLParser();
    KZSD first;
    KZSD second;
    EXPECT_EQ(parser->parse(in, first, KZSDParser::SIZE_UNLIMITED), 1);
    parser->reset();
    EXPECT_EQ(parser->parse(in, second, KZSDParser::SIZE_UNLIMITED), 1);
    EXPECT_EQ(first.asInteger(), 1);
    EXPECT_EQ(second.asString(), "two");
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "rest");
}

TEST(KZSDXMLParser, ReadAfterAStopInThePartAlreadyRead)
{
    kztest::KZLogCapture log;
    const std::string deep = "<kzsd>" + nested("<array>", "", KZSDXMLParser::DEFAULT_MAX_DEPTH + 1);
    KZSDXMLParserPtr parser = new KZSDXMLParser();
    parser->parsePart(deep.data(), static_cast<S32>(deep.size()));
    std::istringstream in(nested("", "</array>", KZSDXMLParser::DEFAULT_MAX_DEPTH + 1) + "</kzsd>\n");
    KZSD read = 1;
    EXPECT_EQ(parser->parse(in, read, KZSDParser::SIZE_UNLIMITED), -1);
    EXPECT_TRUE(read.isUndefined());
    EXPECT_TRUE(log.contains("Unexpected XML parsing error at start"));
    EXPECT_TRUE(log.contains("KZSDXMLParser::Impl::parse: XML_STATUS_ERROR, null buffer"));

    // A reset makes the reader good for the next document.
    parser->reset();
    std::istringstream next(document("<integer>3</integer>"));
    EXPECT_EQ(parser->parse(next, read, KZSDParser::SIZE_UNLIMITED), 1);
    EXPECT_EQ(read.asInteger(), 3);
}

TEST(KZSDXMLParser, LineModeReadsOneDocumentPerLine)
{
    const std::string longText(3000, 'x'); // longer than one chunk of a line
    std::istringstream in("\n\r\n" + document("<integer>1</integer>") + document("<string>" + longText + "</string>") +
                          "<kzsd>\n<array>\n<undef />\n</array>\n</kzsd>\n\n" + document("<real>0.5</real>").substr(0, 20));
    KZSDXMLParserPtr parser = new KZSDXMLParser();
    const struct
    {
        S32 count;
        std::string compactText;
    } expected[] = {
        {1, document("<integer>1</integer>")},
        {1, document("<string>" + longText + "</string>")},
        {2, document("<array><undef /></array>")},
    };
    for (const auto& e : expected)
    {
        KZSD read;
        parser->reset();
        EXPECT_EQ(parser->parseLines(in, read), e.count);
        EXPECT_EQ(compact(read), e.compactText);
    }

    kztest::KZLogCapture log;
    KZSD read = 1;
    parser->reset();
    EXPECT_EQ(parser->parseLines(in, read), -1) << "the last document is cut short";
    EXPECT_TRUE(read.isUndefined());
    EXPECT_TRUE(log.contains("KZSDXMLParser::Impl::parseLines: XML_STATUS_ERROR"));
}

TEST(KZSDXMLParser, PartAlreadyReadThenTheRest)
{
    KZSD whole;
    const S32 wholeCount = parseText(kRichDocument, whole);
    ASSERT_EQ(wholeCount, 13);
    // Every split point, including one after the whole document.
    for (size_t split = 0; split <= kRichDocument.size(); ++split)
    {
        KZSDXMLParserPtr parser = new KZSDXMLParser();
        parser->parsePart(kRichDocument.data(), static_cast<S32>(split));
        std::istringstream rest(kRichDocument.substr(split));
        KZSD read;
        EXPECT_EQ(parser->parse(rest, read, KZSDParser::SIZE_UNLIMITED), wholeCount) << split;
        EXPECT_EQ(compact(read), compact(whole)) << split;
    }

    KZSDXMLParserPtr parser = new KZSDXMLParser();
    parser->parsePart(nullptr, 5);
    parser->parsePart(kRichDocument.data(), 0);
    parser->parsePart(kRichDocument.data(), -3);
    std::istringstream in(kRichDocument);
    KZSD read;
    EXPECT_EQ(parser->parse(in, read, KZSDParser::SIZE_UNLIMITED), wholeCount) << "empty parts feed nothing";
}

TEST(KZSDXMLParser, MalformedStartIsLoggedWhateverTheEmitFlag)
{
    kztest::KZLogCapture log;
    KZSDXMLParserPtr parser = new KZSDXMLParser(false);
    parser->parsePart("<<kzsd>", 7);
    EXPECT_EQ(log.count("Unexpected XML parsing error at start"), 1u);
    std::istringstream in(document("<integer>1</integer>"));
    KZSD read;
    EXPECT_EQ(parser->parse(in, read, KZSDParser::SIZE_UNLIMITED), -1);
    EXPECT_TRUE(read.isUndefined());
    EXPECT_EQ(log.lines().size(), 1u) << "the read itself stays quiet without the emit flag";
}

TEST(KZSDXMLParser, FailuresAreLoggedAtInfo)
{
    kztest::KZLogCapture log;
    KZSD read;
    EXPECT_EQ(parseText("<kzsd><integer>1</string>\n</kzsd>\n", read), -1);
    EXPECT_TRUE(log.contains("KZSDXMLParser::Impl::parse: XML_STATUS_ERROR parsing:<kzsd><integer>1</string>"))
        << "the last chunk read, without its line feed";
    for (KZError::ELevel level : log.levels())
        EXPECT_EQ(level, KZError::LEVEL_INFO);
}

TEST(KZSDXMLParser, OutsideInputFailsCleanly)
{
    const struct
    {
        const char* shows;
        std::string text;
        S32 result;
    } cases[] = {
        {"empty stream", "", -1},
        {"only line endings", "\n\r\n", -1},
        {"plain text", "hello world\n", -1},
        {"start tag cut", "<kzsd", -1},
        {"end tag alone", "</kzsd>\n", -1},
        {"mismatched end", "<kzsd><integer>1</string></kzsd>\n", -1},
        {"key left open", "<kzsd><map><key>a</map></kzsd>\n", -1},
        {"undefined entity", "<kzsd><string>&bogus;</string></kzsd>\n", -1},
        {"control character", std::string("<kzsd><string>\x01</string></kzsd>\n"), -1},
        {"broken UTF-8", "<kzsd><string>\xFF\xFE</string></kzsd>\n", -1},
        {"declared encoding overridden by UTF-8", "<?xml version='1.0' encoding='x-bogus'?><kzsd><undef /></kzsd>\n", 1},
        {"two root elements", "<a/><kzsd><undef /></kzsd>\n", -1},
        {"NUL byte", std::string("<kzsd><str\0ing/></kzsd>\n", 24), -1},
        {"entity expansion bomb",
         "<!DOCTYPE k [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
         "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
         "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
         "<kzsd><string>&f;</string></kzsd>\n",
         -1},
        {"empty document element", "<kzsd/>\n", 0},
        {"deep nesting far past the cap", document(nested("<array>", "</array>", 100000)), -1},
        {"deep unknown elements", document(nested("<x>", "</x>", 200)), -1},
        {"deep nesting left open", "<kzsd>" + nested("<map><key>k</key>", "", 5000), -1},
    };
    kztest::KZLogCapture log;
    for (const auto& c : cases)
    {
        KZSD read = 1;
        EXPECT_EQ(parseText(c.text, read), c.result) << c.shows;
        EXPECT_TRUE(read.isUndefined()) << c.shows;
    }

    // Every truncation of a good document fails.
    const size_t end = kRichDocument.rfind("</kzsd>") + 6;
    for (size_t length = 0; length < end; ++length)
    {
        KZSD read = 1;
        EXPECT_EQ(parseText(kRichDocument.substr(0, length), read), -1) << length;
        EXPECT_TRUE(read.isUndefined()) << length;
    }

    // Damaged documents and noise: any result, no crash, and a failure
    // leaves the output undefined. The seeds are fixed, so runs repeat.
    std::mt19937 random(20240501);
    for (int round = 0; round < 2000; ++round)
    {
        std::string text = kRichDocument;
        if (round % 2 == 0)
        {
            for (int hit = 0; hit < 3; ++hit)
                text[random() % text.size()] = static_cast<char>(random() % 256);
        }
        else
        {
            text.resize(random() % 200);
            for (char& c : text)
                c = "<>/kzsdmaparyinteg &;=\"\n\x80"[random() % 26];
        }
        KZSD read = 1;
        const S32 result = parseText(text, read);
        EXPECT_GE(result, -1);
        EXPECT_TRUE(result >= 0 || read.isUndefined());
    }
}

TEST(KZSDXMLParser, NestingCap)
{
    const struct
    {
        const char* shows;
        S32 maxDepth;
        int levels;
        bool line;
        S32 result;
    } cases[] = {
        {"default cap reached", KZSDParser::DEPTH_UNLIMITED, KZSDXMLParser::DEFAULT_MAX_DEPTH, false,
         KZSDXMLParser::DEFAULT_MAX_DEPTH},
        {"default cap passed", KZSDParser::DEPTH_UNLIMITED, KZSDXMLParser::DEFAULT_MAX_DEPTH + 1, false, -1},
        {"line mode cap reached", KZSDParser::DEPTH_UNLIMITED, KZSDXMLParser::DEFAULT_MAX_DEPTH, true,
         KZSDXMLParser::DEFAULT_MAX_DEPTH},
        {"line mode cap passed", KZSDParser::DEPTH_UNLIMITED, KZSDXMLParser::DEFAULT_MAX_DEPTH + 1, true, -1},
        {"caller's limit reached", 3, 3, false, 3},
        {"caller's limit passed", 3, 4, false, -1},
        {"caller's limit above the default", 200, 150, false, 150},
        {"limit 0 takes no value at all", 0, 0, false, -1},
    };
    for (const auto& c : cases)
    {
        kztest::KZLogCapture log;
        const std::string inner = c.levels ? nested("<array>", "</array>", c.levels) : "<integer>1</integer>";
        std::istringstream in(document(inner));
        KZSDXMLParserPtr parser = new KZSDXMLParser();
        KZSD read = 1;
        const S32 result = c.line ? parser->parseLines(in, read) : parser->parse(in, read, -1, c.maxDepth);
        EXPECT_EQ(result, c.result) << c.shows;
        EXPECT_EQ(read.isUndefined(), result < 0) << c.shows;
        EXPECT_EQ(log.contains("nested deeper than"), result < 0) << c.shows;
    }
}

TEST(KZSDXMLParser, ByteLimit)
{
    const std::string text = kRichDocument + "after";
    const S64 documentLength = static_cast<S64>(kRichDocument.size());
    const struct
    {
        const char* shows;
        S64 maxBytes;
        S32 result;
        S64 taken; // bytes taken from the stream
    } cases[] = {
        {"no limit", KZSDParser::SIZE_UNLIMITED, 13, documentLength},
        {"exactly the document", documentLength, 13, documentLength},
        {"the closing line ending left out", documentLength - 1, 13, documentLength - 1},
        {"cut inside the document", 40, -1, 40},
        {"nothing allowed", 0, -1, 0},
    };
    for (const auto& c : cases)
    {
        kztest::KZLogCapture log;
        std::istringstream in(text);
        KZSDXMLParserPtr parser = new KZSDXMLParser();
        KZSD read;
        EXPECT_EQ(parser->parse(in, read, c.maxBytes), c.result) << c.shows;
        in.clear();
        EXPECT_EQ(static_cast<S64>(in.tellg()), c.taken) << c.shows;
        EXPECT_EQ(log.contains("byte limit reached"), c.result < 0) << c.shows;
    }
}
