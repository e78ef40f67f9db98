#include "kzsdxmlformatter.h"

#include "kzsd.h"
#include "kzsdbuild.h"
#include "kzsdxmlparser.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>

using kztest::arrayOf;
using kztest::mapOf;

namespace
{
    std::string formatted(const KZSD& value, KZSDFormatter::e_formatter_options_type options, S32* count = nullptr)
    {
        KZSDFormatterPtr formatter = new KZSDXMLFormatter();
        std::ostringstream out;
        const S32 written = formatter->format(value, out, options);
        if (count)
            *count = written;
        return out.str();
    }

    struct DocumentCase
    {
        const char* shows;
        KZSD value;
        S32 count;
        std::string compact;
        std::string pretty; // empty: the value element alone on an indented line
    };

    const KZUUID kId("01234567-89ab-cdef-0123-456789abcdef");

    // Every kind, the empty forms, escaping, nesting; the value elements are
    // written without the document wrapper, which every case shares.
    const std::vector<DocumentCase>& documentCases()
    {
        static const std::vector<DocumentCase> cases = {
            {"undefined", KZSD(), 1, "<undef />", ""},
            {"true as a digit", KZSD(true), 1, "<boolean>1</boolean>", ""},
            {"false as a digit", KZSD(false), 1, "<boolean>0</boolean>", ""},
            {"integer", KZSD(5), 1, "<integer>5</integer>", ""},
            {"smallest integer", KZSD(INT_MIN), 1, "<integer>-2147483648</integer>", ""},
            {"real at 25 digits", KZSD(0.1), 1, "<real>0.1000000000000000055511151</real>", ""},
            {"whole real", KZSD(1.0), 1, "<real>1</real>", ""},
            {"negative real", KZSD(-2.5), 1, "<real>-2.5</real>", ""},
            {"large real", KZSD(1e300), 1, "<real>1.00000000000000005250476e+300</real>", ""},
            {"empty string", KZSD(""), 1, "<string />", ""},
            {"escaped string", KZSD("a < b & 'c'"), 1, "<string>a &lt; b &amp; &apos;c&apos;</string>", ""},
            {"quotes and greater-than", KZSD("\"x\" > y"), 1, "<string>&quot;x&quot; &gt; y</string>", ""},
            {"non-ASCII text kept as bytes", KZSD("Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC"), 1,
             "<string>Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC</string>", ""},
            {"white space kept", KZSD("  two\n lines\t"), 1, "<string>  two\n lines\t</string>", ""},
            {"null uuid", KZSD(KZUUID()), 1, "<uuid />", ""},
            {"uuid", KZSD(kId), 1, "<uuid>01234567-89ab-cdef-0123-456789abcdef</uuid>", ""},
            {"date", KZSD(KZDate(86400.5)), 1, "<date>1970-01-02T00:00:00.50Z</date>", ""},
            {"uri escaped", KZSD(KZURI("http://example.com/a?b=1&c=2")), 1,
             "<uri>http://example.com/a?b=1&amp;c=2</uri>", ""},
            {"empty binary", KZSD(KZSD::Binary()), 1, "<binary />", ""},
            {"binary in base64", KZSD(KZSD::Binary{0, 1, 2, 255}), 1, "<binary encoding=\"base64\">AAEC/w==</binary>",
             ""},
            {"empty map", KZSD::emptyMap(), 1, "<map />", ""},
            {"empty array", KZSD::emptyArray(), 1, "<array />", ""},
            {"map in key order with an empty array", mapOf({{"b", KZSD::emptyArray()}, {"a", 1}}), 3,
             "<map><key>a</key><integer>1</integer><key>b</key><array /></map>",
             "    <map>\n"
             "    <key>a</key>\n"
             "        <integer>1</integer>\n"
             "    <key>b</key>\n"
             "        <array />\n"
             "    </map>\n"},
            {"escaped and non-ASCII keys", mapOf({{"x&y", true}, {"\xC3\xA9t\xC3\xA9", KZSD()}}), 3,
             "<map><key>x&amp;y</key><boolean>1</boolean><key>\xC3\xA9t\xC3\xA9</key><undef /></map>",
             "    <map>\n"
             "    <key>x&amp;y</key>\n"
             "        <boolean>1</boolean>\n"
             "    <key>\xC3\xA9t\xC3\xA9</key>\n"
             "        <undef />\n"
             "    </map>\n"},
            {"array of array of map", arrayOf({arrayOf({mapOf({{"k", "v"}}), KZSD::emptyMap()}), KZSD(-1)}), 6,
             "<array><array><map><key>k</key><string>v</string></map><map /></array><integer>-1</integer></array>",
             "    <array>\n"
             "        <array>\n"
             "            <map>\n"
             "            <key>k</key>\n"
             "                <string>v</string>\n"
             "            </map>\n"
             "            <map />\n"
             "        </array>\n"
             "        <integer>-1</integer>\n"
             "    </array>\n"},
        };
        return cases;
    }

