#include "kzlogcapture.h"
#include "kzfakeclock.h"
#include "kzscopedtimezone.h"
#include "kzsd.h"
#include "kzstring.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <locale>
#include <stdexcept>

namespace
{
    // Spelled out: a brace list of one pair of literals would also build a KZSD.
    using Map = KZStringUtil::format_map_t;

    // 2024-05-05T13:05:09Z, a Sunday.
    constexpr S64 kSundayAfternoon = 1714914309;

    bool localeInstalled(const char* name)
    {
        try
        {
            std::locale probe(name);
            return true;
        }
        catch (const std::runtime_error&)
        {
            return false;
        }
    }

    // Every test starts from the state of a fresh run, with the date table
    // filled as after start-up, and leaves no trace in the statics.
    class KZStringFormat : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            reset();
            KZStringOps::setupDatetimeInfo(false);
        }
        void TearDown() override { reset(); }

        static void reset()
        {
            KZStringUtil::sLocale.clear();
            KZStringOps::datetimeToCodes.clear();
            KZStringOps::sWeekDayList.clear();
            KZStringOps::sWeekDayShortList.clear();
            KZStringOps::sMonthList.clear();
            KZStringOps::sMonthShortList.clear();
            KZStringOps::sDayFormat.clear();
            KZStringOps::sAM.clear();
            KZStringOps::sPM.clear();
            KZStringOps::sLocalTimeOffset = 0;
            KZStringOps::sPacificTimeOffset = 0;
            KZStringOps::sPacificDaylightTime = false;
        }

        // The template after substitution, and the count.
        static std::pair<std::string, S32> format(std::string text, const Map& map)
        {
            const S32 count = KZStringUtil::format(text, map);
            return {text, count};
        }

        static std::string datetime(const std::string& key, S64 seconds)
        {
            std::string text = key;
            KZStringUtil::format(text, Map{{"datetime", std::to_string(seconds)}});
            return text;
        }
    };

    struct SubstitutionCase
    {
        const char* what;
        const char* text;
        Map map;
        const char* result;
        S32 count;
    };
}

// Machines without the locale skip, saying why, rather than fail.
#define KZ_REQUIRE_LOCALE(name)                                                                    \
    if (!localeInstalled(name))                                                                    \
    GTEST_SKIP() << "locale " << name << " is not installed; scripts/install-deps generates it"

// --- Substitution ----------------------------------------------------------------

TEST_F(KZStringFormat, SubstitutesKeys)
{
    const SubstitutionCase cases[] = {
        {"a bare key", "[NAME]", {{"NAME", "Ann"}}, "Ann", 1},
        {"a key stored with brackets", "[NAME]", {{"[NAME]", "Ann"}}, "Ann", 1},
        {"no value", "[NAME]", {}, "[NAME]", 0},
        {"blanks inside the brackets", "Hi [ NAME ]!", {{"NAME", "Ann"}}, "Hi Ann!", 1},
        {"several keys and text between", "[A], [B] and [C].", {{"A", "1"}, {"C", "3"}}, "1, [B] and 3.", 2},
        {"the innermost of nested brackets", "[A [B]]", {{"B", "x"}}, "[A x]", 1},
        {"nested brackets without a value", "[A [B]]", {}, "[A [B]]", 0},
        {"an unclosed bracket ends the substitution", "[B] a [B", {{"B", "x"}}, "x a [B", 1},
        {"a closing bracket alone is text", "a] [B]", {{"B", "x"}}, "a] x", 1},
        {"empty brackets", "[]", {{"", "x"}}, "[]", 0},
        {"a replacement is never scanned again", "[A]", {{"A", "[B]"}, {"B", "x"}}, "[B]", 1},
        {"an unknown second token", "[NAME, shout]", {{"NAME", "Ann"}}, "[NAME, shout]", 0},
        {"a number without a value", "[COUNT, number]", {}, "[COUNT, number]", 0},
        {"a number that is no number", "[COUNT, number, 2]", {{"COUNT", "abc"}}, "abc", 1},
        {"decimals without a locale", "[COUNT, number, 2]", {{"COUNT", "3.14159"}}, "3.14", 1},
        {"an integer without a locale", "[COUNT, number]", {{"COUNT", "1234567"}}, "1234567", 1},
        {"a date without the seconds", "[hour, datetime, utc]", {}, "[hour, datetime, utc]", 0},
        {"seconds that are no number", "[hour, datetime, utc]", {{"datetime", "soon"}},
         "[hour, datetime, utc]", 0},
        {"an unknown date token", "[era, datetime, utc]", {{"datetime", "0"}}, "[era, datetime, utc]", 0},
        {"a date token", "[year, datetime, utc]", {{"datetime", "0"}}, "1970", 1},
    };
    for (const SubstitutionCase& c : cases)
    {
        const auto [text, count] = format(c.text, c.map);
        EXPECT_EQ(text, c.result) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
    }
}

