#include "kzsdnotationformatter.h"
#include "kzsdnotationparser.h"

#include "kzallocationwatch.h"
#include "kzlogcapture.h"
#include "kzsd.h"
#include "kzsdbuild.h"
#include "kzsdshow.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <sstream>
#include <string>

namespace
{
    using kztest::arrayOf;
    using kztest::mapOf;
    using kztest::shown;

    using Options = KZSDFormatter::e_formatter_options_type;

    std::string notation(const KZSD& value, Options options = KZSDFormatter::OPT_NONE, bool boolAlpha = false,
                         const std::string& realFormat = std::string())
    {
        KZPointer<KZSDNotationFormatter> formatter = new KZSDNotationFormatter(boolAlpha, realFormat);
        std::ostringstream out;
        formatter->format(value, out, options);
        return out.str();
    }

    struct ReadResult
    {
        S32 count;
        KZSD value;
        std::string rest; // what the reader left in the stream
    };

    ReadResult readNotation(const std::string& text, S64 maxBytes = KZSDParser::SIZE_UNLIMITED,
                            S32 maxDepth = KZSDParser::DEPTH_UNLIMITED)
    {
        KZPointer<KZSDNotationParser> parser = new KZSDNotationParser();
        std::istringstream in(text);
        ReadResult result;
        result.count = parser->parse(in, result.value, maxBytes, maxDepth);
        in.clear();
        result.rest.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return result;
    }

    KZSD bytesOf(std::initializer_list<U8> bytes) { return KZSD(KZSD::Binary(bytes)); }

    std::string nested(const std::string& open, const std::string& close, int levels)
    {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += open;
        for (int i = 0; i < levels; ++i)
            text += close;
        return text;
    }

    const KZUUID kId("01234567-89ab-cdef-0123-456789abcdef");
}

using namespace std::string_literals;

// --- Writing --------------------------------------------------------------------------

TEST(KZSDNotationFormatter, CompactTokens)
{
    const struct
    {
        const char* what;
        KZSD value;
        std::string text;
        Options options = KZSDFormatter::OPT_NONE;
    } cases[] = {
        {"undefined", KZSD(), "!"},
        {"true as a digit", KZSD(true), "1"},
        {"false as a digit", KZSD(false), "0"},
        {"a negative integer", KZSD(-5), "i-5"},
        {"the largest integer", KZSD(2147483647), "i2147483647"},
        {"a real", KZSD(1.5), "r1.5"},
        {"a real at the stream's six digits", KZSD(3.14159265), "r3.14159"},
        {"a string", KZSD("text"), "'text'"},
        {"apostrophe and backslash escaped, double quote not", KZSD("it's a \\ \"q\""),
         "'it\\'s a \\\\ \"q\"'"},
        {"control bytes by letter", KZSD("\a\b\t\n\v\f\r"), "'\\a\\b\\t\\n\\v\\f\\r'"},
        {"other bytes in lower-case hexadecimal", KZSD(std::string("\x00\x06\x0e\x1f\x7f", 5)),
         "'\\x00\\x06\\x0e\\x1f\\x7f'"},
        {"UTF-8 byte by byte", KZSD("\xC3\xA9"), "'\\xc3\\xa9'"},
        {"an empty string", KZSD(""), "''"},
        {"a UUID", KZSD(kId), "u01234567-89ab-cdef-0123-456789abcdef"},
        {"a date", KZSD(KZDate(1.0)), "d\"1970-01-01T00:00:01Z\""},
        {"a URI escaped like a string", KZSD(KZURI("http://host/it's")), "l\"http://host/it\\'s\""},
        {"a URI's double quote escaped", KZSD(KZURI("http://host/\"q\"")), "l\"http://host/\\\"q\\\"\""},
        {"raw binary", bytesOf({0x01, 'a', 0xFF}), "b(3)\"\x01" "a\xFF\""},
        {"empty raw binary", bytesOf({}), "b(0)\"\""},
        {"hexadecimal binary", bytesOf({0x01, 'a', 0xFF}), "b16\"0161FF\"", KZSDFormatter::OPT_PRETTY_BINARY},
        {"empty hexadecimal binary", bytesOf({}), "b16\"\"", KZSDFormatter::OPT_PRETTY_BINARY},
        {"an empty map", KZSD::emptyMap(), "{}"},
        {"an empty array", KZSD::emptyArray(), "[]"},
        {"a map and an array", mapOf({{"a", 1}, {"b", arrayOf({1, 2})}}), "{'a':i1,'b':[i1,i2]}"},
        {"keys escaped, in byte order", mapOf({{"b'", 1}, {"", 2}, {"a", KZSD()}}), "{'':i2,'a':!,'b\\'':i1}"},
        {"hexadecimal binary stays on one line", mapOf({{"d", bytesOf({0xAB})}}), "{'d':b16\"AB\"}",
         KZSDFormatter::OPT_PRETTY_BINARY},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(notation(c.value, c.options), c.text) << c.what;
    }
}

