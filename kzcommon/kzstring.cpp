#include "kzstring.h"

#include "kzerror.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <sstream>

namespace
{
    bool isContinuationByte(char c)
    {
        return (static_cast<U8>(c) & 0xC0) == 0x80;
    }

    bool isSurrogateUnit(U16 unit)
    {
        return (unit & 0xF800) == 0xD800;
    }

    // Appends the UTF-8 form of a code point as a C string: a NUL code point
    // adds nothing.
    void appendUtf8(std::string& out, kzwchar wc)
    {
        char bytes[6];
        const S32 count = wchar_to_utf8chars(wc, bytes);
        if (count == 1 && bytes[0] == '\0') return;
        out.append(bytes, static_cast<size_t>(count));
    }
}

KZStringExplicit::KZStringExplicit(const char* text) : std::string()
{
    KZ_ASSERT(text != nullptr);
    assign(text);
}

// --- Conversions -------------------------------------------------------------

KZWideString utf8str_to_wstring(const char* utf8str, size_t len)
{
    // Per number of continuation bytes: the bits kept from the lead byte and
    // the smallest value that needs that many (anything below is over-long).
    static constexpr U8 kLeadMask[] = {0, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    static constexpr U32 kMinimum[] = {0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};

    KZWideString out;
    out.reserve(len);
    const U8* bytes = reinterpret_cast<const U8*>(utf8str);
    size_t i = 0;
    while (i < len)
    {
        const U8 lead = bytes[i];
        if (lead < 0x80)
        {
            out.push_back(lead);
            ++i;
            continue;
        }
        size_t continuations;
        if (lead >= 0xC0 && lead <= 0xDF) continuations = 1;
        else if (lead >= 0xE0 && lead <= 0xEF) continuations = 2;
        else if (lead >= 0xF0 && lead <= 0xF7) continuations = 3;
        else if (lead >= 0xF8 && lead <= 0xFB) continuations = 4;
        else if (lead >= 0xFC && lead <= 0xFD) continuations = 5;
        else
        {
            // A stray continuation byte, 0xFE or 0xFF.
            out.push_back(KZ_UNKNOWN_CHAR);
            ++i;
            continue;
        }

        U32 value = lead & kLeadMask[continuations];
        const size_t end = std::min(i + 1 + continuations, len);
        size_t next = i + 1;
        while (next < end && (bytes[next] & 0xC0) == 0x80)
        {
            value = (value << 6) | (bytes[next] & 0x3F);
            ++next;
        }
        // Ended early by a byte that is not a continuation (read again as
        // the next character's start) or by the end of the input.
        const bool complete = next == i + 1 + continuations;
        if (!complete || value < kMinimum[continuations])
            out.push_back(KZ_UNKNOWN_CHAR);
        else
            out.push_back(static_cast<kzwchar>(value));
        i = next;
    }
    return out;
}

KZWideString utf8str_to_wstring(const std::string& utf8str)
{
    return utf8str_to_wstring(utf8str.data(), utf8str.size());
}

KZWideString utf8string_to_wstring(const std::string& utf8str)
{
    return utf8str_to_wstring(utf8str);
}

S32 wchar_to_utf8chars(kzwchar inchar, char* outchars)
{
    if (inchar < 0)
    {
        KZ_WARNS() << "Invalid Unicode character " << static_cast<U32>(inchar) << "!" << KZ_ENDL;
        outchars[0] = static_cast<char>(KZ_UNKNOWN_CHAR);
        return 1;
    }
    const U32 value = static_cast<U32>(inchar);
    S32 count;
    U8 lead;
    if (value <= 0x7F)
    {
        outchars[0] = static_cast<char>(value);
        return 1;
    }
    else if (value <= 0x7FF) { count = 2; lead = 0xC0; }
    else if (value <= 0xFFFF) { count = 3; lead = 0xE0; }
    else if (value <= 0x1FFFFF) { count = 4; lead = 0xF0; }
    else if (value <= 0x3FFFFFF) { count = 5; lead = 0xF8; }
    else { count = 6; lead = 0xFC; }

    U32 rest = value;
    for (S32 i = count - 1; i > 0; --i)
    {
        outchars[i] = static_cast<char>(0x80 | (rest & 0x3F));
        rest >>= 6;
    }
    outchars[0] = static_cast<char>(lead | rest);
    return count;
}

std::string wstring_to_utf8str(const kzwchar* wstr, size_t len)
{
    std::string out;
    out.reserve(len);
    for (size_t i = 0; i < len; ++i)
        appendUtf8(out, wstr[i]);
    return out;
}

std::string wstring_to_utf8str(const KZWideString& wstr)
{
    return wstring_to_utf8str(wstr.data(), wstr.size());
}

KZUtf16String wstring_to_utf16str(const kzwchar* wstr, size_t len)
{
    KZUtf16String out;
    out.reserve(len);
    for (size_t i = 0; i < len; ++i)
    {
        const kzwchar wc = wstr[i];
        if (static_cast<U32>(wc) < 0x10000)
        {
            out.push_back(static_cast<U16>(wc & 0xFFFF));
        }
        else
        {
            // The standard pair for U+10000 to U+10FFFF; no range check.
            out.push_back(static_cast<U16>(((wc >> 10) + 0xD7C0) & 0xFFFF));
            out.push_back(static_cast<U16>(0xDC00 | (wc & 0x3FF)));
        }
    }
    return out;
}

KZUtf16String wstring_to_utf16str(const KZWideString& wstr)
{
    return wstring_to_utf16str(wstr.data(), wstr.size());
}

KZWideString utf16str_to_wstring(const U16* utf16str, size_t len)
{
    KZWideString out;
    out.reserve(len);
    size_t i = 0;
    while (i < len)
    {
        const U16 unit = utf16str[i];
        if (!isSurrogateUnit(unit))
        {
            out.push_back(unit);
            ++i;
        }
        else if (i + 1 < len)
        {
            // For a proper pair: 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00).
            const S32 first = unit;
            const S32 second = utf16str[i + 1];
            out.push_back((first << 10) + second - 0x35FDC00);
            i += 2;
        }
        else
        {
            out.push_back(KZ_UNKNOWN_CHAR);
            ++i;
        }
    }
    return out;
}

KZWideString utf16str_to_wstring(const KZUtf16String& utf16str)
{
    return utf16str_to_wstring(utf16str.data(), utf16str.size());
}

std::string utf16str_to_utf8str(const U16* utf16str, size_t len)
{
    return wstring_to_utf8str(utf16str_to_wstring(utf16str, len));
}

std::string utf16str_to_utf8str(const KZUtf16String& utf16str)
{
    return utf16str_to_utf8str(utf16str.data(), utf16str.size());
}

std::string rawstr_to_utf8(const std::string& raw)
{
    return wstring_to_utf8str(utf8str_to_wstring(raw));
}

kzwchar utf8str_to_wchar(const std::string& utf8str, size_t offset, size_t length)
{
    auto byte = [&](size_t index) { return static_cast<U32>(static_cast<U8>(utf8str[offset + index])); };
    // Lead-byte mask per sequence length 2 to 6.
    static constexpr U8 kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07, 0x03, 0x01};

    U32 value;
    size_t first;
    if (length >= 2 && length <= 6)
    {
        value = byte(0) & kLeadMask[length];
        first = 1;
    }
    else if (length == 7)
    {
        // The lead byte carries nothing; the next one gives the top two bits.
        value = byte(1) & 0x03;
        first = 2;
    }
    else
    {
        return KZ_UNKNOWN_CHAR;
    }
    for (size_t i = first; i < length; ++i)
        value = (value << 6) | (byte(i) & 0x3F);
    return static_cast<kzwchar>(value);
}