TEST_F(KZStringFormat, SubstitutesFromStructuredData)
{
    KZSD map;
    map["NAME"] = "Ann";
    map["[TITLE]"] = "Dr";
    map["COUNT"] = 1234;
    // Integers stop at 2038; later times come as reals.
    map["datetime"] = 4102444800.0; // 2100-01-01T00:00:00Z

    std::string text = "[TITLE] [NAME]: [COUNT, number] in [year, datetime, utc], [MISSING]";
    EXPECT_EQ(KZStringUtil::format(text, map), 4);
    EXPECT_EQ(text, "Dr Ann: 1234 in 2100, [MISSING]");

    KZSD noDate;
    noDate["NAME"] = "Ann";
    text = "[year, datetime, utc]";
    EXPECT_EQ(KZStringUtil::format(text, noDate), 1) << "an absent entry reads as 0";
    EXPECT_EQ(text, "1970");

    for (const KZSD& notAMap : {KZSD(), KZSD("NAME"), KZSD::emptyArray()})
    {
        text = "[NAME]";
        EXPECT_EQ(KZStringUtil::format(text, notAMap), 0);
        EXPECT_EQ(text, "[NAME]");
    }
}

TEST_F(KZStringFormat, DeepNestingIsOnePass)
{
    // Brackets from outside may nest without bound; only the innermost pair
    // is a key and the pass stays linear.
    constexpr size_t kDepth = 200000;
    const std::string opening(kDepth, '[');
    const std::string closing(kDepth, ']');
    const auto [text, count] = format(opening + "B" + closing, {{"B", "x"}});
    EXPECT_EQ(count, 1);
    EXPECT_EQ(text, std::string(kDepth - 1, '[') + "x" + std::string(kDepth - 1, ']'));
}

TEST_F(KZStringFormat, GetSubstitutionFindsTheInnermostKey)
{
    const std::string text = "ab [x [ KEY , number, 2 ]] [";
    size_t start = 0;
    std::vector<std::string> tokens;
    EXPECT_EQ(KZStringUtil::getSubstitution(text, start, tokens), 6u);
    EXPECT_EQ(start, 25u);
    EXPECT_EQ(tokens, (std::vector<std::string>{"KEY", "number", "2"}));

    // Nothing more: npos, and start stays where it was.
    tokens.clear();
    EXPECT_EQ(KZStringUtil::getSubstitution(text, start, tokens), std::string::npos);
    EXPECT_EQ(start, 25u);
    EXPECT_TRUE(tokens.empty());
    start = text.size();
    EXPECT_EQ(KZStringUtil::getSubstitution(text, start, tokens), std::string::npos);
}

TEST_F(KZStringFormat, SimpleReplacementLeavesTheOutputAloneWhenAbsent)
{
    std::string replacement = "before";
    EXPECT_FALSE(KZStringUtil::simpleReplacement(replacement, "A", Map{{"B", "x"}}));
    EXPECT_EQ(replacement, "before");
    // The bare key wins over the bracketed one.
    EXPECT_TRUE(KZStringUtil::simpleReplacement(replacement, "A", Map{{"A", "bare"}, {"[A]", "bracketed"}}));
    EXPECT_EQ(replacement, "bare");
}

// --- Numbers ------------------------------------------------------------------------

