#include "kzerror.h"
#include "kzstring.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
    // Collects the lines logged while it exists.
    class LogCapture
    {
    public:
        LogCapture()
        {
            recorder = KZError::addGenericRecorder(
                [this](KZError::ELevel level, const std::string& line)
                { lines.push_back({level, line}); });
        }
        ~LogCapture() { KZError::removeRecorder(recorder); }

        struct Line
        {
            KZError::ELevel level;
            std::string text;
        };
        std::vector<Line> lines;

    private:
        KZError::RecorderPtr recorder;
    };

    std::string bytes(std::initializer_list<U8> values)
    {
        return std::string(values.begin(), values.end());
    }

    KZWideString wide(std::initializer_list<kzwchar> values)
    {
        return KZWideString(values.begin(), values.end());
    }

    KZUtf16String units(std::initializer_list<U16> values)
    {
        return KZUtf16String(values.begin(), values.end());
    }
}

// --- Conversions ---------------------------------------------------------------

TEST(KZStringConversion, EdgeCasesBetweenUtf8CodePointsAndUtf16)
{
    enum Direction
    {
        Utf8ToWide,
        WideToUtf8,
        WideToUtf16,
        Utf16ToWide
    };
    struct Case
    {
        const char* what;
        Direction direction;
        std::string utf8;
        KZWideString wide;
        KZUtf16String utf16;
        size_t warnings;
    };
    const Case cases[] = {
        {"C3 28: the broken sequence is '?', the '(' is read again", Utf8ToWide,
         bytes({0xC3, 0x28}), wide({'?', '('}), {}, 0},
        {"E2 82: input ending early gives one '?'", Utf8ToWide, bytes({0xE2, 0x82}), wide({'?'}),
         {}, 0},
        {"C0 80: over-long NUL", Utf8ToWide, bytes({0xC0, 0x80}), wide({'?'}), {}, 0},
        {"lone continuation byte", Utf8ToWide, bytes({0x80}), wide({'?'}), {}, 0},
        {"FE and FF are never lead bytes", Utf8ToWide, bytes({0xFE, 0x41, 0xFF}),
         wide({'?', 'A', '?'}), {}, 0},
        {"E0 80 80: over-long 3-byte form", Utf8ToWide, bytes({0xE0, 0x80, 0x80}), wide({'?'}),
         {}, 0},
        {"F4 90 80 80: above U+10FFFF passes", Utf8ToWide, bytes({0xF4, 0x90, 0x80, 0x80}),
         wide({0x110000}), {}, 0},
        {"ED A0 80: surrogate value passes", Utf8ToWide, bytes({0xED, 0xA0, 0x80}),
         wide({0xD800}), {}, 0},
        {"6-byte form decodes to 31 bits", Utf8ToWide, bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}),
         wide({0x7FFFFFFF}), {}, 0},
        {"mixed text", Utf8ToWide, "a\xC3\xA9\xF0\x9F\x98\x80", wide({'a', 0xE9, 0x1F600}), {}, 0},
        {"0x7FFFFFFF encodes as six bytes", WideToUtf8, bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}),
         wide({0x7FFFFFFF}), {}, 0},
        {"5-byte form", WideToUtf8, bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), wide({0x200000}), {}, 0},
        {"-1 encodes as '?' with one warning", WideToUtf8, "?", wide({-1}), {}, 1},
        {"a NUL code point is dropped", WideToUtf8, "ab", wide({0x61, 0, 0x62}), {}, 0},
        {"surrogate value encodes like any other", WideToUtf8, bytes({0xED, 0xA0, 0x80}),
         wide({0xD800}), {}, 0},
        {"U+1F600 to a surrogate pair", WideToUtf16, {}, wide({0x1F600}), units({0xD83D, 0xDE00}),
         0},
        {"BMP values are single units", WideToUtf16, {}, wide({'a', 0xFFFF}), units({'a', 0xFFFF}),
         0},
        {"surrogate pair to U+1F600", Utf16ToWide, {}, wide({0x1F600}), units({0xD83D, 0xDE00}),
         0},
        {"reversed pair combined by the same formula", Utf16ToWide, {},
         wide({(0xDE00 << 10) + 0xD83D - 0x35FDC00}), units({0xDE00, 0xD83D}), 0},
        {"trailing lone surrogate is '?'", Utf16ToWide, {}, wide({'a', '?'}), units({'a', 0xD83D}),
         0},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        switch (c.direction)
        {
        case Utf8ToWide:
            EXPECT_EQ(utf8str_to_wstring(c.utf8), c.wide);
            break;
        case WideToUtf8:
            EXPECT_EQ(wstring_to_utf8str(c.wide), c.utf8);
            break;
        case WideToUtf16:
            EXPECT_EQ(wstring_to_utf16str(c.wide), c.utf16);
            break;
        case Utf16ToWide:
            EXPECT_EQ(utf16str_to_wstring(c.utf16), c.wide);
            break;
        }
        EXPECT_EQ(log.lines.size(), c.warnings);
        for (const auto& line : log.lines)
        {
            EXPECT_EQ(line.level, KZError::LEVEL_WARN);
            EXPECT_THAT(line.text, testing::EndsWith("Invalid Unicode character 4294967295!"));
        }
    }
}