// --- Lengths -----------------------------------------------------------------

S32 wchar_utf8_length(kzwchar wc)
{
    if (wc < 0x80) return 1;
    if (wc < 0x800) return 2;
    if (wc < 0x10000) return 3;
    if (wc < 0x200000) return 4;
    if (wc < 0x4000000) return 5;
    return 6;
}

S32 wstring_utf8_length(const KZWideString& wstr)
{
    S32 length = 0;
    for (const kzwchar wc : wstr)
        length += wchar_utf8_length(wc);
    return length;
}

S32 wstring_wstring_length_from_utf16_length(const KZWideString& wstr, S32 start,
                                             S32 utf16_length, bool* unaligned)
{
    const S64 size = static_cast<S64>(wstr.size());
    S64 target = static_cast<S64>(start) + utf16_length;
    S64 index = start;
    bool beyond = false;
    while (index >= 0 && index < size)
    {
        if (wstr[static_cast<size_t>(index)] > 0xFFFF) --target; // takes two units
        if (index >= target)
        {
            beyond = index > target;
            break;
        }
        ++index;
    }
    if (unaligned) *unaligned = beyond;
    return index > start ? static_cast<S32>(index - start) : 0;
}

// --- Transformations of UTF-8 text -------------------------------------------

std::string utf8str_trim(const std::string& utf8str)
{
    KZWideString wstr = utf8str_to_wstring(utf8str);
    KZWStringUtil::trim(wstr);
    return wstring_to_utf8str(wstr);
}

