// Substitution of bracketed keys, number and date formatting, and the two
// tokenizers of KZStringUtilBase; the date names and offsets of KZStringOps.
#include "kzstring.h"

#include "kzdate.h"
#include "kzerror.h"
#include "kzsd.h"
#include "kztimer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>

std::map<KZFormatMapString, KZFormatMapString> KZStringOps::datetimeToCodes;
std::vector<std::string> KZStringOps::sWeekDayList;
std::vector<std::string> KZStringOps::sWeekDayShortList;
std::vector<std::string> KZStringOps::sMonthList;
std::vector<std::string> KZStringOps::sMonthShortList;
std::string KZStringOps::sDayFormat;
std::string KZStringOps::sAM;
std::string KZStringOps::sPM;
S64 KZStringOps::sLocalTimeOffset = 0;
S64 KZStringOps::sPacificTimeOffset = 0;
bool KZStringOps::sPacificDaylightTime = false;

// Seconds are kept in 64 bits all the way to the calendar, so that dates
// after January 2038 render.
static_assert(sizeof(std::time_t) >= sizeof(S64));

// The two input cursors of the quoting tokenizer: plain, and aware of escape
// characters. They share one interface so that the splitting is written once.
namespace KZStringUtilBaseImpl
{
    // Reads the input of the quoting tokenizer one character at a time.
    template <class T>
    class InString
    {
    public:
        using string_type = std::basic_string<T>;
        using const_iterator = typename string_type::const_iterator;

        InString(const_iterator begin, const_iterator end) : mIter(begin), mEnd(end) {}
        InString(const InString&) = default;
        InString& operator=(const InString&) = default;
        virtual ~InString() = default;

        bool done() const { return mIter == mEnd; }
        virtual T next() { return *mIter++; }
        virtual bool is(T c) const { return !done() && *mIter == c; }
        virtual bool oneof(const string_type& set) const
        {
            return !done() && set.find(*mIter) != string_type::npos;
        }
        // Appends up to the next closing character and steps behind it;
        // false, with nothing changed, when there is none.
        virtual bool collect_until(string_type& into, T closing)
        {
            const const_iterator found = std::find(mIter, mEnd, closing);
            if (found == mEnd) return false;
            into.append(mIter, found);
            mIter = found + 1;
            return true;
        }

    protected:
        const_iterator mIter;
        const_iterator mEnd;
    };

    // An escape character with a character after it is dropped, and that
    // character is returned by next() but never matched as a delimiter,
    // a quote or a closing quote.
    template <class T>
    class InEscString : public InString<T>
    {
        using Base = InString<T>;

    public:
        using typename Base::const_iterator;
        using typename Base::string_type;

        InEscString(const_iterator begin, const_iterator end, const string_type& escapes)
            : Base(begin, end), mEscapes(escapes)
        {
            stepOverEscape();
        }

        T next() override
        {
            const T c = *this->mIter++;
            stepOverEscape();
            return c;
        }
        bool is(T c) const override { return !mIsEscaped && Base::is(c); }
        bool oneof(const string_type& set) const override { return !mIsEscaped && Base::oneof(set); }
        bool collect_until(string_type& into, T closing) override
        {
            // Read ahead on a copy, so that a missing closing character
            // leaves this cursor where it was.
            InEscString ahead(*this);
            string_type collected;
            while (!ahead.done())
            {
                if (ahead.is(closing))
                {
                    ahead.next();
                    into += collected;
                    *this = ahead;
                    return true;
                }
                collected += ahead.next();
            }
            return false;
        }

    private:
        void stepOverEscape()
        {
            mIsEscaped = false;
            if (this->done() || this->mIter + 1 == this->mEnd) return;
            if (mEscapes.find(*this->mIter) == string_type::npos) return;
            ++this->mIter;
            mIsEscaped = true;
        }

        string_type mEscapes;
        bool mIsEscaped = false;
    };
}

namespace
{
    struct DatetimeCode
    {
        const char* token;
        const char* code;
    };

    constexpr DatetimeCode kDatetimeCodes[] = {
        {"wkday", "%a"},  {"weekday", "%A"}, {"year4", "%Y"},  {"year", "%Y"},   {"year2", "%y"},
        {"mth", "%b"},    {"month", "%B"},   {"mthnum", "%m"}, {"day", "%d"},    {"sday", "%-d"},
        {"hour24", "%H"}, {"hour", "%H"},    {"hour12", "%I"}, {"min", "%M"},    {"ampm", "%p"},
        {"second", "%S"}, {"timezone", "%Z"},
    };