TEST(KZSDNotationFormatter, PrettyLayout)
{
    const struct
    {
        const char* what;
        KZSD value;
        const char* text;
    } cases[] = {
        {"a map with an array member", mapOf({{"a", 1}, {"b", arrayOf({1, 2})}}),
         "{\n    'a':i1,\n    'b':\n        [i1,i2]\n}"},
        {"maps nested in a map and in an array", mapOf({{"m", mapOf({{"x", 1}})}, {"l", arrayOf({mapOf({{"y", 2}})})}}),
         "{\n"
         "    'l':\n"
         "        [\n"
         "            {\n"
         "                'y':i2\n"
         "            }],\n"
         "    'm':\n"
         "        {\n"
         "            'x':i1\n"
         "        }\n"
         "}"},
        {"an empty map", KZSD::emptyMap(), "{\n}"},
        {"an array at the top starts on a new line", arrayOf({1, "a"}), "\n[i1,'a']"},
        {"a scalar", KZSD(7), "i7"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(notation(c.value, KZSDFormatter::OPT_PRETTY), c.text) << c.what;
    }
}

TEST(KZSDNotationFormatter, CountsValuesWritten)
{
    KZPointer<KZSDNotationFormatter> formatter = new KZSDNotationFormatter();
    std::ostringstream out;
    EXPECT_EQ(formatter->format(KZSD(1), out), 1);
    EXPECT_EQ(formatter->format(KZSD::emptyArray(), out), 1);
    EXPECT_EQ(formatter->format(mapOf({{"a", 1}, {"b", arrayOf({1, 2})}}), out), 5);
}

TEST(KZSDNotationFormatter, BooleanWordsAndRealFormat)
{
    EXPECT_EQ(notation(arrayOf({true, false}), KZSDFormatter::OPT_NONE, true), "[true,false]");
    std::ostringstream alpha;
    alpha << std::boolalpha;
    KZPointer<KZSDNotationFormatter> formatter = new KZSDNotationFormatter();
    formatter->format(KZSD(true), alpha);
    EXPECT_EQ(alpha.str(), "true") << "the stream's own boolean words";

    EXPECT_EQ(notation(KZSD(1.5), KZSDFormatter::OPT_NONE, false, "%.3f"), "r1.500");
    std::ostringstream precise;
    precise.precision(10);
    formatter->format(KZSD(3.14159265), precise);
    EXPECT_EQ(precise.str(), "r3.14159265") << "the stream's own precision";
}

TEST(KZSDNotationFormatter, NumbersStayDecimalAndStreamFormattingSurvives)
{
    std::ostringstream out;
    out << std::hex;
    const std::ios::fmtflags before = out.flags();
    KZPointer<KZSDNotationFormatter> formatter = new KZSDNotationFormatter();
    formatter->format(arrayOf({255, KZSD(KZSD::Binary(16, 0x0A))}), out);
    EXPECT_EQ(out.str(), "[i255,b(16)\"" + std::string(16, '\n') + "\"]");
    formatter->format(bytesOf({0x0A}), out, KZSDFormatter::OPT_PRETTY_BINARY);
    EXPECT_EQ(out.flags(), before);
    EXPECT_EQ(out.fill(), ' ');
}

// --- Reading --------------------------------------------------------------------------

TEST(KZSDNotationParser, ReadsEveryToken)
{
    const struct
    {
        const char* what;
        std::string text;
        S32 count;
        std::string value; // as written back, binary in hexadecimal
    } cases[] = {
        {"undefined", "!", 1, "!"},
        {"1 is true", "1", 1, "1"},
        {"0 is false", "0", 1, "0"},
        {"true", "true", 1, "1"},
        {"TRUE", "TRUE", 1, "1"},
        {"T alone", "T", 1, "1"},
        {"t before a non-letter", "t,", 1, "1"},
        {"False in mixed case", "FaLsE", 1, "0"},
        {"f alone", "f", 1, "0"},
        {"an integer", "i42", 1, "i42"},
        {"a negative integer", "i-5", 1, "i-5"},
        {"blanks before the value and the digits", " \n\ti 7", 1, "i7"},
        {"a real", "r1.5", 1, "r1.5"},
        {"a real with an exponent", "r-2e3", 1, "r-2000"},
        {"a UUID", "u01234567-89ab-cdef-0123-456789abcdef", 1, "u01234567-89ab-cdef-0123-456789abcdef"},
        {"a date", "d\"1970-01-01T00:00:01Z\"", 1, "d\"1970-01-01T00:00:01Z\""},
        {"a date between apostrophes", "d'1970-01-01T00:00:01Z'", 1, "d\"1970-01-01T00:00:01Z\""},
        {"a URI", "l\"http://host/p\"", 1, "l\"http://host/p\""},
        {"a string between apostrophes", "'it\\'s'", 1, "'it\\'s'"},
        {"a string between double quotes", "\"say \\\"hi\\\"\"", 1, "'say \"hi\"'"},
        {"escapes", "'\\a\\b\\f\\n\\r\\t\\v\\x41\\xC3\\q\\\\'", 1, "'\\a\\b\\f\\n\\r\\t\\vA\\xc3q\\\\'"},
        {"a non-hexadecimal escape digit counts 0", "'\\xzz\\x4z'", 1, "'\\x00@'"},
        {"a raw string", "s(5)'hello\"", 1, "'hello'"},
        {"a raw string with a hexadecimal length", "s(0x3)\"a'b'", 1, "'a\\'b'"},
        {"a raw string with an octal length", "s(010)'12345678'", 1, "'12345678'"},
        {"an empty raw string", "s(0)''", 1, "''"},
        {"raw binary", "b(3)\"a\x00z\""s, 1, "b16\"61007A\""},
        {"base64 binary", "b64\"AGFi\"", 1, "b16\"006162\""},
        {"hexadecimal binary", "b16\"0161ff\"", 1, "b16\"0161FF\""},
        {"an odd hexadecimal digit pairs with 0", "b16\"abc\"", 1, "b16\"ABC0\""},
        {"an empty map", "{}", 1, "{}"},
        {"a map", "{'a':i1,'b':[i1,i2]}", 5, "{'a':i1,'b':[i1,i2]}"},
        {"entries without a comma", "{'a':i1 'b':i2}", 3, "{'a':i1,'b':i2}"},
        {"the first of two equal keys stays; both count as read", "{'a':i1,'a':i2}", 3, "{'a':i1}"},
        {"double-quoted and raw keys", "{\"a\":i1,s(1)'b':i2}", 3, "{'a':i1,'b':i2}"},
        {"bytes before a key are skipped", "{x 'a':i1}", 2, "{'a':i1}"},
        {"a key without a value is dropped", "{'a':i1,'b':}", 2, "{'a':i1}"},
        {"an empty key", "{'':i1}", 2, "{'':i1}"},
        {"an empty array", "[]", 1, "[]"},
        {"empty elements are skipped", "[i1,,i2]", 3, "[i1,i2]"},
        {"nested empty containers", "[[],{}]", 3, "[[],{}]"},
        {"the pretty form", "{\n    'a':i1,\n    'b':\n        [i1,i2]\n}", 5, "{'a':i1,'b':[i1,i2]}"},
        {"a pretty array at the top", "\n[i1,'a']", 3, "[i1,'a']"},
    };
    for (const auto& c : cases)
    {
        const ReadResult result = readNotation(c.text);
        EXPECT_EQ(result.count, c.count) << c.what;
        EXPECT_EQ(shown(result.value), c.value) << c.what;
    }
}

TEST(KZSDNotationParser, BooleanWords)
{
    const ReadResult partial = readNotation("tru ");
    EXPECT_EQ(partial.count, -1);
    EXPECT_TRUE(partial.value.isUndefined());

    EXPECT_EQ(readNotation("trUx").count, -1);

    const ReadResult falsey = readNotation("falsey");
    EXPECT_EQ(falsey.count, 1);
    EXPECT_TRUE(falsey.value.isBoolean());
    EXPECT_FALSE(falsey.value.asBoolean());
    EXPECT_EQ(falsey.rest, "y");
}

TEST(KZSDNotationParser, ReadsOneValueAndLeavesTheRest)
{
    const ReadResult result = readNotation("{'a':i1}[i2]");
    EXPECT_EQ(result.count, 2);
    EXPECT_EQ(result.rest, "[i2]");

    EXPECT_EQ(readNotation("").count, 0) << "nothing to read";
    EXPECT_EQ(readNotation("   ").count, 0) << "only white space";
}

TEST(KZSDNotationParser, EscapedTextReadsBackIdentically)
{
    const std::string text = "a'b\\c\nd\xC3";
    const std::string written = notation(KZSD(text));
    EXPECT_EQ(written, "'a\\'b\\\\c\\nd\\xc3'");
    const ReadResult result = readNotation(written);
    EXPECT_EQ(result.count, 1);
    EXPECT_EQ(result.value.asString(), text);
}

TEST(KZSDNotationParser, DepthLimits)
{
    EXPECT_EQ(readNotation("i1", -1, 1).count, 1);
    EXPECT_EQ(readNotation("{}", -1, 1).count, 1) << "an empty map has no member to read";
    EXPECT_EQ(readNotation("{'a':i1}", -1, 1).count, -1);
    EXPECT_EQ(readNotation("{'a':i1}", -1, 2).count, 2);
    EXPECT_EQ(readNotation("i1", -1, 0).count, -1);
}

TEST(KZSDNotationParser, TellsADepthFailureFromMalformedInput)
{
    KZPointer<KZSDNotationParser> parser = new KZSDNotationParser();
    const auto read = [&](const std::string& text, S32 maxDepth)
    {
        std::istringstream in(text);
        KZSD value;
        return parser->parse(in, value, KZSDParser::SIZE_UNLIMITED, maxDepth);
    };
    EXPECT_EQ(read(nested("[", "]", 5), 4), -1);
    EXPECT_TRUE(parser->depthExceeded());
    EXPECT_EQ(read("{'a':i1", 4), -1) << "unclosed map";
    EXPECT_FALSE(parser->depthExceeded()) << "each read starts clear";
    EXPECT_EQ(read(nested("[", "]", 4), 4), 4);
    EXPECT_FALSE(parser->depthExceeded());
    EXPECT_EQ(read(nested("{'k':", "}", 200), KZSDParser::DEPTH_UNLIMITED), -1);
    EXPECT_TRUE(parser->depthExceeded()) << "the default cap counts too";
}

TEST(KZSDNotationParser, NoLimitStopsAtTheDefaultDepthCap)
{
    const S32 cap = KZSDParser::DEFAULT_MAX_DEPTH;
    {
        kztest::KZLogCapture log;
        EXPECT_EQ(readNotation(nested("[", "]", cap)).count, cap) << "exactly the cap";
        EXPECT_FALSE(log.contains("Nesting deeper"));
    }
    const struct
    {
        const char* what;
        std::string text;
    } tooDeep[] = {
        {"one level past the cap", nested("[", "]", cap + 1)},
        {"arrays 200 deep", nested("[", "]", 200)},
        {"maps 200 deep", nested("{'k':", "}", 200)},
        {"arrays 100000 deep", nested("[", "]", 100000)},
    };
    for (const auto& c : tooDeep)
    {
        kztest::KZLogCapture log;
        const ReadResult result = readNotation(c.text);
        EXPECT_EQ(result.count, -1) << c.what;
        EXPECT_TRUE(result.value.isUndefined()) << c.what;
        EXPECT_EQ(log.count("Nesting deeper than 96 levels"), 1u) << c.what;
        EXPECT_EQ(log.levels().front(), KZError::LEVEL_INFO) << c.what;
    }
    // A limit the caller chose is honoured as given.
    EXPECT_EQ(readNotation(nested("[", "]", 200), -1, 200).count, 200);
}

TEST(KZSDNotationParser, ByteBudgets)
{
    const std::string payload(20, 'x');
    const std::string raw = "s(20)'" + payload + "'";
    const std::string binary = "b(20)\"" + payload + "\"";
    for (const std::string& text : {raw, binary})
    {
        EXPECT_EQ(readNotation(text, 10).count, -1) << text;
        EXPECT_EQ(readNotation(text, -1).count, 1) << text;
        EXPECT_EQ(readNotation(text, 100).count, 1) << text;
    }
    EXPECT_EQ(readNotation(binary, -1).value.asBinary().size(), 20u);
}

TEST(KZSDNotationParser, FailuresAreLoggedAtInfo)
{
    const struct
    {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"an unknown tag", "?", "Unrecognized character while parsing: int(63)"},
        {"an integer without digits", "i", "STREAM FAILURE reading integer."},
        {"a real without digits", "rx", "STREAM FAILURE reading real."},
        {"a short UUID", "u0123", "STREAM FAILURE reading uuid."},
        {"an open string", "'abc", "STREAM FAILURE reading string."},
        {"an open date", "d\"1970", "STREAM FAILURE reading date."},
        {"an open URI", "l'http", "STREAM FAILURE reading link."},
        {"short raw binary", "b(5)\"ab", "STREAM FAILURE reading data."},
        {"open base64", "b64\"AGFi", "STREAM FAILURE reading data."},
        {"a cut boolean word", "fal", "STREAM FAILURE reading boolean."},
        {"an open map", "{'a':i1", "STREAM FAILURE reading map."},
        {"an open array", "[i1", "STREAM FAILURE reading array."},
    };
    for (const auto& c : cases)
    {
        kztest::KZLogCapture log;
        const ReadResult result = readNotation(c.text);
        EXPECT_EQ(result.count, -1) << c.what;
        EXPECT_TRUE(result.value.isUndefined()) << c.what;
        EXPECT_TRUE(log.contains(c.message)) << c.what;
        const std::vector<std::string> lines = log.lines();
        for (size_t i = 0; i < lines.size(); ++i)
        {
            if (lines[i].find(c.message) != std::string::npos)
            {
                EXPECT_EQ(log.levels()[i], KZError::LEVEL_INFO) << c.what;
            }
        }
    }
}