std::string utf8str_tolower(const std::string& utf8str)
{
    KZWideString wstr = utf8str_to_wstring(utf8str);
    KZWStringUtil::toLower(wstr);
    return wstring_to_utf8str(wstr);
}

std::string utf8str_truncate(const std::string& utf8str, S32 max_len)
{
    if (max_len <= 0) return std::string();
    if (static_cast<size_t>(max_len) >= utf8str.size()) return utf8str;
    // Cut before the character that the first dropped byte belongs to.
    size_t cut = static_cast<size_t>(max_len);
    while (cut > 0 && isContinuationByte(utf8str[cut]))
        --cut;
    return utf8str.substr(0, cut);
}

std::string utf8str_symbol_truncate(const std::string& utf8str, S32 symbol_count)
{
    if (symbol_count <= 0) return std::string();
    if (static_cast<size_t>(symbol_count) >= utf8str.size()) return utf8str;
    S32 started = 0;
    for (size_t i = 0; i < utf8str.size(); ++i)
    {
        if (isContinuationByte(utf8str[i])) continue;
        if (started == symbol_count) return utf8str.substr(0, i);
        ++started;
    }
    return utf8str;
}

std::string utf8str_removeCRLF(const std::string& utf8str)
{
    std::string out = utf8str;
    KZStringUtil::removeCRLF(out);
    return out;
}

std::string utf8str_showBytesUTF8(const std::string& utf8str)
{
    std::string result;
    bool inGroup = false;
    size_t groupSize = 0;
    size_t index = 0;

    auto openGroup = [&]()
    {
        if (!result.empty() && result.back() != '\n') result += '\n';
        result += '[';
        inGroup = true;
    };
    auto closeGroup = [&]()
    {
        const kzwchar unicode = utf8str_to_wchar(utf8str, index - groupSize, groupSize);
        if (unicode != KZ_UNKNOWN_CHAR)
        {
            char hex[16];
            std::snprintf(hex, sizeof(hex), "+%04X", static_cast<unsigned>(unicode));
            result += hex;
        }
        result += ']';
        inGroup = false;
        groupSize = 0;
    };

    for (; index < utf8str.size(); ++index)
    {
        const U8 byte = static_cast<U8>(utf8str[index]);
        if (byte < 0x80)
        {
            if (inGroup)
            {
                closeGroup();
                if (byte != '\n') result += '\n';
            }
            result += static_cast<char>(byte);
            continue;
        }
        if (!inGroup)
        {
            openGroup();
        }
        else if (byte < 0xC0)
        {
            result += '.';
        }
        else
        {
            closeGroup();
            openGroup();
        }
        char hex[4];
        std::snprintf(hex, sizeof(hex), "%02X", byte);
        result += hex;
        ++groupSize;
    }
    if (inGroup) closeGroup();
    return result;
}

std::string wchar_utf8_preview(kzwchar wc)
{
    std::ostringstream out;
    out << std::hex << std::uppercase << static_cast<U32>(wc);
    char bytes[6];
    const S32 count = wchar_to_utf8chars(wc, bytes);
    if (count > 1)
    {
        out << " [";
        for (S32 i = 0; i < count; ++i)
        {
            if (i) out << ", ";
            out << static_cast<U32>(static_cast<U8>(bytes[i]));
        }
        out << "]";
    }
    return out.str();
}