    // The world's standard time is US Pacific: 7 hours behind UTC on
    // daylight saving, 8 otherwise.
    constexpr S64 kPacificDaylightOffset = 7 * 3600;
    constexpr S64 kPacificStandardOffset = 8 * 3600;

    // The largest finite 32-bit float: numbers with decimals are written as
    // one, and anything larger is left as written.
    constexpr F64 kMaxFloat = 3.4028234663852886e38;
    // More decimals than a float can hold only add zeros; the count comes
    // from translated templates, so it is bounded before it sizes the text.
    constexpr S32 kMaxDecimals = 64;

    // The standard library locale of the user's locale name, so that
    // formatting never touches the process-wide locale other threads read.
    std::locale numberLocale(const std::string& name)
    {
        try
        {
            return std::locale(name.c_str());
        }
        catch (const std::runtime_error&)
        {
            static std::atomic<bool> sWarned{false};
            if (!sWarned.exchange(true))
            {
                KZ_WARNS("Locale") << "Cannot set locale to " << name << KZ_ENDL;
            }
            return std::locale();
        }
    }

    // The "datetime" entry of a map; false when a string map has none or it
    // is no whole number.
    bool datetimeSeconds(const KZStringUtil::format_map_t& substitutions, S64& seconds)
    {
        const auto found = substitutions.find("datetime");
        return found != substitutions.end() && KZStringUtil::convertToS64(found->second.getString(), seconds);
    }

    // KZSD integers stop at 2038, so later times arrive as reals (or dates or
    // text); every kind is read through its real value. Absent reads as 0.
    bool datetimeSeconds(const KZSD& substitutions, S64& seconds)
    {
        const F64 value = std::trunc(substitutions["datetime"].asReal());
        constexpr F64 kLimit = 9.2e18; // inside the range of S64
        seconds = std::isnan(value) ? 0 : static_cast<S64>(std::clamp(value, -kLimit, kLimit));
        return true;
    }

    // The replacement of one key from its tokens; false keeps the key as written.
    template <class Map>
    bool replaceKey(const std::vector<std::string>& tokens, const Map& substitutions, std::string& replacement)
    {
        if (tokens.empty()) return false;
        if (tokens.size() == 1) return KZStringUtil::simpleReplacement(replacement, tokens[0], substitutions);
        if (tokens[1] == "number")
        {
            if (!KZStringUtil::simpleReplacement(replacement, tokens[0], substitutions)) return false;
            KZStringUtil::formatNumber(replacement, tokens.size() > 2 ? tokens[2] : "0");
            return true;
        }
        if (tokens[1] == "datetime")
        {
            const std::string parameter = tokens.size() > 2 ? tokens[2] : std::string();
            S64 seconds = 0;
            if (!datetimeSeconds(substitutions, seconds)) return false;
            return KZStringUtil::formatDatetime(replacement, tokens[0], parameter, seconds);
        }
        return false;
    }

    template <class Map>
    S32 formatWith(std::string& text, const Map& substitutions)
    {
        std::string output;
        S32 count = 0;
        size_t previousEnd = 0;
        size_t start = 0;
        std::vector<std::string> tokens;
        // One pass: start only moves forward, so the work is linear in the
        // text however deeply its brackets nest.
        for (;;)
        {
            const size_t key = KZStringUtil::getSubstitution(text, start, tokens);
            if (key == std::string::npos) break;
            output.append(text, previousEnd, key - previousEnd);
            std::string replacement;
            if (replaceKey(tokens, substitutions, replacement))
            {
                output += replacement;
                ++count;
            }
            else
            {
                output.append(text, key, start - key);
            }
            previousEnd = start;
            tokens.clear();
        }
        output.append(text, previousEnd);
        text = std::move(output);
        return count;
    }
}

template <class T>
void KZStringUtilBase<T>::getTokens(const string_type& text, std::vector<string_type>& tokens,
                                    const string_type& delimiters)
{
    size_type begin = 0;
    while ((begin = text.find_first_not_of(delimiters, begin)) != string_type::npos)
    {
        const size_type end = text.find_first_of(delimiters, begin);
        string_type token = text.substr(begin, end == string_type::npos ? end : end - begin);
        trim(token);
        tokens.push_back(std::move(token));
        if (end == string_type::npos) break;
        begin = end;
    }
}

