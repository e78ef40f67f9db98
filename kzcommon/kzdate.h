// A point in time: seconds since 1970-01-01T00:00:00 UTC, with a fraction.
// No time zone is kept. The text form is ISO 8601 in UTC,
// "YYYY-MM-DDThh:mm:ss[.cc]Z" with at most two fractional digits.
#pragma once

#include "kzerror.h"
#include "kzstdtypes.h"
#include "kzunits.h"

#include <ctime>
#include <iosfwd>
#include <string>

class KZDate
{
    KZ_LOG_CLASS(KZDate);

public:
    KZDate() = default;
    explicit KZDate(F64SecondsImplicit secondsSinceEpoch);
    // ISO 8601 text; text that does not parse logs a warning and gives 0.
    explicit KZDate(const std::string& iso8601);

    F64 secondsSinceEpoch() const { return mSecondsSinceEpoch; }
    void secondsSinceEpoch(F64 seconds) { mSecondsSinceEpoch = seconds; }

    // The wall clock, with microsecond resolution.
    static KZDate now();

    bool operator<(const KZDate& other) const { return mSecondsSinceEpoch < other.mSecondsSinceEpoch; }

    // A date too far from the epoch for the calendar is written as
    // "1970-01-01T00:00:00Z". The stream's formatting is left as it was.
    std::string asString() const;
    void toStream(std::ostream& out) const;

    // Accepts "YYYY-MM-DDThh:mm:ss", an optional ".fraction", then "Z" or an
    // offset "+hh", "+hh:mm" or "+hhmm" ('-' likewise). White space before a
    // number is skipped; day, hour, minute and second carry over (January 32
    // is February 1); a month outside 1-12 or fields before the epoch fail.
    // On failure the date is unchanged. A "Z" is left unread in the stream.
    bool fromString(const std::string& iso8601);
    bool fromStream(std::istream& in);

    // The HTTP date, e.g. "Thursday, 01 Jan 1970 00:00:00 GMT".
    std::string asRFC1123() const;
    // strftime formats of the whole seconds, broken down in UTC or in the
    // local time zone; the time names come from KZStringUtil::getLocale()
    // without touching the process's locale, so any thread may call them.
    // Empty for a date the system calendar cannot break down.
    std::string toHTTPDateString(const std::string& format) const;
    std::string toLocalDateString(const std::string& format) const;
    static std::string toHTTPDateString(const std::tm& time, const std::string& format);

    // UTC fields: full year, month 1-12, day 1-31, hour, minute, second.
    // Fills the fields asked for; false (nothing filled) for a date the
    // calendar cannot hold.
    bool split(S32* year = nullptr, S32* month = nullptr, S32* day = nullptr, S32* hour = nullptr,
               S32* minute = nullptr, S32* second = nullptr) const;
    // From UTC fields, with the reader's rules; false leaves the date unchanged.
    bool fromYMDHMS(S32 year, S32 month, S32 day, S32 hour, S32 minute, S32 second);

private:
    F64 mSecondsSinceEpoch = 0.0;
};

std::ostream& operator<<(std::ostream& out, const KZDate& date);