// --- Emoji -------------------------------------------------------------------

bool wstring_remove_emojis(KZWideString& wstr)
{
    const size_t before = wstr.size();
    std::erase_if(wstr, [](kzwchar wc) { return KZStringOps::isEmoji(wc); });
    return wstr.size() != before;
}

bool utf8str_remove_emojis(std::string& utf8str)
{
    KZWideString wstr = utf8str_to_wstring(utf8str);
    if (!wstring_remove_emojis(wstr)) return false;
    utf8str = wstring_to_utf8str(wstr);
    return true;
}

// --- Character tests and small conversions -----------------------------------

bool is_char_hex(char hex)
{
    return (hex >= '0' && hex <= '9') || (hex >= 'a' && hex <= 'f') || (hex >= 'A' && hex <= 'F');
}

U8 hex_as_nybble(char hex)
{
    if (hex >= '0' && hex <= '9') return static_cast<U8>(hex - '0');
    if (hex >= 'a' && hex <= 'f') return static_cast<U8>(hex - 'a' + 10);
    if (hex >= 'A' && hex <= 'F') return static_cast<U8>(hex - 'A' + 10);
    return 0;
}

bool iswindividual(kzwchar elem)
{
    return (elem >= 0x2E80 && elem <= 0x9FFF) || (elem >= 0xAC00 && elem <= 0xD7A0) ||
           (elem >= 0xF900 && elem <= 0xFA60);
}

std::string kz_safe_string(const char* in)
{
    return in ? std::string(in) : std::string();
}

std::string kz_safe_string(const char* in, S32 len)
{
    if (!in || len <= 0) return std::string();
    return std::string(in, static_cast<size_t>(len));
}

std::optional<std::string> kzstring_getoptenv(const std::string& key)
{
    if (const char* value = std::getenv(key.c_str())) return std::string(value);
    return std::nullopt;
}

// --- KZStringOps ------------------------------------------------------------

namespace
{
    // Code points outside wint_t's meaningful range are never classified.
    std::wint_t asWint(kzwchar c)
    {
        return static_cast<std::wint_t>(c);
    }
}

bool KZStringOps::isSpace(char c) { return std::isspace(static_cast<U8>(c)) != 0; }
bool KZStringOps::isSpace(kzwchar c) { return c >= 0 && std::iswspace(asWint(c)) != 0; }
bool KZStringOps::isUpper(char c) { return std::isupper(static_cast<U8>(c)) != 0; }
bool KZStringOps::isUpper(kzwchar c) { return c >= 0 && std::iswupper(asWint(c)) != 0; }
bool KZStringOps::isDigit(char c) { return std::isdigit(static_cast<U8>(c)) != 0; }
bool KZStringOps::isDigit(kzwchar c) { return c >= 0 && std::iswdigit(asWint(c)) != 0; }
char KZStringOps::toUpper(char c) { return static_cast<char>(std::toupper(static_cast<U8>(c))); }
kzwchar KZStringOps::toUpper(kzwchar c)
{
    return c >= 0 ? static_cast<kzwchar>(std::towupper(asWint(c))) : c;
}
char KZStringOps::toLower(char c) { return static_cast<char>(std::tolower(static_cast<U8>(c))); }
kzwchar KZStringOps::toLower(kzwchar c)
{
    return c >= 0 ? static_cast<kzwchar>(std::towlower(asWint(c))) : c;
}

// --- KZStringFn --------------------------------------------------------------

const KZStringFn::literals_map_t KZStringFn::xml_elem_literals = {
    {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}};
const KZStringFn::literals_map_t KZStringFn::xml_attr_literals = {
    {'"', "&quot;"}, {'\'', "&apos;"}};

std::string KZStringFn::xml_encode(const std::string& input, bool for_attribute)
{
    std::string result = input;
    literals_encode(result, xml_elem_literals);
    if (for_attribute) literals_encode(result, xml_attr_literals);
    return result;
}

