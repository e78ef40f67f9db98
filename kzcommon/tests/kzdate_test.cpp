#include "kzdate.h"

#include "kzfakeclock.h"
#include "kzlogcapture.h"
#include "kzscopedtimezone.h"
#include "kzstring.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <iomanip>
#include <limits>
#include <optional>
#include <sstream>

namespace
{
    // Sets the application's locale name for one test.
    class ScopedAppLocale
    {
    public:
        explicit ScopedAppLocale(const std::string& name) : mSaved(KZStringUtil::sLocale)
        {
            KZStringUtil::sLocale = name;
        }
        ~ScopedAppLocale() { KZStringUtil::sLocale = mSaved; }

    private:
        std::string mSaved;
    };

    constexpr F64 kDay = 86400.0;
}

// --- ISO 8601 text -----------------------------------------------------------------

TEST(KZDateText, WritesUtcWithAtMostTwoFractionalDigits)
{
    const struct
    {
        const char* what;
        F64 seconds;
        const char* text;
    } cases[] = {
        {"the epoch", 0.0, "1970-01-01T00:00:00Z"},
        {"half a second", 0.5, "1970-01-01T00:00:00.50Z"},
        {"any microseconds give a fraction, even one that shows as 00", 0.001,
         "1970-01-01T00:00:00.00Z"},
        {"hundredths are cut, not rounded", 0.999, "1970-01-01T00:00:00.99Z"},
        {"a day and a quarter second", kDay + 0.25, "1970-01-02T00:00:00.25Z"},
        {"a leap day", 951825600.0, "2000-02-29T12:00:00Z"},
        {"2100 is no leap year", 4107542400.0, "2100-03-01T00:00:00Z"},
        {"past the 32-bit time_t", 2147483648.0, "2038-01-19T03:14:08Z"},
        {"before the epoch the fraction counts forward from the earlier second", -0.5,
         "1969-12-31T23:59:59.50Z"},
        {"beyond the calendar", 1e20, "1970-01-01T00:00:00Z"},
        {"not a number", std::numeric_limits<F64>::quiet_NaN(), "1970-01-01T00:00:00Z"},
        {"infinity", std::numeric_limits<F64>::infinity(), "1970-01-01T00:00:00Z"},
    };
    for (const auto& c : cases)
    {
        const KZDate date(c.seconds);
        EXPECT_EQ(date.asString(), c.text) << c.what;
        std::ostringstream out;
        out << date;
        EXPECT_EQ(out.str(), c.text) << c.what;
    }
}

TEST(KZDateText, WritingLeavesTheStreamFormattingAlone)
{
    std::ostringstream out;
    out << std::hex << std::left << std::setfill('*');
    out << KZDate(kDay + 0.5) << ' ' << std::setw(4) << 255;
    EXPECT_EQ(out.str(), "1970-01-02T00:00:00.50Z ff**");
}

TEST(KZDateText, ReadsOffsetsFractionsAndCarries)
{
    const struct
    {
        const char* what;
        const char* text;
        std::optional<F64> seconds; // none: the text is refused
    } cases[] = {
        {"UTC", "1970-01-02T00:00:00Z", kDay},
        {"a fraction", "1970-01-02T00:00:00.25Z", kDay + 0.25},
        {"a long fraction", "1970-01-02T00:00:00.123456Z", kDay + 0.123456},
        {"no zone designator", "1970-01-02T00:00:00", std::nullopt},
        {"an unknown zone designator", "1970-01-02T00:00:00 Z", std::nullopt},
        {"+hh:mm", "1970-01-02T01:00:00+01:00", kDay},
        {"-hh:mm", "1970-01-01T22:30:00-01:30", kDay},
        {"+hhmm is hours and minutes", "1970-01-02T01:30:00+0130", kDay},
        {"-hhmm", "1970-01-01T22:30:00-0130", kDay},
        {"+hh alone", "1970-01-02T02:00:00+02", kDay},
        {"-00:30 is behind UTC", "1970-01-01T23:30:00-00:30", kDay},
        {"a fraction and an offset", "1970-01-02T01:00:00.50+01:00", kDay + 0.5},
        {"a sign without digits", "1970-01-02T00:00:00+", std::nullopt},
        {"minutes that are no number", "1970-01-02T00:00:00+01:xx", std::nullopt},
        {"month 13", "1970-13-01T00:00:00Z", std::nullopt},
        {"month 0", "1970-00-01T00:00:00Z", std::nullopt},
        {"January 32 is February 1", "1970-01-32T00:00:00Z", 31 * kDay},
        {"hour 24 is the next day", "1970-01-01T24:00:00Z", kDay},
        {"the second before the epoch", "1969-12-31T23:59:59Z", std::nullopt},
        {"the offset is applied after the epoch check", "1970-01-01T00:30:00+01:00", -1800.0},
        {"white space before a number", "1970- 01-02T00:00:00Z", kDay},
        {"a wrong separator", "1970/01/02T00:00:00Z", std::nullopt},
        {"a space for the T", "1970-01-02 00:00:00Z", std::nullopt},
        {"a year too large for the reader", "99999999999-01-01T00:00:00Z", std::nullopt},
        {"a year too large for the calendar", "999999999-01-01T00:00:00Z", std::nullopt},
        {"empty text", "", std::nullopt},
        {"a leap day", "2024-02-29T12:00:00Z", 1709208000.0},
    };
    for (const auto& c : cases)
    {
        KZDate date(123.0);
        const bool ok = date.fromString(c.text);
        EXPECT_EQ(ok, c.seconds.has_value()) << c.what;
        if (c.seconds)
        {
            EXPECT_NEAR(date.secondsSinceEpoch(), *c.seconds, 1e-6) << c.what;
        }
        else
        {
            EXPECT_EQ(date.secondsSinceEpoch(), 123.0) << c.what << ": a failed read changes nothing";
        }
    }
}