TEST(KZStringConversion, EncodesOneCodePointIntoUpToSixBytes)
{
    char out[6];
    EXPECT_EQ(wchar_to_utf8chars(0x41, out), 1);
    EXPECT_EQ(wchar_to_utf8chars(0xE9, out), 2);
    EXPECT_EQ(wchar_to_utf8chars(0x20AC, out), 3);
    EXPECT_EQ(std::string(out, 3), "\xE2\x82\xAC");
    EXPECT_EQ(wchar_to_utf8chars(0x1F600, out), 4);
    EXPECT_EQ(wchar_to_utf8chars(0x7FFFFFFF, out), 6);
}

TEST(KZStringConversion, Utf16ToUtf8AndRawText)
{
    EXPECT_EQ(utf16str_to_utf8str(units({'a', 0xD83D, 0xDE00})), "a\xF0\x9F\x98\x80");
    EXPECT_EQ(rawstr_to_utf8("a\xC3\x28\xFF"), "a?(?");
    EXPECT_EQ(rawstr_to_utf8("caf\xC3\xA9"), "caf\xC3\xA9");
}

TEST(KZStringConversion, DecodesOneSequenceOfAGivenLength)
{
    EXPECT_EQ(utf8str_to_wchar("x\xC3\xA9", 1, 2), 0xE9);
    EXPECT_EQ(utf8str_to_wchar("\xF0\x9F\x98\x80", 0, 4), 0x1F600);
    EXPECT_EQ(utf8str_to_wchar("\xFD\xBF\xBF\xBF\xBF\xBF", 0, 6), 0x7FFFFFFF);
    EXPECT_EQ(utf8str_to_wchar(bytes({0xFE, 0x82, 0x80, 0x80, 0x80, 0x80, 0x81}), 0, 7),
              static_cast<kzwchar>(0x80000001u));
    EXPECT_EQ(utf8str_to_wchar("\xC3", 0, 1), KZ_UNKNOWN_CHAR);
}

// --- Lengths -------------------------------------------------------------------

TEST(KZStringLength, Utf8LengthsWithoutEncoding)
{
    EXPECT_EQ(wchar_utf8_length(-5), 1);
    EXPECT_EQ(wchar_utf8_length(0x7F), 1);
    EXPECT_EQ(wchar_utf8_length(0x80), 2);
    EXPECT_EQ(wchar_utf8_length(0xFFFF), 3);
    EXPECT_EQ(wchar_utf8_length(0x10000), 4);
    EXPECT_EQ(wchar_utf8_length(0x200000), 5);
    EXPECT_EQ(wchar_utf8_length(0x4000000), 6);
    EXPECT_EQ(wstring_utf8_length(KZWideString()), 0);
    EXPECT_EQ(wstring_utf8_length(wide({'a', 0xE9, 0x1F600})), 7);
}