template <class T>
void KZStringUtilBase<T>::getTokens(const string_type& text, std::vector<string_type>& tokens,
                                    const string_type& dropDelimiters, const string_type& keepDelimiters,
                                    const string_type& quotes, const string_type& escapes)
{
    tokens.clear();
    using KZStringUtilBaseImpl::InEscString;
    using KZStringUtilBaseImpl::InString;
    InString<T> plain(text.begin(), text.end());
    InEscString<T> withEscapes(text.begin(), text.end(), escapes);
    InString<T>& in = escapes.empty() ? plain : withEscapes;

    while (!in.done())
    {
        if (in.oneof(dropDelimiters))
        {
            in.next();
            continue;
        }
        string_type token;
        if (in.oneof(keepDelimiters))
        {
            token += in.next();
        }
        else
        {
            while (!in.done() && !in.oneof(dropDelimiters) && !in.oneof(keepDelimiters))
            {
                if (in.oneof(quotes))
                {
                    const T quote = in.next();
                    if (!in.collect_until(token, quote)) token += quote;
                }
                else
                {
                    token += in.next();
                }
            }
        }
        tokens.push_back(std::move(token));
    }
}

template <class T>
S32 KZStringUtilBase<T>::format(string_type& text, const format_map_t& substitutions)
{
    return formatWith(text, substitutions);
}

template <class T>
S32 KZStringUtilBase<T>::format(string_type& text, const KZSD& substitutions)
{
    if (!substitutions.isMap()) return 0;
    return formatWith(text, substitutions);
}

template <class T>
typename KZStringUtilBase<T>::size_type KZStringUtilBase<T>::getSubstitution(const string_type& text,
                                                                           size_type& start,
                                                                           std::vector<string_type>& tokens)
{
    if (start >= text.size()) return string_type::npos;
    const size_type firstOpen = text.find('[', start);
    if (firstOpen == string_type::npos) return string_type::npos;
    const size_type close = text.find(']', firstOpen);
    if (close == string_type::npos) return string_type::npos;
    // The innermost key: the last '[' before the ']', at firstOpen or later.
    const size_type open = text.rfind('[', close);
    getTokens(text.substr(open + 1, close - open - 1), tokens, ",");
    start = close + 1;
    return open;
}

template <class T>
bool KZStringUtilBase<T>::simpleReplacement(string_type& replacement, const string_type& key,
                                            const format_map_t& substitutions)
{
    auto found = substitutions.find(key);
    if (found == substitutions.end()) found = substitutions.find("[" + key + "]");
    if (found == substitutions.end()) return false;
    replacement = found->second.getString();
    return true;
}

template <class T>
bool KZStringUtilBase<T>::simpleReplacement(string_type& replacement, const string_type& key,
                                            const KZSD& substitutions)
{
    for (const string_type& name : {key, "[" + key + "]"})
    {
        if (substitutions.has(name))
        {
            replacement = substitutions[name].asString();
            return true;
        }
    }
    return false;
}

template <class T>
void KZStringUtilBase<T>::formatNumber(string_type& number, const string_type& decimals)
{
    S32 decimalCount = 0;
    if (!convertToS32(decimals, decimalCount)) decimalCount = 0;
    decimalCount = std::clamp(decimalCount, 0, kMaxDecimals);

    std::ostringstream out;
    if (!sLocale.empty()) out.imbue(numberLocale(sLocale));
    if (decimalCount != 0)
    {
        F64 value = 0.0;
        if (!convertToF64(number, value) || !(std::fabs(value) <= kMaxFloat)) return;
        out << std::fixed << std::showpoint << std::setprecision(decimalCount) << static_cast<F32>(value);
    }
    else
    {
        S32 value = 0;
        if (!convertToS32(number, value)) return;
        out << value;
    }
    number = out.str();
}

template <class T>
bool KZStringUtilBase<T>::formatDatetime(string_type& replacement, const string_type& token,
                                         const string_type& param, S64 secondsSinceEpoch)
{
    const auto entry = KZStringOps::datetimeToCodes.find(token);
    if (entry == KZStringOps::datetimeToCodes.end() || entry->second.getString().empty()) return false;
    const std::string& code = entry->second.getString();

    const bool utc = param == "utc";
    const bool local = param == "local";
    const S64 offset = utc ? 0 : local ? KZStringOps::sLocalTimeOffset : KZStringOps::sPacificTimeOffset;
    S64 seconds = 0;
    if (__builtin_sub_overflow(secondsSinceEpoch, offset, &seconds))
    {
        seconds = offset > 0 ? 0 : std::numeric_limits<S64>::max();
    }
    const std::time_t clamped = std::max<S64>(seconds, 0);
    std::tm date{};
    if (!gmtime_r(&clamped, &date)) return false;

    std::string result;
    if (code == "%Z")
    {
        result = utc ? "GMT" : local ? "" : "ZVT";
    }
    else if (code == "%A" && KZStringOps::sWeekDayList.size() == 7)
    {
        result = KZStringOps::sWeekDayList[date.tm_wday];
    }
    else if (code == "%a" && KZStringOps::sWeekDayShortList.size() == 7)
    {
        result = KZStringOps::sWeekDayShortList[date.tm_wday];
    }
    else if (code == "%B" && KZStringOps::sMonthList.size() == 12)
    {
        result = KZStringOps::sMonthList[date.tm_mon];
    }
    else if (code == "%d" && !KZStringOps::sDayFormat.empty())
    {
        result = KZStringOps::sDayFormat;
        format(result, format_map_t{{"MDAY", std::to_string(date.tm_mday)}});
    }
    else if (code == "%-d")
    {
        result = std::to_string(date.tm_mday);
    }
    else if (code == "%p" && !KZStringOps::sAM.empty() && !KZStringOps::sPM.empty())
    {
        result = date.tm_hour < 12 ? KZStringOps::sAM : KZStringOps::sPM;
    }
    else
    {
        result = KZDate::toHTTPDateString(date, code);
    }

    if (code == "%I" && token == "hour12" && result.starts_with('0')) result.erase(0, 1);
    replacement = std::move(result);
    return true;
}