TEST(KZDateText, ReadingStopsBeforeTheZ)
{
    std::istringstream in("1970-01-02T00:00:00Z rest");
    KZDate date;
    ASSERT_TRUE(date.fromStream(in));
    EXPECT_EQ(date.secondsSinceEpoch(), kDay);
    EXPECT_EQ(in.get(), 'Z');
}

TEST(KZDateText, RoundTripsEveryHundredth)
{
    // At these dates some hundredths come out of the binary fraction just
    // below their value; they must still be written as read. (Much later
    // dates have too few bits left for hundredths at all.)
    const char* bases[] = {"1970-01-01T00:00:00", "2004-03-01T22:48:23", "1987-05-27T05:03:41",
                           "2038-01-19T03:14:08", "2106-02-07T06:28:15"};
    for (const char* base : bases)
    {
        for (int hundredths = 0; hundredths < 100; ++hundredths)
        {
            char text[64];
            if (hundredths == 0) std::snprintf(text, sizeof(text), "%sZ", base);
            else std::snprintf(text, sizeof(text), "%s.%02dZ", base, hundredths);
            KZDate date;
            ASSERT_TRUE(date.fromString(text)) << text;
            EXPECT_EQ(date.asString(), text);
        }
    }
}

TEST(KZDateText, TheTextConstructorZeroesWhatItCannotRead)
{
    kztest::KZLogCapture log;
    EXPECT_EQ(KZDate(std::string("1970-01-02T00:00:00Z")).secondsSinceEpoch(), kDay);
    EXPECT_TRUE(log.lines().empty());

    const KZDate bad(std::string("1970-13-01T00:00:00Z"));
    EXPECT_EQ(bad.secondsSinceEpoch(), 0.0);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.levels()[0], KZError::LEVEL_WARN);
    EXPECT_TRUE(log.contains("date 1970-13-01T00:00:00Z failed to parse; ZEROING IT OUT"));
}

// --- Calendar fields ----------------------------------------------------------------

TEST(KZDateCalendar, FieldsBothWays)
{
    const struct
    {
        const char* what;
        S32 in[6];  // year, month, day, hour, minute, second as given
        S32 out[6]; // as split() gives them back
        F64 seconds;
    } cases[] = {
        {"the epoch", {1970, 1, 1, 0, 0, 0}, {1970, 1, 1, 0, 0, 0}, 0.0},
        {"a leap day", {2000, 2, 29, 12, 0, 0}, {2000, 2, 29, 12, 0, 0}, 951825600.0},
        {"a time of day", {2024, 5, 1, 12, 0, 0}, {2024, 5, 1, 12, 0, 0}, 1714564800.0},
        {"February 29 of a century year that is no leap year", {2100, 2, 29, 0, 0, 0},
         {2100, 3, 1, 0, 0, 0}, 4107542400.0},
        {"day 32 carries", {1970, 1, 32, 0, 0, 0}, {1970, 2, 1, 0, 0, 0}, 31 * kDay},
        {"hour 25 carries", {1970, 1, 1, 25, 0, 0}, {1970, 1, 2, 1, 0, 0}, kDay + 3600},
        {"negative seconds borrow", {1970, 1, 2, 0, 0, -1}, {1970, 1, 1, 23, 59, 59}, kDay - 1},
    };
    for (const auto& c : cases)
    {
        KZDate date;
        ASSERT_TRUE(date.fromYMDHMS(c.in[0], c.in[1], c.in[2], c.in[3], c.in[4], c.in[5])) << c.what;
        EXPECT_EQ(date.secondsSinceEpoch(), c.seconds) << c.what;
        S32 out[6] = {};
        ASSERT_TRUE(date.split(&out[0], &out[1], &out[2], &out[3], &out[4], &out[5])) << c.what;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], c.out[i]) << c.what << ", field " << i;
    }
}