TEST(KZStringLength, CodePointsCoveredByUtf16Units)
{
    const KZWideString emojiFirst = wide({0x1F600, 'a'});
    const KZWideString emojiLast = wide({'a', 0x1F600});
    struct Case
    {
        const char* what;
        const KZWideString& text;
        S32 start;
        S32 length;
        S32 expected;
        bool unaligned;
    };
    const Case cases[] = {
        {"one unit of a pair covers nothing", emojiFirst, 0, 1, 0, false},
        {"the whole pair", emojiFirst, 0, 2, 1, false},
        {"pair and letter", emojiFirst, 0, 3, 2, false},
        {"ends inside the pair", emojiLast, 0, 1, 1, true},
        {"start at the end", emojiLast, 2, 1, 0, false},
        {"start past the end", emojiLast, 5, 1, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        bool unaligned = !c.unaligned;
        EXPECT_EQ(wstring_wstring_length_from_utf16_length(c.text, c.start, c.length, &unaligned),
                  c.expected);
        EXPECT_EQ(unaligned, c.unaligned);
    }
    EXPECT_EQ(wstring_wstring_length_from_utf16_length(emojiFirst, 0, 2), 1);
}

// --- Transformations -------------------------------------------------------------

TEST(KZStringTransform, TruncatesWithoutSplittingACharacter)
{
    const std::string text = "a\xC3\xA9";
    EXPECT_EQ(utf8str_truncate(text, 2), "a");
    EXPECT_EQ(utf8str_truncate(text, 1), "a");
    EXPECT_EQ(utf8str_truncate(text, 3), text);
    EXPECT_EQ(utf8str_truncate(text, 10), text);
    EXPECT_EQ(utf8str_truncate(text, 0), "");
    EXPECT_EQ(utf8str_truncate(text, -1), "");
    EXPECT_EQ(utf8str_truncate("\xA9\xA9\xA9", 2), "");
}

TEST(KZStringTransform, SymbolTruncateKeepsWholeCharacters)
{
    const std::string text = "a\xC3\xA9" "b";
    EXPECT_EQ(utf8str_symbol_truncate(text, 2), "a\xC3\xA9");
    EXPECT_EQ(utf8str_symbol_truncate(text, 1), "a");
    EXPECT_EQ(utf8str_symbol_truncate(text, 3), text);
    EXPECT_EQ(utf8str_symbol_truncate(text, 0), "");
    EXPECT_EQ(utf8str_symbol_truncate("\xF0\x9F\x98\x80\xF0\x9F\x98\x80xyz", 1),
              "\xF0\x9F\x98\x80");
}

TEST(KZStringTransform, RemoveCRLFKeepsLineFeeds)
{
    EXPECT_EQ(utf8str_removeCRLF("a\r\nb"), "a\nb");
}

TEST(KZStringTransform, TrimAndLowerWorkOnCodePoints)
{
    EXPECT_EQ(utf8str_trim("  \t caf\xC3\xA9 \n"), "caf\xC3\xA9");
    EXPECT_EQ(utf8str_tolower("ABC d"), "abc d");
}

TEST(KZStringTransform, ShowBytesDumpsMultiByteGroups)
{
    EXPECT_EQ(utf8str_showBytesUTF8("a\xC3\xA9" "b"), "a\n[C3.A9+00E9]\nb");
    EXPECT_EQ(utf8str_showBytesUTF8("\xC3\xA9\xC3\xA9"), "[C3.A9+00E9]\n[C3.A9+00E9]");
    EXPECT_EQ(utf8str_showBytesUTF8("\xC3\xA9\nx"), "[C3.A9+00E9]\nx");
    // A lone byte is a group of one, which does not decode.
    EXPECT_EQ(utf8str_showBytesUTF8("\x80"), "[80]");
    EXPECT_EQ(utf8str_showBytesUTF8("plain"), "plain");
}

TEST(KZStringTransform, PreviewShowsCodePointAndBytes)
{
    EXPECT_EQ(wchar_utf8_preview(0xE9), "E9 [C3, A9]");
    EXPECT_EQ(wchar_utf8_preview('A'), "41");
    EXPECT_EQ(wchar_utf8_preview(0x1F600), "1F600 [F0, 9F, 98, 80]");
}

// --- Emoji -----------------------------------------------------------------------

TEST(KZStringEmoji, EmojiRange)
{
    EXPECT_FALSE(KZStringOps::isEmoji(0x1EFFF));
    EXPECT_TRUE(KZStringOps::isEmoji(0x1F000));
    EXPECT_TRUE(KZStringOps::isEmoji(0x1FFFF));
    EXPECT_FALSE(KZStringOps::isEmoji(0x20000));
}

TEST(KZStringEmoji, RemovesEmojiFromWideAndUtf8Text)
{
    KZWideString text = wide({'a', 0x1F600, 'b'});
    EXPECT_TRUE(wstring_remove_emojis(text));
    EXPECT_EQ(text, wide({'a', 'b'}));
    EXPECT_FALSE(wstring_remove_emojis(text));

    std::string noEmoji = "a\xFF" "b";
    EXPECT_FALSE(utf8str_remove_emojis(noEmoji));
    EXPECT_EQ(noEmoji, "a\xFF" "b");

    std::string withEmoji = "a\xFF\xF0\x9F\x98\x80" "b";
    EXPECT_TRUE(utf8str_remove_emojis(withEmoji));
    EXPECT_EQ(withEmoji, "a?b");
}

// --- XML and control characters --------------------------------------------------

TEST(KZStringFnTest, LiteralTables)
{
    const KZStringFn::literals_map_t elem = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}};
    const KZStringFn::literals_map_t attr = {{'"', "&quot;"}, {'\'', "&apos;"}};
    EXPECT_EQ(KZStringFn::xml_elem_literals, elem);
    EXPECT_EQ(KZStringFn::xml_attr_literals, attr);
}