template void KZStringUtilBase<char>::getTokens(const std::string&, std::vector<std::string>&,
                                                const std::string&);
template void KZStringUtilBase<char>::getTokens(const std::string&, std::vector<std::string>&,
                                                const std::string&, const std::string&, const std::string&,
                                                const std::string&);
template S32 KZStringUtilBase<char>::format(std::string&, const format_map_t&);
template S32 KZStringUtilBase<char>::format(std::string&, const KZSD&);
template size_t KZStringUtilBase<char>::getSubstitution(const std::string&, size_t&, std::vector<std::string>&);
template bool KZStringUtilBase<char>::simpleReplacement(std::string&, const std::string&, const format_map_t&);
template bool KZStringUtilBase<char>::simpleReplacement(std::string&, const std::string&, const KZSD&);
template void KZStringUtilBase<char>::formatNumber(std::string&, const std::string&);
template bool KZStringUtilBase<char>::formatDatetime(std::string&, const std::string&, const std::string&, S64);

void KZStringOps::setupDatetimeInfo(bool pacificDaylightTime)
{
    const std::time_t now = static_cast<std::time_t>(kz_wall_clock_micros() / 1000000);
    std::tm utc{};
    std::tm local{};
    gmtime_r(&now, &utc);
    localtime_r(&now, &local);
    // The UTC fields read back as local standard time (gmtime_r leaves
    // tm_isdst at 0), so an hour of daylight saving is taken off apart.
    const std::time_t utcAsLocal = std::mktime(&utc);
    const std::time_t localTime = std::mktime(&local);
    sLocalTimeOffset = static_cast<S64>(utcAsLocal) - static_cast<S64>(localTime);
    if (local.tm_isdst > 0) sLocalTimeOffset -= 3600;

    sPacificDaylightTime = pacificDaylightTime;
    sPacificTimeOffset = pacificDaylightTime ? kPacificDaylightOffset : kPacificStandardOffset;

    for (const DatetimeCode& entry : kDatetimeCodes)
    {
        datetimeToCodes[entry.token] = entry.code;
    }
}

void KZStringOps::setupWeekDaysNames(const std::string& data)
{
    tokenizeStringToArray(data, sWeekDayList);
}

void KZStringOps::setupWeekDaysShortNames(const std::string& data)
{
    tokenizeStringToArray(data, sWeekDayShortList);
}

void KZStringOps::setupMonthNames(const std::string& data)
{
    tokenizeStringToArray(data, sMonthList);
}

void KZStringOps::setupMonthShortNames(const std::string& data)
{
    tokenizeStringToArray(data, sMonthShortList);
}

void KZStringOps::setupDayFormat(const std::string& data)
{
    sDayFormat = data;
}

std::string KZStringOps::getReadableNumber(F64 value)
{
    const F64 magnitude = std::fabs(value);
    if (magnitude >= 1e9) return kzformat("%.2lfB", value / 1e9);
    if (magnitude >= 1e6) return kzformat("%.2lfM", value / 1e6);
    if (magnitude >= 1e3) return kzformat("%.2lfK", value / 1e3);
    return kzformat("%.2lf", value);
}

void tokenizeStringToArray(const std::string& data, std::vector<std::string>& output)
{
    output.clear();
    size_t begin = 0;
    for (;;)
    {
        const size_t colon = data.find(':', begin);
        output.push_back(data.substr(begin, colon == std::string::npos ? colon : colon - begin));
        if (colon == std::string::npos) break;
        begin = colon + 1;
    }
}
