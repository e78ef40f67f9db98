#include "kzdate.h"

#include "kzstring.h"
#include "kztimer.h"

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <istream>
#include <limits>
#include <locale>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace
{
    constexpr S64 kMicrosPerSecond = 1'000'000;
    constexpr S64 kSecondsPerDay = 86'400;
    // The calendar counts whole microseconds in 64 bits; these are the
    // seconds it can hold on either side of the epoch.
    constexpr S64 kMaxCalendarSeconds = std::numeric_limits<S64>::max() / kMicrosPerSecond;

    struct CalendarFields
    {
        S32 year = 1970;
        S32 month = 1; // 1-12
        S32 day = 1;
        S32 hour = 0;
        S32 minute = 0;
        S32 second = 0;
        S32 microsecond = 0;
    };

    S64 floorDiv(S64 numerator, S64 denominator)
    {
        const S64 quotient = numerator / denominator;
        return (numerator % denominator != 0 && (numerator < 0) != (denominator < 0)) ? quotient - 1
                                                                                        : quotient;
    }

    // Days from 1970-01-01 to the first of a month of the proleptic Gregorian
    // calendar. Years are counted from March so that the leap day comes last.
    S64 daysToFirstOfMonth(S64 year, S32 month)
    {
        if (month <= 2) --year;
        const S64 era = floorDiv(year, 400);
        const S64 yearOfEra = year - era * 400;
        const S64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
        const S64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
        return era * 146097 + dayOfEra - 719468;
    }

    void civilFromDays(S64 days, CalendarFields& fields)
    {
        days += 719468;
        const S64 era = floorDiv(days, 146097);
        const S64 dayOfEra = days - era * 146097;
        const S64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        const S64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        const S64 marchMonth = (5 * dayOfYear + 2) / 153;
        fields.day = static_cast<S32>(dayOfYear - (153 * marchMonth + 2) / 5 + 1);
        fields.month = static_cast<S32>(marchMonth < 10 ? marchMonth + 3 : marchMonth - 9);
        fields.year = static_cast<S32>(yearOfEra + era * 400 + (fields.month <= 2 ? 1 : 0));
    }

    // Rounded to the nearest microsecond: a fraction read from text (".57")
    // is rarely exact in binary and must not be written back one hundredth
    // lower.
    bool toMicros(F64 seconds, S64& micros)
    {
        const F64 scaled = std::round(seconds * static_cast<F64>(kMicrosPerSecond));
        // 2^63 is exact as a double; the negated test also refuses NaN.
        if (!(std::fabs(scaled) < 9223372036854775808.0)) return false;
        micros = static_cast<S64>(scaled);
        return true;
    }

    bool explode(F64 seconds, CalendarFields& fields)
    {
        S64 micros = 0;
        if (!toMicros(seconds, micros)) return false;
        // Floored, so that a moment before the epoch keeps a positive
        // fraction of the second before it.
        const S64 wholeSeconds = floorDiv(micros, kMicrosPerSecond);
        const S64 days = floorDiv(wholeSeconds, kSecondsPerDay);
        const S64 secondOfDay = wholeSeconds - days * kSecondsPerDay;
        civilFromDays(days, fields);
        fields.hour = static_cast<S32>(secondOfDay / 3600);
        fields.minute = static_cast<S32>(secondOfDay / 60 % 60);
        fields.second = static_cast<S32>(secondOfDay % 60);
        fields.microsecond = static_cast<S32>(micros - wholeSeconds * kMicrosPerSecond);
        return true;
    }

    // Day, hour, minute and second carry over; the month must be 1-12 and
    // the result neither before the epoch nor beyond the calendar.
    bool implode(S32 year, S32 month, S32 day, S32 hour, S32 minute, S32 second, S64& seconds)
    {
        if (month < 1 || month > 12) return false;
        const S64 days = daysToFirstOfMonth(year, month) + (static_cast<S64>(day) - 1);
        const S64 total = days * kSecondsPerDay + static_cast<S64>(hour) * 3600 +
                          static_cast<S64>(minute) * 60 + second;
        if (total < 0 || total > kMaxCalendarSeconds) return false;
        seconds = total;
        return true;
    }

    // The separator that must come next; white space is not skipped.
    bool expect(std::istream& in, char separator)
    {
        return in.get() == std::char_traits<char>::to_int_type(separator);
    }

    bool isDigit(int c) { return c >= '0' && c <= '9'; }

    // The zone offset after its sign: "hh", "hh:mm" or "hhmm".
    bool readOffsetMinutes(std::istream& in, S64& minutes)
    {
        // More digits than this are no offset and would overflow.
        constexpr size_t kMaxDigits = 9;
        std::string digits;
        while (isDigit(in.peek()))
        {
            if (digits.size() == kMaxDigits) return false;
            digits += static_cast<char>(in.get());
        }
        if (digits.empty()) return false;
        if (digits.size() == 4 && in.peek() != ':')
        {
            minutes = std::stoll(digits.substr(0, 2)) * 60 + std::stoll(digits.substr(2));
            return true;
        }
        S32 extraMinutes = 0;
        if (in.get() == ':' && !(in >> extraMinutes)) return false;
        minutes = std::stoll(digits) * 60 + extraMinutes;
        return true;
    }

    // Whole seconds, truncated toward zero, for the system calendar.
    bool toTimeT(F64 seconds, std::time_t& out)
    {
        if (!(std::fabs(seconds) < static_cast<F64>(kMaxCalendarSeconds))) return false;
        out = static_cast<std::time_t>(seconds);
        return true;
    }

    // The application's time names in a locale of their own: the process's
    // LC_TIME is shared with every thread that formats at the same time.
    std::locale timeLocale()
    {
        const std::string name = KZStringUtil::getLocale();
        if (name.empty()) return std::locale();
        try
        {
            return std::locale(std::locale(), name.c_str(), std::locale::time);
        }
        catch (const std::runtime_error&)
        {
            KZ_WARNS_ONCE() << "Locale " << name << " is not installed; dates use the default time names"
                            << KZ_ENDL;
            return std::locale();
        }
    }
}