TEST(KZStringFnTest, XmlEncode)
{
    EXPECT_EQ(KZStringFn::xml_encode("<a & 'b'>", true), "&lt;a &amp; &apos;b&apos;&gt;");
    EXPECT_EQ(KZStringFn::xml_encode("<a & 'b'>", false), "&lt;a &amp; 'b'&gt;");
    EXPECT_EQ(KZStringFn::xml_encode("\"x\"", true), "&quot;x&quot;");
    EXPECT_EQ(KZStringFn::xml_encode("&&"), "&amp;&amp;");
}

TEST(KZStringFnTest, XmlDecodeNeverDecodesTwice)
{
    struct Case
    {
        const char* what;
        const char* input;
        bool attribute;
        const char* expected;
    };
    const Case cases[] = {
        {"escaped entity text stays one level deep", "&amp;lt;", false, "&lt;"},
        {"escaped attribute entity in attribute mode", "&amp;quot;", true, "&quot;"},
        {"all element entities", "&lt;a &amp; b&gt;", false, "<a & b>"},
        {"attribute entities stay outside attribute mode", "&apos;&quot;", false, "&apos;&quot;"},
        {"attribute entities in attribute mode", "&apos;&quot;", true, "'\""},
        {"unknown entities and stray ampersands are copied", "&nbsp; & &am", false,
         "&nbsp; & &am"},
        {"adjacent entities", "&amp;&amp;amp;", false, "&&amp;"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KZStringFn::xml_decode(c.input, c.attribute), c.expected);
    }
}

TEST(KZStringFnTest, XmlRoundTrip)
{
    const std::string text = "&lt; <tag attr=\"v\"> & 'q' &amp;";
    EXPECT_EQ(KZStringFn::xml_decode(KZStringFn::xml_encode(text, true), true), text);
    EXPECT_EQ(KZStringFn::xml_decode(KZStringFn::xml_encode(text)), text);
}

TEST(KZStringFnTest, LiteralsEncodeDoesNotRescanInsertedText)
{
    std::string text = "a%b";
    KZStringFn::literals_encode(text, {{'%', "%%"}});
    EXPECT_EQ(text, "a%%b");
}

TEST(KZStringFnTest, NonprintableReplacers)
{
    std::string nonprintable = bytes({0x41, 0x09, 0xC3, 0xA9, 0x7F});
    KZStringFn::replace_nonprintable_in_ascii(nonprintable, '_');
    EXPECT_EQ(nonprintable, bytes({0x41, 0x5F, 0x5F, 0x5F, 0x7F}));

    std::string control = bytes({0x41, 0x09, 0xC3, 0xA9, 0x7F});
    KZStringFn::replace_ascii_controlchars(control, '_');
    EXPECT_EQ(control, bytes({0x41, 0x5F, 0xC3, 0xA9, 0x7F}));
}

// --- Character tests and small conversions ---------------------------------------