TEST_F(KZStringFormat, NumbersFollowTheLocale)
{
    KZ_REQUIRE_LOCALE("en_US.UTF-8");
    KZ_REQUIRE_LOCALE("de_DE.UTF-8");
    const struct
    {
        const char* locale;
        const char* text;
        const char* result;
    } cases[] = {
        {"en_US.UTF-8", "[COUNT, number]", "1,234,567"},
        {"en_US.UTF-8", "[COUNT, number, 2]", "1,234,567.00"},
        {"en_US.UTF-8", "[PI, number, 2]", "3.14"},
        {"de_DE.UTF-8", "[COUNT, number]", "1.234.567"},
        {"de_DE.UTF-8", "[PI, number, 3]", "3,142"},
    };
    const std::string processLocale = std::setlocale(LC_ALL, nullptr);
    const std::string globalLocale = std::locale().name();
    for (const auto& c : cases)
    {
        KZStringUtil::sLocale = c.locale;
        const auto [text, count] = format(c.text, {{"COUNT", "1234567"}, {"PI", "3.14159"}});
        EXPECT_EQ(text, c.result) << c.locale << " " << c.text;
    }
    // Formatting in a locale leaves the locale every other thread reads alone.
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), processLocale);
    EXPECT_EQ(std::locale().name(), globalLocale);
}

TEST_F(KZStringFormat, FormatNumberEdges)
{
    const struct
    {
        const char* what;
        const char* number;
        const char* decimals;
        const char* result;
    } cases[] = {
        {"decimals that are no number count as none", "42.9", "two", "42"},
        {"a negative count is none", "42.9", "-2", "42"},
        {"an integer too large for 32 bits stays", "99999999999", "0", "99999999999"},
        {"a float too large stays", "1e39", "2", "1e39"},
        {"the largest float is written", "-3.4028234663852886e38", "1",
         "-340282346638528859811704183484516925440.0"},
        {"the decimal point is always shown", "7", "1", "7.0"},
        {"a huge count is bounded", "0.5", "1000000000",
         "0.5000000000000000000000000000000000000000000000000000000000000000"},
    };
    for (const auto& c : cases)
    {
        std::string number = c.number;
        KZStringUtil::formatNumber(number, c.decimals);
        EXPECT_EQ(number, c.result) << c.what;
    }
}

TEST_F(KZStringFormat, UnknownLocaleWarnsOnceAndKeepsTheDefault)
{
    kztest::KZLogCapture log;
    KZStringUtil::sLocale = "xx_NOWHERE.UTF-8";
    for (int i = 0; i < 3; ++i)
    {
        const auto [text, count] = format("[COUNT, number]", {{"COUNT", "1234567"}});
        EXPECT_EQ(text, "1234567");
    }
    EXPECT_EQ(log.count("Cannot set locale to xx_NOWHERE.UTF-8"), 1u);
    EXPECT_EQ(log.count("#Locale#"), 1u);
    ASSERT_EQ(log.levels().size(), 1u);
    EXPECT_EQ(log.levels()[0], KZError::LEVEL_WARN);
}

// --- Dates --------------------------------------------------------------------------