TEST(KZDateCalendar, RefusedFieldsLeaveTheDateUnchanged)
{
    const struct
    {
        const char* what;
        S32 fields[6];
    } cases[] = {
        {"month 13", {2024, 13, 1, 0, 0, 0}},
        {"month 0", {2024, 0, 1, 0, 0, 0}},
        {"the second before the epoch", {1969, 12, 31, 23, 59, 59}},
        {"a year before 1970", {1900, 6, 1, 0, 0, 0}},
        {"beyond the calendar", {2147483647, 1, 1, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        KZDate date(42.0);
        EXPECT_FALSE(date.fromYMDHMS(c.fields[0], c.fields[1], c.fields[2], c.fields[3], c.fields[4],
                                     c.fields[5]))
            << c.what;
        EXPECT_EQ(date.secondsSinceEpoch(), 42.0) << c.what;
    }
}

TEST(KZDateCalendar, SplitFillsOnlyWhatIsAskedAndRefusesTheUnrepresentable)
{
    EXPECT_TRUE(KZDate(kDay).split());

    S32 hour = -1;
    S32 second = -1;
    EXPECT_TRUE(KZDate(-0.5).split(nullptr, nullptr, nullptr, &hour, nullptr, &second));
    EXPECT_EQ(hour, 23);
    EXPECT_EQ(second, 59);

    S32 year = -1;
    EXPECT_FALSE(KZDate(1e20).split(&year));
    EXPECT_EQ(year, -1);
}

// --- Formatting -------------------------------------------------------------------

TEST(KZDateFormat, HttpDatesAreUtcInWholeSeconds)
{
    ScopedAppLocale locale("C");
    EXPECT_EQ(KZDate(0.0).asRFC1123(), "Thursday, 01 Jan 1970 00:00:00 GMT");
    EXPECT_EQ(KZDate(1714564800.9).toHTTPDateString("%Y-%m-%d %H:%M:%S"), "2024-05-01 12:00:00");
    EXPECT_EQ(KZDate(-0.5).toHTTPDateString("%H:%M:%S"), "00:00:00") << "cut toward zero";
    EXPECT_EQ(KZDate(1e20).toHTTPDateString("%Y"), "");

    std::tm parts{};
    parts.tm_year = 124;
    parts.tm_mon = 4;
    parts.tm_mday = 1;
    parts.tm_wday = 3;
    EXPECT_EQ(KZDate::toHTTPDateString(parts, "%a %b %d %Y"), "Wed May 01 2024");
}

TEST(KZDateFormat, LocalDatesUseTheLocalTimeZone)
{
    ScopedAppLocale locale("C");
    kztest::KZScopedTimeZone zone("KZT-01:30"); // 1 h 30 min east of UTC
    EXPECT_EQ(KZDate(0.0).toLocalDateString("%Y-%m-%d %H:%M"), "1970-01-01 01:30");
    EXPECT_EQ(KZDate(0.0).toHTTPDateString("%Y-%m-%d %H:%M"), "1970-01-01 00:00");
}

TEST(KZDateFormat, FormattingNeverChangesTheProcessLocale)
{
    const std::string before = std::setlocale(LC_TIME, nullptr);
    for (const char* name : {"C.utf8", "POSIX", "xx_NOT_INSTALLED"})
    {
        ScopedAppLocale locale(name);
        EXPECT_EQ(KZDate(0.0).asRFC1123(), "Thursday, 01 Jan 1970 00:00:00 GMT") << name;
        EXPECT_EQ(std::setlocale(LC_TIME, nullptr), before) << name;
    }
}

// --- Clock and order -----------------------------------------------------------------

TEST(KZDateClock, NowReadsTheWallClock)
{
    kztest::KZFakeClock clock;
    EXPECT_EQ(KZDate::now().asString(), "2024-05-01T12:00:00Z");
    clock.advance(0.25);
    EXPECT_EQ(KZDate::now().asString(), "2024-05-01T12:00:00.25Z");
    EXPECT_TRUE(KZDate(1.0) < KZDate(2.0));
    EXPECT_FALSE(KZDate(2.0) < KZDate(2.0));
}