KZDate::KZDate(F64SecondsImplicit secondsSinceEpoch) : mSecondsSinceEpoch(secondsSinceEpoch)
{
}

KZDate::KZDate(const std::string& iso8601)
{
    if (!fromString(iso8601))
    {
        KZ_WARNS() << "date " << iso8601 << " failed to parse; ZEROING IT OUT" << KZ_ENDL;
    }
}

KZDate KZDate::now()
{
    return KZDate(KZTimer::getTotalSeconds());
}

std::string KZDate::asString() const
{
    std::ostringstream out;
    toStream(out);
    return out.str();
}

void KZDate::toStream(std::ostream& out) const
{
    CalendarFields fields;
    if (!explode(mSecondsSinceEpoch, fields))
    {
        out << "1970-01-01T00:00:00Z";
        return;
    }
    // Formatted apart from the stream, so that neither its flags nor its
    // locale (digit grouping) change the text.
    char text[64];
    int length = std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d", fields.year,
                               fields.month, fields.day, fields.hour, fields.minute, fields.second);
    if (fields.microsecond > 0)
    {
        length += std::snprintf(text + length, sizeof(text) - length, ".%02d", fields.microsecond / 10000);
    }
    std::snprintf(text + length, sizeof(text) - length, "Z");
    out << text;
}

bool KZDate::fromString(const std::string& iso8601)
{
    std::istringstream in(iso8601);
    return fromStream(in);
}

bool KZDate::fromStream(std::istream& in)
{
    S32 year = 0;
    S32 month = 0;
    S32 day = 0;
    S32 hour = 0;
    S32 minute = 0;
    S32 second = 0;
    if (!(in >> year) || !expect(in, '-') || !(in >> month) || !expect(in, '-') || !(in >> day) ||
        !expect(in, 'T') || !(in >> hour) || !expect(in, ':') || !(in >> minute) ||
        !expect(in, ':') || !(in >> second))
    {
        return false;
    }
    S64 wholeSeconds = 0;
    if (!implode(year, month, day, hour, minute, second, wholeSeconds)) return false;
    F64 seconds = static_cast<F64>(wholeSeconds);

    if (in.peek() == '.')
    {
        F64 fraction = 0.0;
        if (!(in >> fraction)) return false;
        seconds += fraction;
    }

    // The offset is applied after the epoch check: 00:30 at +01:00 is a
    // valid moment before the epoch.
    const int zone = in.peek();
    if (zone == '+' || zone == '-')
    {
        in.get();
        S64 offsetMinutes = 0;
        if (!readOffsetMinutes(in, offsetMinutes)) return false;
        seconds -= static_cast<F64>((zone == '+' ? offsetMinutes : -offsetMinutes) * 60);
    }
    else if (zone != 'Z')
    {
        return false;
    }
    mSecondsSinceEpoch = seconds;
    return true;
}

std::string KZDate::asRFC1123() const
{
    return toHTTPDateString("%A, %d %b %Y %H:%M:%S GMT");
}

std::string KZDate::toHTTPDateString(const std::string& format) const
{
    std::time_t seconds = 0;
    std::tm parts{};
    if (!toTimeT(mSecondsSinceEpoch, seconds) || !gmtime_r(&seconds, &parts)) return {};
    return toHTTPDateString(parts, format);
}

std::string KZDate::toLocalDateString(const std::string& format) const
{
    std::time_t seconds = 0;
    std::tm parts{};
    if (!toTimeT(mSecondsSinceEpoch, seconds) || !localtime_r(&seconds, &parts)) return {};
    return toHTTPDateString(parts, format);
}

std::string KZDate::toHTTPDateString(const std::tm& time, const std::string& format)
{
    std::ostringstream out;
    out.imbue(timeLocale());
    out << std::put_time(&time, format.c_str());
    return out.str();
}

bool KZDate::split(S32* year, S32* month, S32* day, S32* hour, S32* minute, S32* second) const
{
    CalendarFields fields;
    if (!explode(mSecondsSinceEpoch, fields)) return false;
    if (year) *year = fields.year;
    if (month) *month = fields.month;
    if (day) *day = fields.day;
    if (hour) *hour = fields.hour;
    if (minute) *minute = fields.minute;
    if (second) *second = fields.second;
    return true;
}

bool KZDate::fromYMDHMS(S32 year, S32 month, S32 day, S32 hour, S32 minute, S32 second)
{
    S64 seconds = 0;
    if (!implode(year, month, day, hour, minute, second, seconds)) return false;
    mSecondsSinceEpoch = static_cast<F64>(seconds);
    return true;
}

std::ostream& operator<<(std::ostream& out, const KZDate& date)
{
    date.toStream(out);
    return out;
}