std::string KZStringFn::xml_decode(const std::string& input, bool for_attribute)
{
    // Attribute mode decodes both tables in the same single pass, so that
    // "&amp;quot;" gives "&quot;" rather than a double quote.
    static const literals_map_t allLiterals = []
    {
        literals_map_t merged = xml_elem_literals;
        merged.insert(xml_attr_literals.begin(), xml_attr_literals.end());
        return merged;
    }();
    std::string result = input;
    literals_decode(result, for_attribute ? allLiterals : xml_elem_literals);
    return result;
}

void KZStringFn::literals_encode(std::string& text, const literals_map_t& literals)
{
    for (const auto& [character, literal] : literals)
    {
        size_t pos = 0;
        while ((pos = text.find(character, pos)) != std::string::npos)
        {
            text.replace(pos, 1, literal);
            pos += literal.size();
        }
    }
}

void KZStringFn::literals_decode(std::string& text, const literals_map_t& literals)
{
    std::string result;
    result.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size())
    {
        bool matched = false;
        for (const auto& [character, literal] : literals)
        {
            if (!literal.empty() && text.compare(pos, literal.size(), literal) == 0)
            {
                result += character;
                pos += literal.size();
                matched = true;
                break;
            }
        }
        if (!matched) result += text[pos++];
    }
    text = std::move(result);
}

void KZStringFn::replace_nonprintable_in_ascii(std::string& text, char replacement)
{
    for (char& c : text)
        if (static_cast<signed char>(c) < 32) c = replacement;
}

void KZStringFn::replace_ascii_controlchars(std::string& text, char replacement)
{
    for (char& c : text)
        if (static_cast<U8>(c) < 0x20) c = replacement;
}

// --- KZStringUtilBase --------------------------------------------------------

namespace
{
    // Text of the code-point instance goes to and from UTF-8 for parsing and
    // the environment; the byte instance is used as it is.
    const std::string& asUtf8(const std::string& text) { return text; }
    std::string asUtf8(const KZWideString& text) { return wstring_to_utf8str(text); }

    template <class T>
    std::basic_string<T> fromUtf8(const std::string& text);
    template <>
    std::string fromUtf8<char>(const std::string& text) { return text; }
    template <>
    KZWideString fromUtf8<kzwchar>(const std::string& text) { return utf8str_to_wstring(text); }

    S32 collate(const std::string& a, const std::string& b)
    {
        return std::strcoll(a.c_str(), b.c_str());
    }
    S32 collate(const KZWideString& a, const KZWideString& b)
    {
        // wchar_t holds code points on the platforms the client runs on.
        static_assert(sizeof(wchar_t) == sizeof(kzwchar));
        const std::wstring wa(a.begin(), a.end());
        const std::wstring wb(b.begin(), b.end());
        return std::wcscoll(wa.c_str(), wb.c_str());
    }

    // A character taken as signed: bytes above 0x7F are negative.
    S32 signedValue(char c) { return static_cast<signed char>(c); }
    S64 signedValue(kzwchar c) { return c; }

    template <class T>
    bool isNonprintable(T c)
    {
        return signedValue(c) < 32;
    }

    template <class Number, class T>
    bool convertNumber(const std::basic_string<T>& string, Number& value)
    {
        if (string.empty()) return false;
        std::basic_string<T> trimmed = string;
        KZStringUtilBase<T>::trim(trimmed);
        std::istringstream in(asUtf8(trimmed));
        Number parsed;
        in >> parsed;
        if (in.fail() || in.bad()) return false;
        value = parsed;
        return true;
    }
}

template <class T>
void KZStringUtilBase<T>::trimHead(string_type& string)
{
    size_type i = 0;
    while (i < string.size() && KZStringOps::isSpace(string[i]))
        ++i;
    string.erase(0, i);
}

template <class T>
void KZStringUtilBase<T>::trimTail(string_type& string)
{
    size_type end = string.size();
    while (end > 0 && KZStringOps::isSpace(string[end - 1]))
        --end;
    string.erase(end);
}

template <class T>
void KZStringUtilBase<T>::trim(string_type& string)
{
    if (string.empty()) return;
    trimHead(string);
    trimTail(string);
}