TEST(KZStringChars, HexHelpers)
{
    EXPECT_TRUE(is_char_hex('0'));
    EXPECT_TRUE(is_char_hex('f'));
    EXPECT_TRUE(is_char_hex('F'));
    EXPECT_FALSE(is_char_hex('G'));
    EXPECT_FALSE(is_char_hex('g'));
    EXPECT_EQ(hex_as_nybble('9'), 9);
    EXPECT_EQ(hex_as_nybble('a'), 10);
    EXPECT_EQ(hex_as_nybble('F'), 15);
    EXPECT_EQ(hex_as_nybble('g'), 0);
}

TEST(KZStringChars, IndividuallyBreakableScripts)
{
    EXPECT_FALSE(iswindividual(0x2E7F));
    EXPECT_TRUE(iswindividual(0x2E80));
    EXPECT_TRUE(iswindividual(0x9FFF));
    EXPECT_TRUE(iswindividual(0xAC00));
    EXPECT_TRUE(iswindividual(0xD7A0));
    EXPECT_FALSE(iswindividual(0xD7A1));
    EXPECT_TRUE(iswindividual(0xFA60));
    EXPECT_FALSE(iswindividual('a'));
}

TEST(KZStringChars, SafeStringAndEnvironment)
{
    EXPECT_EQ(kz_safe_string(nullptr), "");
    EXPECT_EQ(kz_safe_string("abc"), "abc");
    EXPECT_EQ(kz_safe_string("abcdef", 3), "abc");
    EXPECT_EQ(kz_safe_string(nullptr, 3), "");
    EXPECT_EQ(kz_safe_string("abc", 0), "");
    EXPECT_EQ(kz_safe_string("abc", -2), "");

    ::setenv("KZSTRING_TEST_EMPTY", "", 1);
    ::setenv("KZSTRING_TEST_SET", "caf\xC3\xA9", 1);
    ::unsetenv("KZSTRING_TEST_UNSET");
    EXPECT_EQ(kzstring_getoptenv("KZSTRING_TEST_EMPTY"), std::optional<std::string>(""));
    EXPECT_EQ(kzstring_getoptenv("KZSTRING_TEST_UNSET"), std::nullopt);
    EXPECT_EQ(KZStringUtil::getenv("KZSTRING_TEST_EMPTY", "dflt"), "");
    EXPECT_EQ(KZStringUtil::getenv("KZSTRING_TEST_UNSET", "dflt"), "dflt");
    EXPECT_EQ(KZWStringUtil::getoptenv("KZSTRING_TEST_SET"), wide({'c', 'a', 'f', 0xE9}));
}

TEST(KZStringChars, ExplicitString)
{
    const KZStringExplicit text("widget");
    EXPECT_EQ(static_cast<const std::string&>(text), "widget");
}

// --- String utility template ------------------------------------------------------

TEST(KZStringUtilTest, Trim)
{
    std::string blanks = "   ";
    KZStringUtil::trim(blanks);
    EXPECT_EQ(blanks, "");
    std::string empty;
    KZStringUtil::trim(empty);
    EXPECT_EQ(empty, "");
    std::string text = " \t a b \n";
    KZStringUtil::trim(text);
    EXPECT_EQ(text, "a b");

    KZWideString wideText = wide({' ', 'x', 0x3000 /* ideographic space */});
    KZWStringUtil::trimHead(wideText);
    EXPECT_EQ(wideText, wide({'x', 0x3000}));
}

TEST(KZStringUtilTest, ReplaceTabsWithSpaces)
{
    std::string text = "a\tb";
    KZStringUtil::replaceTabsWithSpaces(text, 3);
    EXPECT_EQ(text, "a   b");
    std::string dropped = "\ta\t";
    KZStringUtil::replaceTabsWithSpaces(dropped, 0);
    EXPECT_EQ(dropped, "a");
    KZWideString wideText = wide({'\t', 'a'});
    KZWStringUtil::replaceTabsWithSpaces(wideText, 2);
    EXPECT_EQ(wideText, wide({' ', ' ', 'a'}));
}

TEST(KZStringUtilTest, RemoveCRLF)
{
    std::string text = bytes({0x61, 0x0D, 0x0D, 0x62, 0x0D});
    KZStringUtil::removeCRLF(text);
    EXPECT_EQ(text, "ab");
}

