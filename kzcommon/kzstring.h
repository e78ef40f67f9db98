// The text layer: conversions between UTF-8, code points and UTF-16, lengths
// and truncation that never split a character, emoji handling, XML escaping,
// control-character scrubbing, and the string utility template.
//
// Text in std::string is UTF-8 unless a function says otherwise. Nothing here
// throws for bad text: malformed input degrades to KZ_UNKNOWN_CHAR ('?') or
// passes through as documented per function.
#pragma once

#include "kzformatmapstring.h"
#include "kzstdtypes.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

class KZSD;

// Code points (widgets keep their text in this form) and UTF-16 units.
using KZWideString = std::basic_string<kzwchar>;
using KZUtf16String = std::basic_string<U16>;

// A std::string that interfaces take where a conversion to text is wanted
// explicitly (widget texts).
class KZStringExplicit : public std::string
{
public:
    // A plain copy; the pointer must not be null.
    explicit KZStringExplicit(const char* text);
    explicit KZStringExplicit(const std::string& text) : std::string(text) {}
};

// What every conversion emits for input it cannot represent.
constexpr kzwchar KZ_UNKNOWN_CHAR = '?';

// --- Conversions -----------------------------------------------------------

// Malformed sequences become one '?' each; over-long forms become '?';
// surrogates and values above U+10FFFF (up to 31 bits) pass through.
KZWideString utf8str_to_wstring(const char* utf8str, size_t len);
KZWideString utf8str_to_wstring(const std::string& utf8str);
KZWideString utf8string_to_wstring(const std::string& utf8str);

// NUL code points contribute nothing; negative ones become '?' with a warning.
std::string wstring_to_utf8str(const kzwchar* wstr, size_t len);
std::string wstring_to_utf8str(const KZWideString& wstr);

// Writes 1 to 6 bytes (no terminator) into outchars, which holds at least 6,
// and returns the count. Values up to 0x7FFFFFFF use the original 5- and
// 6-byte forms; a negative value writes '?' and logs a warning.
S32 wchar_to_utf8chars(kzwchar inchar, char* outchars);

// Values from 0x10000 up (negative ones included) become a surrogate pair.
KZUtf16String wstring_to_utf16str(const kzwchar* wstr, size_t len);
KZUtf16String wstring_to_utf16str(const KZWideString& wstr);

// A surrogate unit (high or low) is combined with the unit after it, which
// is not checked; a surrogate that is the last unit becomes '?'.
KZWideString utf16str_to_wstring(const U16* utf16str, size_t len);
KZWideString utf16str_to_wstring(const KZUtf16String& utf16str);

std::string utf16str_to_utf8str(const U16* utf16str, size_t len);
std::string utf16str_to_utf8str(const KZUtf16String& utf16str);

// Decodes and re-encodes text of doubtful encoding, so that every malformed
// sequence becomes one '?'.
std::string rawstr_to_utf8(const std::string& raw);

// One code point from the sequence of the given length (2 to 7 bytes) at the
// offset; any other length gives '?'. The bytes must exist; continuation
// bytes are not checked.
kzwchar utf8str_to_wchar(const std::string& utf8str, size_t offset, size_t length);

// --- Lengths ---------------------------------------------------------------

// UTF-8 byte count of one code point (1 for negative values); no encoding.
S32 wchar_utf8_length(kzwchar wc);
S32 wstring_utf8_length(const KZWideString& wstr);

// How many code points, from start, the given number of UTF-16 units covers.
// unaligned (when not null) tells whether the units end inside a pair.
S32 wstring_wstring_length_from_utf16_length(const KZWideString& wstr, S32 start,
                                             S32 utf16_length, bool* unaligned = nullptr);

// --- Transformations of UTF-8 text ----------------------------------------

// White space as the C library classifies wide characters in the current locale.
std::string utf8str_trim(const std::string& utf8str);
std::string utf8str_tolower(const std::string& utf8str);
// At most max_len bytes, dropping a character that would be split; 0 or less
// gives an empty string.
std::string utf8str_truncate(const std::string& utf8str, S32 max_len);
// The first symbol_count whole characters; 0 or less gives an empty string.
std::string utf8str_symbol_truncate(const std::string& utf8str, S32 symbol_count);
// Drops carriage returns; line feeds stay.
std::string utf8str_removeCRLF(const std::string& utf8str);
// A debugging dump: single bytes as they are, each multi-byte group as
// "[C3.A9+00E9]" on its own line.
std::string utf8str_showBytesUTF8(const std::string& utf8str);
// "E9 [C3, A9]": the code point in hexadecimal, then its UTF-8 bytes when
// there are two or more.
std::string wchar_utf8_preview(kzwchar wc);