    std::string compactDocument(const DocumentCase& c)
    {
        return "<kzsd>" + c.compact + "</kzsd>\n";
    }

    std::string prettyDocument(const DocumentCase& c)
    {
        return "<kzsd>\n" + (c.pretty.empty() ? "    " + c.compact + "\n" : c.pretty) + "</kzsd>\n";
    }
}

TEST(KZSDXMLFormatter, DocumentsAreByteExact)
{
    for (const DocumentCase& c : documentCases())
    {
        S32 count = 0;
        EXPECT_EQ(formatted(c.value, KZSDFormatter::OPT_NONE, &count), compactDocument(c)) << c.shows;
        EXPECT_EQ(count, c.count) << c.shows;
        EXPECT_EQ(formatted(c.value, KZSDFormatter::OPT_PRETTY, &count), prettyDocument(c)) << c.shows;
        EXPECT_EQ(count, c.count) << c.shows;
    }
}

TEST(KZSDXMLFormatter, DocumentsReadBack)
{
    for (const DocumentCase& c : documentCases())
    {
        for (const std::string& text : {compactDocument(c), prettyDocument(c)})
        {
            KZSDParserPtr parser = new KZSDXMLParser();
            std::istringstream in(text);
            KZSD read;
            EXPECT_EQ(parser->parse(in, read, KZSDParser::SIZE_UNLIMITED), c.count) << c.shows;
            EXPECT_EQ(read.type(), c.value.type()) << c.shows;
            // The writer is exact (above), so equal text means an equal value.
            EXPECT_EQ(formatted(read, KZSDFormatter::OPT_NONE), compactDocument(c)) << c.shows;
            EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << c.shows << ": the line feed after it is taken";
        }
    }
}

TEST(KZSDXMLFormatter, BooleanAndRealSettings)
{
    const KZSD value = arrayOf({true, 0.1});
    std::ostringstream words;
    KZSDFormatterPtr alpha = new KZSDXMLFormatter(true, "%.2f");
    EXPECT_EQ(alpha->format(value, words), 3);
    EXPECT_EQ(words.str(), "<kzsd><array><boolean>true</boolean><real>0.10</real></array></kzsd>\n");

    // The stream's own boolean flag counts as much as the writer's, and the
    // stream's precision is given back.
    std::ostringstream flagged;
    flagged << std::boolalpha;
    flagged.precision(3);
    KZSDFormatterPtr plain = new KZSDXMLFormatter(false, "", KZSDFormatter::OPT_PRETTY);
    plain->format(value, flagged);
    EXPECT_EQ(flagged.str(), "<kzsd>\n    <array>\n        <boolean>true</boolean>\n"
                             "        <real>0.1000000000000000055511151</real>\n    </array>\n</kzsd>\n");
    EXPECT_EQ(flagged.precision(), 3);
}

TEST(KZSDXMLFormatter, EscapeString)
{
    EXPECT_EQ(KZSDXMLFormatter::escapeString("\"&'<>"), "&quot;&amp;&apos;&lt;&gt;");
    EXPECT_EQ(KZSDXMLFormatter::escapeString("&amp;"), "&amp;amp;");
    EXPECT_EQ(KZSDXMLFormatter::escapeString(std::string("\x01\n\xFF\0z", 5)), std::string("\x01\n\xFF\0z", 5));
}
