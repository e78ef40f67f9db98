#include "kzuri.h"

#include <algorithm>
#include <array>
#include <ostream>

namespace
{
    constexpr bool isUnreserved(unsigned char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '.' || c == '_' || c == '~';
    }

    // Sets are ordered by byte value, whatever the signedness of char.
    constexpr bool byteOrder(char left, char right)
    {
        return static_cast<unsigned char>(left) < static_cast<unsigned char>(right);
    }

    constexpr bool isStrictlySorted(std::string_view set)
    {
        for (size_t i = 1; i < set.size(); ++i)
        {
            if (!byteOrder(set[i - 1], set[i])) return false;
        }
        return true;
    }

    // Whether 'set' is sorted and holds exactly the bytes 'belongs' accepts.
    template <class Belongs>
    constexpr bool isSortedSetOf(std::string_view set, Belongs belongs)
    {
        if (!isStrictlySorted(set)) return false;
        for (int c = 0; c < 256; ++c)
        {
            const bool inSet = set.find(static_cast<char>(c)) != std::string_view::npos;
            if (inSet != belongs(static_cast<unsigned char>(c))) return false;
        }
        return true;
    }

    constexpr bool isUnreservedPlus(std::string_view set, std::string_view extras)
    {
        return isSortedSetOf(set, [extras](unsigned char c)
                             { return isUnreserved(c) || extras.find(static_cast<char>(c)) != std::string_view::npos; });
    }

    static_assert(KZURI::sUnreservedChars.size() == 66 && isUnreservedPlus(KZURI::sUnreservedChars, ""));
    static_assert(KZURI::sURIPathChars.size() == 93 &&
                  isSortedSetOf(KZURI::sURIPathChars, [](unsigned char c) { return c >= '!' && c <= '~' && c != '"'; }));
    static_assert(isUnreservedPlus(KZURI::sPathComponentChars, "!$&'()*+,;=:@"));
    static_assert(isUnreservedPlus(KZURI::sAuthorityChars, "!$&'()*+,;=:"));
    static_assert(isUnreservedPlus(KZURI::sPathAndDataQueryChars, ":@?&$;*+=%/"));
    static_assert(isUnreservedPlus(KZURI::sDataChars, "%"));
    static_assert(isUnreservedPlus(KZURI::sQueryKeyChars, ":@!$'()*+,"));
    static_assert(isUnreservedPlus(KZURI::sQueryValueChars, ":@!$'()*+,="));

    void appendEscape(std::string& out, char c)
    {
        static constexpr char kHexDigits[] = "0123456789ABCDEF";
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += kHexDigits[byte >> 4];
        out += kHexDigits[byte & 0x0F];
    }

    int hexValue(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    }

    char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

    // Schemes are case-insensitive; they are ASCII by definition.
    bool equalsIgnoringCase(std::string_view left, std::string_view right)
    {
        return std::ranges::equal(left, right, [](char a, char b) { return asciiLower(a) == asciiLower(b); });
    }

    bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
    {
        return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
    }

    // Schemes whose opaque part may carry an authority after "//".
    bool hasAuthority(std::string_view scheme)
    {
        static constexpr std::array<std::string_view, 5> kSchemes = {"http", "https", "ftp", "vantora",
                                                                      "x-grid-location-info"};
        return std::ranges::any_of(kSchemes, [scheme](std::string_view known)
                                   { return equalsIgnoringCase(scheme, known); });
    }

    struct AuthorityParts
    {
        std::string_view userInfo;
        std::string_view host;
        std::string_view port;
    };

    // Splits escaped authority text; [userinfo "@"] host [":" port].
    AuthorityParts splitAuthority(std::string_view authority)
    {
        AuthorityParts parts;
        size_t hostStart = 0;
        if (const size_t at = authority.find('@'); at != std::string_view::npos)
        {
            parts.userInfo = authority.substr(0, at);
            hostStart = at + 1;
        }
        // An IPv6 literal is bracketed because it is full of colons.
        size_t searchFrom = hostStart;
        if (authority.substr(hostStart).starts_with('['))
        {
            if (const size_t close = authority.find(']', hostStart); close != std::string_view::npos)
            {
                searchFrom = close;
            }
        }
        const size_t colon = authority.find(':', searchFrom);
        parts.host = authority.substr(hostStart, colon == std::string_view::npos ? colon : colon - hostStart);
        if (colon != std::string_view::npos) parts.port = authority.substr(colon + 1);
        return parts;
    }
}