// --- Emoji -----------------------------------------------------------------

// Erase every emoji; true when at least one was erased.
bool wstring_remove_emojis(KZWideString& wstr);
// Only when an emoji was erased is the text replaced by its re-encoded form
// (malformed bytes then become '?'); otherwise it stays byte for byte.
bool utf8str_remove_emojis(std::string& utf8str);

// --- Character tests and small conversions ---------------------------------

bool is_char_hex(char hex);
// 0 for anything that is not a hexadecimal digit.
U8 hex_as_nybble(char hex);
// Scripts whose characters may be broken between individually when wrapping.
bool iswindividual(kzwchar elem);

// An empty string for a null pointer.
std::string kz_safe_string(const char* in);
// Exactly len bytes; empty for a null pointer or a length of 0 or less.
std::string kz_safe_string(const char* in, S32 len);

// The variable's value when set (even to an empty value), nothing otherwise.
std::optional<std::string> kzstring_getoptenv(const std::string& key);

// --- Character classification and emoji ------------------------------------

// The C library's classification and case mapping under the current C locale,
// one overload per character type: bytes are taken unsigned, code points go
// to the wide-character functions (negative ones are never classified and
// map to themselves).
class KZStringOps
{
public:
    static bool isSpace(char c);
    static bool isSpace(kzwchar c);
    static bool isUpper(char c);
    static bool isUpper(kzwchar c);
    static bool isDigit(char c);
    static bool isDigit(kzwchar c);
    static char toUpper(char c);
    static kzwchar toUpper(kzwchar c);
    static char toLower(char c);
    static kzwchar toLower(kzwchar c);

    // True exactly for U+1F000 to U+1FFFF.
    static bool isEmoji(kzwchar wch) { return (wch & ~0xFFF) == 0x1F000; }

    // --- Date names and offsets for KZStringUtil::formatDatetime ---
    // Written on the main thread at start-up and after login, read from any
    // thread afterwards without a lock.

    // Date token ("hour12", "weekday", ...) to strftime code; empty until
    // setupDatetimeInfo(), so until then every date token is unknown.
    static std::map<KZFormatMapString, KZFormatMapString> datetimeToCodes;
    // Translated names, each list used only when complete (7 days, Sunday
    // first; 12 months, January first); otherwise the date formatter's own.
    static std::vector<std::string> sWeekDayList;
    static std::vector<std::string> sWeekDayShortList;
    static std::vector<std::string> sMonthList;
    // Kept for the application; short month names come from the formatter.
    static std::vector<std::string> sMonthShortList;
    // Day of the month with the key "[MDAY]" ("[MDAY]th"); empty: "%d".
    static std::string sDayFormat;
    // Markers for hours 0-11 and 12-23; used only when both are set.
    static std::string sAM;
    static std::string sPM;
    // Seconds: UTC minus local time, daylight saving included.
    static S64 sLocalTimeOffset;
    // Seconds the world's standard time is behind UTC (25200 or 28800).
    static S64 sPacificTimeOffset;
    static bool sPacificDaylightTime;

    // The offsets for the current moment and the date-token table.
    static void setupDatetimeInfo(bool pacificDaylightTime);
    // Colon-separated lists (see tokenizeStringToArray).
    static void setupWeekDaysNames(const std::string& data);
    static void setupWeekDaysShortNames(const std::string& data);
    static void setupMonthNames(const std::string& data);
    static void setupMonthShortNames(const std::string& data);
    static void setupDayFormat(const std::string& data);

    // Two decimals with a K, M or B suffix from a thousand, a million and a
    // billion up: -2500 gives "-2.50K".
    static std::string getReadableNumber(F64 value);
};

// The pieces between colons, every one kept: "a:b:" gives "a", "b" and "";
// an empty text gives one empty piece. The vector is cleared first.
void tokenizeStringToArray(const std::string& data, std::vector<std::string>& output);