TEST(KZStringUtilTest, Case)
{
    std::string text = "red-hot_chili pepper";
    KZStringUtil::capitalize(text);
    EXPECT_EQ(text, "Red-Hot_Chili Pepper");
    std::string spaced = "a  b";
    KZStringUtil::capitalize(spaced);
    EXPECT_EQ(spaced, "A  B");
    std::string lower = "MiXeD";
    KZStringUtil::toLower(lower);
    EXPECT_EQ(lower, "mixed");
}

TEST(KZStringUtilTest, CompareInsensitive)
{
    EXPECT_EQ(KZStringUtil::compareInsensitive("", "a"), 1);
    EXPECT_EQ(KZStringUtil::compareInsensitive("a", static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(KZStringUtil::compareInsensitive(static_cast<const char*>(nullptr),
                                               static_cast<const char*>(nullptr)),
              0);
    EXPECT_EQ(KZStringUtil::compareInsensitive("", static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(KZStringUtil::compareInsensitive("abc", "ABC"), 0);
    EXPECT_LT(KZStringUtil::compareInsensitive(std::string("abc"), std::string("ABD")), 0);
    EXPECT_EQ(KZWStringUtil::compareInsensitive(wide({'a', 'b'}), wide({'A', 'B'})), 0);
}

TEST(KZStringUtilTest, DictionaryOrder)
{
    struct Case
    {
        const char* first;
        const char* second;
    };
    // Each first sorts strictly before its second.
    const Case ordered[] = {
        {"item2", "item10"}, {"Apple", "apple"}, {"abc", "abd"},  {"ABC", "abd"},
        {"abc", "ABD"},      {"a", "ab"},        {"x9y", "x10a"}, {"item12", "item13"},
    };
    for (const Case& c : ordered)
    {
        SCOPED_TRACE(std::string(c.first) + " < " + c.second);
        EXPECT_LT(KZStringUtil::compareDict(c.first, c.second), 0);
        EXPECT_GT(KZStringUtil::compareDict(c.second, c.first), 0);
        EXPECT_TRUE(KZStringUtil::precedesDict(c.first, c.second));
        EXPECT_FALSE(KZStringUtil::precedesDict(c.second, c.first));
    }
    EXPECT_EQ(KZStringUtil::compareDict("same10", "same10"), 0);
    EXPECT_LT(KZWStringUtil::compareDict(wide({'i', '2'}), wide({'i', '1', '0'})), 0);

    EXPECT_TRUE(KZStringUtil::precedesDict("", "x"));
    EXPECT_FALSE(KZStringUtil::precedesDict("x", ""));
    EXPECT_FALSE(KZStringUtil::precedesDict("", ""));
}

TEST(KZStringUtilTest, EndsWith)
{
    EXPECT_TRUE(KZStringUtil::endsWith("file.xml", ".xml"));
    EXPECT_FALSE(KZStringUtil::endsWith("file.xml", ".txt"));
    EXPECT_FALSE(KZStringUtil::endsWith("xml", "file.xml"));
    EXPECT_FALSE(KZStringUtil::endsWith("", ""));
    EXPECT_FALSE(KZStringUtil::endsWith("abc", ""));
}

TEST(KZStringUtilTest, Scrubbing)
{
    EXPECT_FALSE(KZStringUtil::containsNonprintable("plain text~\x7F"));
    EXPECT_TRUE(KZStringUtil::containsNonprintable("tab\there"));
    EXPECT_TRUE(KZStringUtil::containsNonprintable("caf\xC3\xA9"));

    std::string stripped = "a\tb\xC3\xA9" "c\x7F";
    KZStringUtil::stripNonprintable(stripped);
    EXPECT_EQ(stripped, "abc\x7F");

    std::string replaced = "a\tb\r\nc\xC3\xA9";
    KZStringUtil::replaceNonstandardASCII(replaced, '?');
    EXPECT_EQ(replaced, "a?b?\nc??");

    std::string chars = "a.b.c";
    KZStringUtil::replaceChar(chars, '.', '/');
    EXPECT_EQ(chars, "a/b/c");
}

TEST(KZStringUtilTest, ReplaceStringNeverRescans)
{
    std::string text = "aaa";
    KZStringUtil::replaceString(text, "a", "aa");
    EXPECT_EQ(text, "aaaaaa");
    std::string other = "one two one";
    KZStringUtil::replaceString(other, "one", "1");
    EXPECT_EQ(other, "1 two 1");
    std::string untouched = "abc";
    KZStringUtil::replaceString(untouched, "", "x");
    EXPECT_EQ(untouched, "abc");
}

TEST(KZStringUtilTest, Quote)
{
    EXPECT_EQ(KZStringUtil::quote("a b", " ", "\\"), "\"a b\"");
    EXPECT_EQ(KZStringUtil::quote("ab", " ", "\\"), "ab");
    EXPECT_EQ(KZStringUtil::quote("\"a b\"", " ", "\\"), "\"a b\"");
    EXPECT_EQ(KZStringUtil::quote("a\"b", "", "\\"), "\"a\\\"b\"");
    EXPECT_EQ(KZStringUtil::quote("\"", "", "\\"), "\"\\\"\"");
}

TEST(KZStringUtilTest, ConvertToBOOL)
{
    struct Case
    {
        const char* text;
        bool ok;
        bool value;
    };
    const Case cases[] = {
        {" True ", true, true}, {"1", true, true},     {"t", true, true},
        {"TRUE", true, true},   {"false", true, false}, {"F", true, false},
        {"0", true, false},     {"yes", false, false},  {"", false, false},
        {"tRUE", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        bool value = !c.value;
        EXPECT_EQ(KZStringUtil::convertToBOOL(c.text, value), c.ok);
        // The output is written only on success.
        EXPECT_EQ(value, c.ok ? c.value : !c.value);
    }
}

TEST(KZStringUtilTest, ConvertNumbers)
{
    S32 s32 = -7;
    EXPECT_TRUE(KZStringUtil::convertToS32("  42xyz", s32));
    EXPECT_EQ(s32, 42);
    EXPECT_FALSE(KZStringUtil::convertToS32("", s32));
    EXPECT_FALSE(KZStringUtil::convertToS32("99999999999", s32));
    EXPECT_FALSE(KZStringUtil::convertToS32("abc", s32));
    EXPECT_EQ(s32, 42);
    EXPECT_TRUE(KZStringUtil::convertToS32("-12", s32));
    EXPECT_EQ(s32, -12);

    U32 u32 = 0;
    EXPECT_TRUE(KZStringUtil::convertToU32(" 4294967295 ", u32));
    EXPECT_EQ(u32, 4294967295u);
    EXPECT_FALSE(KZStringUtil::convertToU32("4294967296", u32));

    F64 f64 = 0;
    EXPECT_TRUE(KZStringUtil::convertToF64("2.5e3", f64));
    EXPECT_DOUBLE_EQ(f64, 2500.0);
    EXPECT_FALSE(KZStringUtil::convertToF64("x", f64));

    S32 wideValue = 0;
    EXPECT_TRUE(KZWStringUtil::convertToS32(wide({' ', '1', '7'}), wideValue));
    EXPECT_EQ(wideValue, 17);
}

TEST(KZStringUtilTest, SetLocaleRefusesMissingTranslationMarker)
{
    const std::string before = KZStringUtil::getLocale();
    KZStringUtil::setLocale("en_US.UTF-8");
    EXPECT_EQ(KZStringUtil::getLocale(), "en_US.UTF-8");
    {
        LogCapture log;
        KZStringUtil::setLocale("MissingString(locale)");
        EXPECT_EQ(KZStringUtil::getLocale(), "en_US.UTF-8");
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].level, KZError::LEVEL_WARN);
        EXPECT_THAT(log.lines[0].text,
                    testing::EndsWith("Failed attempting to set invalid locale: "
                                      "MissingString(locale)"));
    }
    KZStringUtil::setLocale("");
    EXPECT_EQ(KZStringUtil::getLocale(), "");
    KZStringUtil::setLocale(before);
}

TEST(KZStringUtilTest, SharedEmptyString)
{
    EXPECT_TRUE(KZStringUtil::null.empty());
    EXPECT_TRUE(KZWStringUtil::null.empty());
}