KZURI::KZURI(const std::string& escaped)
{
    const size_t colon = escaped.find(':');
    if (colon == std::string::npos)
    {
        mEscapedOpaque = escaped;
    }
    else
    {
        mScheme = escaped.substr(0, colon);
        mEscapedOpaque = escaped.substr(colon + 1);
    }

    if (hasAuthority(mScheme) && mEscapedOpaque.starts_with("//"))
    {
        // The authority ends at the first "/" or "?" after the "//".
        const size_t end = mEscapedOpaque.find_first_of("/?", 2);
        if (end == std::string::npos)
        {
            mEscapedAuthority = mEscapedOpaque.substr(2);
        }
        else
        {
            mEscapedAuthority = mEscapedOpaque.substr(2, end - 2);
            mEscapedPath = mEscapedOpaque.substr(end);
        }
    }
    else if (equalsIgnoringCase(mScheme, "about"))
    {
        mEscapedPath = mEscapedOpaque;
    }

    if (const size_t question = mEscapedPath.find('?'); question != std::string::npos)
    {
        mEscapedQuery = mEscapedPath.substr(question + 1);
        mEscapedPath.resize(question);
    }
}

std::string KZURI::asString() const
{
    return mScheme.empty() ? mEscapedOpaque : mScheme + ":" + mEscapedOpaque;
}

std::string KZURI::authority() const
{
    return unescape(mEscapedAuthority);
}

std::string KZURI::path() const
{
    return unescape(mEscapedPath);
}

std::string KZURI::query() const
{
    return unescape(mEscapedQuery);
}

std::string KZURI::userInfo() const
{
    return unescape(splitAuthority(mEscapedAuthority).userInfo);
}

std::string KZURI::hostName() const
{
    return unescape(splitAuthority(mEscapedAuthority).host);
}

U16 KZURI::port() const
{
    const std::string text = unescape(splitAuthority(mEscapedAuthority).port);
    if (text.empty() || text.size() > 5) return 0;
    U32 value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<U32>(c - '0');
    }
    return value <= 0xFFFF ? static_cast<U16>(value) : 0;
}

std::string KZURI::escape(std::string_view text)
{
    return escape(text, sUnreservedChars, true);
}

std::string KZURI::escape(std::string_view text, std::string_view allowed, bool isAllowedSorted)
{
    std::string sortedCopy;
    if (!isAllowedSorted && text.size() > 2 * allowed.size())
    {
        sortedCopy.assign(allowed);
        std::ranges::sort(sortedCopy, byteOrder);
        allowed = sortedCopy;
        isAllowedSorted = true;
    }

    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        const bool keep = isAllowedSorted ? std::binary_search(allowed.begin(), allowed.end(), c, byteOrder)
                                          : allowed.find(c) != std::string_view::npos;
        if (keep) out += c;
        else appendEscape(out, c);
    }
    return out;
}

void KZURI::encodeCharacter(std::ostream& out, char c)
{
    std::string escaped;
    appendEscape(escaped, c);
    out << escaped;
}

std::string KZURI::unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            out += text[i];
            continue;
        }
        if (i + 1 >= text.size()) break;
        const int high = hexValue(text[i + 1]);
        if (high < 0)
        {
            out += '%';
            out += text[i + 1];
            i += 1;
            continue;
        }
        if (i + 2 >= text.size()) break;
        const int low = hexValue(text[i + 2]);
        if (low < 0)
        {
            out += static_cast<char>(high * 16);
            out += text[i + 2];
        }
        else
        {
            out += static_cast<char>(high * 16 + low);
        }
        i += 2;
    }
    return out;
}

std::string KZURI::escapePathAndData(std::string_view text)
{
    if (startsWithIgnoringCase(text, "data:"))
    {
        if (const size_t comma = text.find(','); comma != std::string_view::npos)
        {
            const std::string_view header = text.substr(0, comma + 1);
            if (header.find("base64") != std::string_view::npos) return std::string(text);
            return std::string(header) + escape(text.substr(comma + 1), sDataChars, true);
        }
    }
    else
    {
        size_t separator = text.find('?');
        if (separator == std::string_view::npos) separator = text.find(';');
        if (separator != std::string_view::npos)
        {
            const std::string_view path = text.substr(0, separator + 1);
            std::string_view query = text.substr(separator + 1);
            std::string_view fragment;
            // A "#" before the separator is part of the path.
            if (const size_t hash = text.find('#'); hash != std::string_view::npos && hash > separator)
            {
                query = text.substr(separator + 1, hash - separator - 1);
                fragment = text.substr(hash);
            }
            return escape(path, sURIPathChars, true) + escape(query, sPathAndDataQueryChars, true) +
                   escape(fragment, sURIPathChars, true);
        }
    }
    return escape(text, sURIPathChars, true);
}

bool operator!=(const KZURI& left, const KZURI& right)
{
    return left.asString() != right.asString();
}