TEST_F(KZStringFormat, DateTokens)
{
    const struct
    {
        const char* what;
        const char* key;
        const char* result;
    } cases[] = {
        {"hour12 without leading zero", "[hour12, datetime, utc]", "1"},
        {"hour24", "[hour24, datetime, utc]", "13"},
        {"hour", "[hour, datetime, utc]", "13"},
        {"minutes", "[min, datetime, utc]", "05"},
        {"seconds", "[second, datetime, utc]", "09"},
        {"the formatter's marker", "[ampm, datetime, utc]", "PM"},
        {"UTC is GMT", "[timezone, datetime, utc]", "GMT"},
        {"local time has no zone name", "[timezone, datetime, local]", ""},
        {"the world's time", "[timezone, datetime]", "ZVT"},
        {"any other parameter is the world's time", "[timezone, datetime, moon]", "ZVT"},
        {"day with leading zero", "[day, datetime, utc]", "05"},
        {"day without", "[sday, datetime, utc]", "5"},
        {"weekday", "[weekday, datetime, utc]", "Sunday"},
        {"short weekday", "[wkday, datetime, utc]", "Sun"},
        {"month", "[month, datetime, utc]", "May"},
        {"short month", "[mth, datetime, utc]", "May"},
        {"month number", "[mthnum, datetime, utc]", "05"},
        {"year", "[year, datetime, utc]", "2024"},
        {"year4", "[year4, datetime, utc]", "2024"},
        {"year2", "[year2, datetime, utc]", "24"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(datetime(c.key, kSundayAfternoon), c.result) << c.what;
    }
}

TEST_F(KZStringFormat, Hour12DropsOneLeadingZero)
{
    const struct
    {
        S64 secondsOfDay;
        const char* result;
    } cases[] = {{0, "12"}, {9 * 3600, "9"}, {10 * 3600, "10"}, {12 * 3600, "12"}, {23 * 3600, "11"}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(datetime("[hour12, datetime, utc]", 86400 * 3 + c.secondsOfDay), c.result) << c.secondsOfDay;
    }
}

TEST_F(KZStringFormat, TranslatedNamesWhenComplete)
{
    KZStringOps::sAM = "a.m.";
    KZStringOps::sPM = "p.m.";
    KZStringOps::setupDayFormat("[MDAY]th");
    KZStringOps::setupWeekDaysNames("Dom:Lun:Mar:Mie:Jue:Vie:Sab");
    KZStringOps::setupWeekDaysShortNames("D:L:M:X:J:V:S");
    KZStringOps::setupMonthNames("ene:feb:mar:abr:may:jun:jul:ago:sep:oct:nov:dic");
    KZStringOps::setupMonthShortNames("1:2:3:4:5:6:7:8:9:10:11:12");
    EXPECT_EQ(datetime("[ampm, datetime, utc]", kSundayAfternoon), "p.m.");
    EXPECT_EQ(datetime("[ampm, datetime, utc]", kSundayAfternoon - 2 * 3600), "a.m.");
    EXPECT_EQ(datetime("[day, datetime, utc]", kSundayAfternoon), "5th");
    EXPECT_EQ(datetime("[weekday, datetime, utc]", kSundayAfternoon), "Dom");
    EXPECT_EQ(datetime("[wkday, datetime, utc]", kSundayAfternoon), "D");
    EXPECT_EQ(datetime("[month, datetime, utc]", kSundayAfternoon), "may");
    EXPECT_EQ(datetime("[mth, datetime, utc]", kSundayAfternoon), "May") << "never from the short list";

    // Incomplete lists and a lone marker fall back to the formatter.
    KZStringOps::setupWeekDaysNames("Dom:Lun:Mar:Mie:Jue:Vie");
    KZStringOps::setupMonthNames("ene:feb");
    KZStringOps::sPM.clear();
    EXPECT_EQ(datetime("[weekday, datetime, utc]", kSundayAfternoon), "Sunday");
    EXPECT_EQ(datetime("[month, datetime, utc]", kSundayAfternoon), "May");
    EXPECT_EQ(datetime("[ampm, datetime, utc]", kSundayAfternoon), "PM");
}

TEST_F(KZStringFormat, TimeZonesShiftTheSeconds)
{
    kztest::KZFakeClock clock; // 2024-05-01, daylight saving in the Pacific zone
    const struct
    {
        const char* zone;
        bool pacificDaylight;
        S64 localOffset;
        const char* localHour;
        const char* worldHour;
    } cases[] = {
        {"UTC0", false, 0, "13", "05"},
        {"PST8PDT,M3.2.0,M11.1.0", true, 7 * 3600, "06", "06"},
        {"JST-9", false, -9 * 3600, "22", "05"},
        {"<-03>3", true, 3 * 3600, "10", "06"},
    };
    for (const auto& c : cases)
    {
        kztest::KZScopedTimeZone zone(c.zone);
        KZStringOps::setupDatetimeInfo(c.pacificDaylight);
        EXPECT_EQ(KZStringOps::sLocalTimeOffset, c.localOffset) << c.zone;
        EXPECT_EQ(KZStringOps::sPacificDaylightTime, c.pacificDaylight) << c.zone;
        EXPECT_EQ(KZStringOps::sPacificTimeOffset, c.pacificDaylight ? 25200 : 28800) << c.zone;
        EXPECT_EQ(datetime("[hour, datetime, local]", kSundayAfternoon), c.localHour) << c.zone;
        EXPECT_EQ(datetime("[hour, datetime]", kSundayAfternoon), c.worldHour) << c.zone;
        EXPECT_EQ(datetime("[hour, datetime, utc]", kSundayAfternoon), "13") << c.zone;
    }
}

TEST_F(KZStringFormat, SecondsBeyondThe32BitRange)
{
    const struct
    {
        const char* what;
        S64 seconds;
        const char* result;
    } cases[] = {
        {"the last second of 32 bits", 2147483647, "2038-01-19 03:14:07"},
        {"the second after", 2147483648LL, "2038-01-19 03:14:08"},
        {"the year 2100", 4102444800LL, "2100-01-01 00:00:00"},
        {"before the epoch is the epoch", -5, "1970-01-01 00:00:00"},
        {"the most negative time is the epoch", std::numeric_limits<S64>::min(), "1970-01-01 00:00:00"},
    };
    const std::string key = "[year, datetime, utc]-[mthnum, datetime, utc]-[day, datetime, utc] "
                            "[hour, datetime, utc]:[min, datetime, utc]:[second, datetime, utc]";
    for (const auto& c : cases)
    {
        EXPECT_EQ(datetime(key, c.seconds), c.result) << c.what;
    }

    // Shifting into the world's time never goes below the epoch either.
    KZStringOps::sPacificTimeOffset = 28800;
    EXPECT_EQ(datetime("[hour, datetime]:[min, datetime]", 100), "00:00");
    EXPECT_EQ(datetime("[year, datetime]", std::numeric_limits<S64>::min()), "1970");

    // A time the calendar cannot hold leaves the key as it was.
    const std::string farFuture = "[year, datetime, utc]";
    EXPECT_EQ(datetime(farFuture, std::numeric_limits<S64>::max()), farFuture);
    std::string replacement = "unchanged";
    EXPECT_FALSE(KZStringUtil::formatDatetime(replacement, "year", "utc", std::numeric_limits<S64>::max()));
    EXPECT_EQ(replacement, "unchanged");
}

TEST_F(KZStringFormat, DateTokensAreUnknownUntilSetUp)
{
    KZStringOps::datetimeToCodes.clear();
    EXPECT_EQ(datetime("[year, datetime, utc]", 0), "[year, datetime, utc]");

    KZStringOps::datetimeToCodes["year"] = "%m";
    KZStringOps::setupDatetimeInfo(false);
    EXPECT_EQ(KZStringOps::datetimeToCodes.size(), 17u);
    EXPECT_EQ(KZStringOps::datetimeToCodes["year"].getString(), "%Y") << "setup overwrites";
}

// --- Tokenizers ---------------------------------------------------------------------

TEST_F(KZStringFormat, GetTokensSplitsAndTrims)
{
    const struct
    {
        const char* what;
        const char* text;
        const char* delimiters;
        std::vector<std::string> tokens;
    } cases[] = {
        {"pieces are trimmed", " a , b ,c", ",", {"a", "b", "c"}},
        {"runs of delimiters are one", "a,,;b;", ",;", {"a", "b"}},
        {"a blank piece is kept empty", "a, ,b", ",", {"a", "", "b"}},
        {"no delimiters: one token", " a b ", "", {"a b"}},
        {"only delimiters: none", ",,,", ",", {}},
        {"empty text: none", "", ",", {}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> tokens{"kept"};
        KZStringUtil::getTokens(c.text, tokens, c.delimiters);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.tokens.begin(), c.tokens.end());
        EXPECT_EQ(tokens, expected) << c.what;
    }
}

TEST_F(KZStringFormat, GetTokensWithQuotesAndEscapes)
{
    const struct
    {
        const char* what;
        const char* text;
        const char* drop;
        const char* keep;
        const char* quotes;
        const char* escapes;
        std::vector<std::string> tokens;
    } cases[] = {
        {"quotes and an escaped blank", R"(a "b c" d\ e)", " ", "", "\"", "\\", {"a", "b c", "d e"}},
        {"runs of dropped delimiters", "  a   b  ", " ", "", "", "", {"a", "b"}},
        {"kept delimiters are tokens", "a|b||c", "", "|", "", "", {"a", "|", "b", "|", "|", "c"}},
        {"kept next to dropped", "a | b", " ", "|", "", "", {"a", "|", "b"}},
        {"a quoted run joins its neighbours", R"(x"a b"y z)", " ", "", "\"", "", {"xa by", "z"}},
        {"an empty quoted token", R"(a "" b)", " ", "", "\"", "", {"a", "", "b"}},
        {"either quote, closed by its own", R"('a "b' "c 'd")", " ", "", "\"'", "", {"a \"b", "c 'd"}},
        {"an unclosed quote is ordinary", R"(a "b c)", " ", "", "\"", "", {"a", "\"b", "c"}},
        {"an escaped quote is literal", R"(\"a b\")", " ", "", "\"", "\\", {"\"a", "b\""}},
        {"an escaped quote inside quotes", R"("a \" b")", " ", "", "\"", "\\", {"a \" b"}},
        {"an escaped escape", R"(a\\ b)", " ", "", "", "\\", {"a\\", "b"}},
        {"an escaped kept delimiter", R"(a\|b|c)", "", "|", "", "\\", {"a|b", "|", "c"}},
        {"an escape at the very end is ordinary", R"(a b\)", " ", "", "", "\\", {"a", "b\\"}},
        {"without escapes the backslash is ordinary", R"(a\ b)", " ", "", "", "", {"a\\", "b"}},
        {"nothing but delimiters", "   ", " ", "", "", "", {}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> tokens{"cleared first"};
        KZStringUtil::getTokens(c.text, tokens, c.drop, c.keep, c.quotes, c.escapes);
        EXPECT_EQ(tokens, c.tokens) << c.what;
    }
}