// --- XML escaping and control characters -----------------------------------

class KZStringFn
{
public:
    using literals_map_t = std::map<char, std::string>;

    // '&' -> "&amp;", '<' -> "&lt;", '>' -> "&gt;". Filled by static
    // initialisation, read-only afterwards.
    static const literals_map_t xml_elem_literals;
    // '"' -> "&quot;", '\'' -> "&apos;".
    static const literals_map_t xml_attr_literals;

    // Element literals, then in attribute mode the attribute literals too.
    static std::string xml_encode(const std::string& input, bool for_attribute = false);
    // Undoes xml_encode in one pass, so "&amp;lt;" gives "&lt;".
    static std::string xml_decode(const std::string& input, bool for_attribute = false);

    // For each entry in map order, every occurrence of the character becomes
    // its text; inserted text is never rescanned by the same entry.
    static void literals_encode(std::string& text, const literals_map_t& literals);
    // One left-to-right pass: where an entry's text starts (the first entry in
    // map order wins), its character is emitted and the text skipped; any other
    // byte is copied. Decoded output is never decoded again.
    static void literals_decode(std::string& text, const literals_map_t& literals);

    // Bytes 0x00-0x1F and 0x80-0xFF become the replacement; 0x7F stays.
    static void replace_nonprintable_in_ascii(std::string& text, char replacement);
    // Bytes 0x00-0x1F become the replacement; 0x7F-0xFF stay.
    static void replace_ascii_controlchars(std::string& text, char replacement);
};

// --- String utility template ----------------------------------------------

// Static string operations over bytes (char, UTF-8 text treated byte by byte)
// or code points (kzwchar), with the C library's classification and case
// mapping under the current C locale. None of them understands UTF-8
// sequences. Instantiated for char and kzwchar only.
template <class T>
class KZStringUtilBase
{
public:
    using string_type = std::basic_string<T>;
    using size_type = typename string_type::size_type;

    KZStringUtilBase() = delete;

    // A shared empty string for callers that need one by reference.
    static inline const string_type null{};

    // Locale name for number formatting; empty keeps the stream's default.
    // Set on the main thread at start-up and after login.
    static inline std::string sLocale;

    // --- Trimming and layout (in place) ---
    static void trimHead(string_type& string);
    static void trimTail(string_type& string);
    static void trim(string_type& string);
    // Every tab becomes spacesPerTab blanks; 0 drops tabs.
    static void replaceTabsWithSpaces(string_type& string, size_type spacesPerTab);
    // Removes carriage returns; line feeds stay.
    static void removeCRLF(string_type& string);

    // --- Case ---
    static void toLower(string_type& string);
    // Upper-cases the first character and every one after a blank, a hyphen
    // or an underscore.
    static void capitalize(string_type& string);

    // --- Comparison (negative: the first sorts first) ---
    // Upper-cased copies compared with the locale's collation.
    static S32 compareInsensitive(const string_type& lhs, const string_type& rhs);
    // Null and empty sort after everything else.
    static S32 compareInsensitive(const T* lhs, const T* rhs);
    // Case-insensitive, digit runs by length first ("item2" < "item10"); of
    // strings differing only in case, the first upper-case difference sorts
    // first ("Apple" < "apple").
    static S32 compareDict(const string_type& a, const string_type& b);
    static bool precedesDict(const string_type& a, const string_type& b);
    static bool endsWith(const string_type& string, const string_type& suffix);

    // --- Scrubbing ---
    // Non-printable: below 32 taken as signed (0x00-0x1F and 0x80 up for bytes).
    static bool containsNonprintable(const string_type& string);
    static void stripNonprintable(string_type& string);
    // Non-printable as above, except the line feed, becomes the replacement.
    static void replaceNonstandardASCII(string_type& string, T replacement);
    static void replaceChar(string_type& string, T target, T replacement);
    // Left to right, never rescanning a replacement; an empty target does nothing.
    static void replaceString(string_type& string, const string_type& target,
                              const string_type& replacement);
    // Wraps in double quotes, escaping inner double quotes, when the string
    // holds a trigger character (always for an empty trigger set); a string
    // already in double quotes comes back unchanged.
    static string_type quote(const string_type& string, const string_type& triggers,
                             const string_type& escape);