TEST(KZSDNotationParser, OutsideInputFailsCleanly)
{
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"a raw string of 4 GB in a short stream", "s(0xFFFFFFFF)'abc'"},
        {"a raw string longer than any length", "s(999999999999999999999)'abc'"},
        {"a negative raw length", "s(-1)''"},
        {"a raw length without its parenthesis", "s5)'abcde'"},
        {"a raw length that never closes", "s(1234567890123456789012'"},
        {"a raw string without its quote", "s(3)abc'"},
        {"a raw string without its closing quote", "s(3)'abcd"},
        {"raw binary of 4 GB in a short stream", "b(4294967295)\"abc\""},
        {"negative raw binary", "b(-1)\"\""},
        {"an unknown binary encoding", "b32\"ME\""},
        {"a binary name without its quote", "b(3)abc"},
        {"open hexadecimal binary", "b16\"01"},
        {"a lone s", "s"},
        {"a lone d", "d"},
        {"an integer out of range", "i99999999999"},
        {"a stray closing brace", "}"},
        {"a stray closing bracket", "]"},
        {"a bracket after a comma", "[i1,]"},
        {"a key without a value", "{'a'"},
        {"a failing member", "{'a':?}"},
        {"a failing element", "[i1,?]"},
        {"a NUL byte", std::string(1, '\0')},
        {"a high byte", "\xFF"},
    };
    for (const auto& c : cases)
    {
        kztest::KZAllocationWatch watch;
        const ReadResult result = readNotation(c.text);
        EXPECT_EQ(result.count, -1) << c.what;
        EXPECT_TRUE(result.value.isUndefined()) << c.what;
        EXPECT_LT(watch.largest(), size_t(1) << 20) << c.what;
    }

    // Every cut of a well-formed value fails or reads nothing.
    const std::string whole =
        notation(mapOf({{"a", arrayOf({1, 2.5, "x'y", KZSD()})},
                        {"b", bytesOf({0, 1, 2})},
                        {"d", KZDate(1.0)},
                        {"u", kId},
                        {"l", KZURI("http://h/")},
                        {"t", true}}));
    for (size_t length = 0; length < whole.size(); ++length)
    {
        const ReadResult result = readNotation(whole.substr(0, length));
        EXPECT_LE(result.count, 0) << whole.substr(0, length);
        EXPECT_TRUE(result.value.isUndefined()) << whole.substr(0, length);
    }
    EXPECT_GT(readNotation(whole).count, 0);

    // Noise drawn from the notation's own bytes never crashes a reader and
    // never leaves a half-built value behind a failure.
    std::mt19937 random(20240501);
    const std::string alphabet = "!01tfirudlsb{}[]'\":,() \\x(0123456789)6b4\xFF";
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<size_t> length(1, 40);
    for (int round = 0; round < 3000; ++round)
    {
        std::string text;
        for (size_t i = length(random); i > 0; --i)
            text.push_back(alphabet[pick(random)]);
        const ReadResult result = readNotation(text);
        EXPECT_GE(result.count, -1) << text;
        if (result.count < 0)
        {
            EXPECT_TRUE(result.value.isUndefined()) << text;
        }
    }
}