template <class T>
void KZStringUtilBase<T>::replaceTabsWithSpaces(string_type& string, size_type spacesPerTab)
{
    string_type out;
    out.reserve(string.size());
    for (const T c : string)
    {
        if (c == T('\t'))
            out.append(spacesPerTab, T(' '));
        else
            out.push_back(c);
    }
    string = std::move(out);
}

template <class T>
void KZStringUtilBase<T>::removeCRLF(string_type& string)
{
    size_type write = 0;
    for (size_type read = 0; read < string.size(); ++read)
    {
        if (string[read] != T('\r')) string[write++] = string[read];
    }
    string.resize(write);
}

template <class T>
void KZStringUtilBase<T>::toLower(string_type& string)
{
    for (T& c : string)
        c = KZStringOps::toLower(c);
}

template <class T>
void KZStringUtilBase<T>::capitalize(string_type& string)
{
    for (size_type i = 0; i < string.size(); ++i)
    {
        const bool wordStart =
            i == 0 || string[i - 1] == T(' ') || string[i - 1] == T('-') || string[i - 1] == T('_');
        if (wordStart) string[i] = KZStringOps::toUpper(string[i]);
    }
}

template <class T>
S32 KZStringUtilBase<T>::compareInsensitive(const string_type& lhs, const string_type& rhs)
{
    string_type upperLhs = lhs;
    string_type upperRhs = rhs;
    for (T& c : upperLhs)
        c = KZStringOps::toUpper(c);
    for (T& c : upperRhs)
        c = KZStringOps::toUpper(c);
    return collate(upperLhs, upperRhs);
}

template <class T>
S32 KZStringUtilBase<T>::compareInsensitive(const T* lhs, const T* rhs)
{
    if (lhs == rhs) return 0;
    const bool lhsEmpty = !lhs || !*lhs;
    const bool rhsEmpty = !rhs || !*rhs;
    if (lhsEmpty) return rhsEmpty ? 0 : 1;
    if (rhsEmpty) return -1;
    return compareInsensitive(string_type(lhs), string_type(rhs));
}

template <class T>
S32 KZStringUtilBase<T>::compareDict(const string_type& astr, const string_type& bstr)
{
    const T* a = astr.c_str();
    const T* b = bstr.c_str();
    T ca = *a++;
    T cb = *b++;
    S32 bias = 0;
    S32 digitsLeft = 0; // digits still to compare in an equal-length run
    while (ca && cb)
    {
        if (bias == 0)
        {
            if (KZStringOps::isUpper(ca))
            {
                ca = KZStringOps::toLower(ca);
                --bias;
            }
            if (KZStringOps::isUpper(cb))
            {
                cb = KZStringOps::toLower(cb);
                ++bias;
            }
        }
        else
        {
            ca = KZStringOps::toLower(ca);
            cb = KZStringOps::toLower(cb);
        }
        if (KZStringOps::isDigit(ca))
        {
            if (digitsLeft > 0)
            {
                --digitsLeft;
            }
            else
            {
                if (!KZStringOps::isDigit(cb)) break;
                S32 aDigits = 0;
                while (KZStringOps::isDigit(a[aDigits]))
                    ++aDigits;
                S32 bDigits = 0;
                while (KZStringOps::isDigit(b[bDigits]))
                    ++bDigits;
                // The shorter run is the smaller number.
                if (aDigits < bDigits)
                {
                    ca = 0;
                    break;
                }
                if (bDigits < aDigits)
                {
                    cb = 0;
                    break;
                }
                digitsLeft = aDigits;
            }
        }
        if (ca != cb) break;
        ca = *a++;
        cb = *b++;
    }
    S64 aValue = signedValue(ca);
    const S64 bValue = signedValue(cb);
    if (ca == cb) aValue += bias;
    const S64 difference = aValue - bValue;
    return static_cast<S32>(std::clamp<S64>(difference, std::numeric_limits<S32>::min(),
                                            std::numeric_limits<S32>::max()));
}

template <class T>
bool KZStringUtilBase<T>::precedesDict(const string_type& a, const string_type& b)
{
    if (!a.empty() && !b.empty()) return compareDict(a, b) < 0;
    return !b.empty();
}

template <class T>
bool KZStringUtilBase<T>::endsWith(const string_type& string, const string_type& suffix)
{
    if (string.empty() || suffix.empty() || suffix.size() > string.size()) return false;
    return string.compare(string.size() - suffix.size(), suffix.size(), suffix) == 0;
}