    // --- Parsing (the output is written only on success) ---
    static bool convertToBOOL(const string_type& string, bool& value);
    // Trimmed, then standard stream extraction; trailing text is ignored, an
    // out-of-range value fails.
    static bool convertToS32(const string_type& string, S32& value);
    static bool convertToU32(const string_type& string, U32& value);
    static bool convertToF64(const string_type& string, F64& value);
    static bool convertToS64(const string_type& string, S64& value);

    // --- Locale ---
    // Refuses a missing-translation marker ("MissingString...") with a warning.
    static void setLocale(const std::string& name);
    static std::string getLocale();

    // --- Environment (values are UTF-8, converted for the code-point instance) ---
    static std::optional<string_type> getoptenv(const std::string& key);
    static string_type getenv(const std::string& key, const string_type& dflt = string_type());

    // --- Tokenizers (byte instance only) ---
    // Splits on any of the delimiter characters, skipping runs of them; each
    // token is trimmed and appended, even when trimming leaves it empty.
    static void getTokens(const string_type& text, std::vector<string_type>& tokens,
                          const string_type& delimiters);
    // The quoting tokenizer; tokens is cleared first. Characters of
    // dropDelimiters separate tokens and vanish; each character of
    // keepDelimiters separates and is a token of its own. A quote character
    // opens a quoted run up to the same character, kept without the quotes
    // (an unclosed quote is an ordinary character). An escape character that
    // is not the last one makes the next character literal (never a
    // delimiter or a quote) and is itself dropped:
    //   a "b c" d\ e  gives  a | b c | d e   (drop " ", quotes "\"", escapes "\\")
    static void getTokens(const string_type& text, std::vector<string_type>& tokens,
                          const string_type& dropDelimiters, const string_type& keepDelimiters,
                          const string_type& quotes, const string_type& escapes);

    // --- Substitution (byte instance only) ---
    // Keys may be stored bare (NAME) or bracketed ([NAME]).
    using format_map_t = std::map<KZFormatMapString, KZFormatMapString>;

    // Replaces each bracketed key in one left-to-right pass and returns how
    // many were replaced. A key is "[NAME]", "[NAME, number(, decimals)]" or
    // "[TOKEN, datetime(, utc|local)]" with the seconds under the key
    // "datetime". A key that cannot be replaced stays exactly as written;
    // replacement text is never scanned again. Where brackets nest, the
    // innermost pair is the key and the outer ones stay as text.
    static S32 format(string_type& text, const format_map_t& substitutions);
    // The same from a KZSD map; anything but a map returns 0 and changes nothing.
    static S32 format(string_type& text, const KZSD& substitutions);

    // Finds the next key at or after start: returns the position of its '['
    // (the innermost one), appends its comma-separated, trimmed pieces to
    // tokens and moves start behind the ']'. npos (start unchanged) when
    // there is none.
    static size_type getSubstitution(const string_type& text, size_type& start,
                                     std::vector<string_type>& tokens);
    // The value of key, or else of "[" key "]"; false leaves replacement alone.
    static bool simpleReplacement(string_type& replacement, const string_type& key,
                                  const format_map_t& substitutions);
    static bool simpleReplacement(string_type& replacement, const string_type& key,
                                  const KZSD& substitutions);

    // Rewrites a number with the given count of decimals (text; 0 when it does
    // not parse) in the digit grouping and decimal point of sLocale, without
    // touching the process's locale. Text that is no number is left as it is.
    static void formatNumber(string_type& number, const string_type& decimals);
    // Renders one date token for a time in seconds since the epoch: parameter
    // "utc" in UTC, "local" in the user's local time, anything else in the
    // world's standard time. False for a token datetimeToCodes does not know,
    // or a time the calendar cannot hold; replacement is then untouched.
    static bool formatDatetime(string_type& replacement, const string_type& token,
                               const string_type& param, S64 secondsSinceEpoch);
};

extern template class KZStringUtilBase<char>;
extern template class KZStringUtilBase<kzwchar>;

using KZStringUtil = KZStringUtilBase<char>;
using KZWStringUtil = KZStringUtilBase<kzwchar>;