// The settings a child's command line is split with: blanks dropped, both
// quote characters, backslash escapes.
TEST_F(KZStringFormat, GetTokensSplitsACommandLine)
{
    const struct
    {
        const char* what;
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"empty input", "", {}},
        {"blanks only", " \t\r\n ", {}},
        {"runs of blanks around words", "  a \t b\r\nc  ", {"a", "b", "c"}},
        {"a lone pair of quotes", R"("")", {""}},
        {"quoted text joins its neighbours", R"(a"b c"d)", {"ab cd"}},
        {"a single quote inside double quotes", R"("it's")", {"it's"}},
        {"a double quote inside single quotes", R"('say "hi"')", {"say \"hi\""}},
        {"an escaped blank joins words", R"(c\ d)", {"c d"}},
        {"an escaped double quote inside double quotes", R"("a\"b c")", {"a\"b c"}},
        {"two backslashes give one", R"(a\\b)", {"a\\b"}},
        {"a backslash at the very end stays", R"(a b\)", {"a", "b\\"}},
        {"an unclosed double quote is ordinary", R"(a "b c)", {"a", "\"b", "c"}},
        {"program and three arguments", R"(prog "a b" c\ d 'e')", {"prog", "a b", "c d", "e"}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> tokens{"cleared first"};
        KZStringUtil::getTokens(c.text, tokens, " \t\r\n", "", "\"'", "\\");
        EXPECT_EQ(tokens, c.tokens) << c.what;
    }

    const struct
    {
        const char* what;
        const char* text;
        const char* drop;
        const char* keep;
        std::vector<std::string> tokens;
    } kept[] = {
        {"kept commas are tokens of their own", "a,,b", "", ",", {"a", ",", ",", "b"}},
        {"a kept delimiter inside quotes stays", R"(a,"b,c")", "", ",", {"a", ",", "b,c"}},
        {"both dropped and kept: dropped", "a,b", ",", ",", {"a", "b"}},
    };
    for (const auto& c : kept)
    {
        std::vector<std::string> tokens;
        KZStringUtil::getTokens(c.text, tokens, c.drop, c.keep, "\"'", "\\");
        EXPECT_EQ(tokens, c.tokens) << c.what;
    }

    std::vector<std::string> tokens;
    KZStringUtil::getTokens(R"(a\ "b\")", tokens, " ", "", "\"", "");
    EXPECT_EQ(tokens, (std::vector<std::string>{"a\\", "b\\"})) << "without escapes quoted text is copied as it is";
}

TEST_F(KZStringFormat, TokenizeStringToArrayKeepsEveryPiece)
{
    const struct
    {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a:b:", {"a", "b", ""}},
        {"::", {"", "", ""}},
        {"Sun:Mon", {"Sun", "Mon"}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> pieces{"cleared first"};
        tokenizeStringToArray(c.text, pieces);
        EXPECT_EQ(pieces, c.pieces) << '"' << c.text << '"';
    }
}

TEST_F(KZStringFormat, ReadableNumbers)
{
    const struct
    {
        F64 value;
        const char* text;
    } cases[] = {
        {-2500, "-2.50K"}, {999.999, "1000.00"}, {1e9, "1.00B"},  {0, "0.00"},
        {1500000, "1.50M"}, {-1e6, "-1.00M"},    {999, "999.00"}, {12345678901.0, "12.35B"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(KZStringOps::getReadableNumber(c.value), c.text) << c.value;
    }
}