template <class T>
bool KZStringUtilBase<T>::containsNonprintable(const string_type& string)
{
    return std::any_of(string.begin(), string.end(), [](T c) { return isNonprintable(c); });
}

template <class T>
void KZStringUtilBase<T>::stripNonprintable(string_type& string)
{
    std::erase_if(string, [](T c) { return isNonprintable(c); });
}

template <class T>
void KZStringUtilBase<T>::replaceNonstandardASCII(string_type& string, T replacement)
{
    for (T& c : string)
        if (isNonprintable(c) && c != T('\n')) c = replacement;
}

template <class T>
void KZStringUtilBase<T>::replaceChar(string_type& string, T target, T replacement)
{
    std::replace(string.begin(), string.end(), target, replacement);
}

template <class T>
void KZStringUtilBase<T>::replaceString(string_type& string, const string_type& target,
                                        const string_type& replacement)
{
    if (target.empty()) return;
    size_type pos = 0;
    while ((pos = string.find(target, pos)) != string_type::npos)
    {
        string.replace(pos, target.size(), replacement);
        pos += replacement.size();
    }
}

template <class T>
typename KZStringUtilBase<T>::string_type KZStringUtilBase<T>::quote(const string_type& string,
                                                                     const string_type& triggers,
                                                                     const string_type& escape)
{
    const T dq = T('"');
    if (string.size() >= 2 && string.front() == dq && string.back() == dq) return string;
    if (!triggers.empty() && string.find_first_of(triggers) == string_type::npos) return string;

    string_type result(1, dq);
    for (const T c : string)
    {
        if (c == dq) result += escape;
        result += c;
    }
    result += dq;
    return result;
}

template <class T>
bool KZStringUtilBase<T>::convertToBOOL(const string_type& string, bool& value)
{
    if (string.empty()) return false;
    string_type trimmed = string;
    trim(trimmed);
    const std::string text = asUtf8(trimmed);
    static const char* const kTrue[] = {"1", "T", "t", "TRUE", "true", "True"};
    static const char* const kFalse[] = {"0", "F", "f", "FALSE", "false", "False"};
    for (const char* word : kTrue)
    {
        if (text == word)
        {
            value = true;
            return true;
        }
    }
    for (const char* word : kFalse)
    {
        if (text == word)
        {
            value = false;
            return true;
        }
    }
    return false;
}

template <class T>
bool KZStringUtilBase<T>::convertToS32(const string_type& string, S32& value)
{
    return convertNumber(string, value);
}

template <class T>
bool KZStringUtilBase<T>::convertToU32(const string_type& string, U32& value)
{
    return convertNumber(string, value);
}

template <class T>
bool KZStringUtilBase<T>::convertToF64(const string_type& string, F64& value)
{
    return convertNumber(string, value);
}

template <class T>
bool KZStringUtilBase<T>::convertToS64(const string_type& string, S64& value)
{
    return convertNumber(string, value);
}

template <class T>
void KZStringUtilBase<T>::setLocale(const std::string& name)
{
    // The marker the string table returns for a missing translation.
    static const std::string kMissing = "MissingString";
    if (name.compare(0, kMissing.size(), kMissing) == 0)
    {
        KZ_WARNS() << "Failed attempting to set invalid locale: " << name << KZ_ENDL;
        return;
    }
    sLocale = name;
}

template <class T>
std::string KZStringUtilBase<T>::getLocale()
{
    return sLocale;
}

template <class T>
std::optional<typename KZStringUtilBase<T>::string_type> KZStringUtilBase<T>::getoptenv(
    const std::string& key)
{
    if (auto value = kzstring_getoptenv(key)) return fromUtf8<T>(*value);
    return std::nullopt;
}

template <class T>
typename KZStringUtilBase<T>::string_type KZStringUtilBase<T>::getenv(const std::string& key,
                                                                      const string_type& dflt)
{
    if (auto value = getoptenv(key)) return *value;
    return dflt;
}

template class KZStringUtilBase<char>;
template class KZStringUtilBase<kzwchar>;
