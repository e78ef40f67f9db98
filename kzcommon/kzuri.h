// A URI kept in percent-escaped form and split into scheme, opaque part,
// authority, path and query; the accessors unescape on demand. Also the
// percent-escaping of text for each part of a URL.
#pragma once

#include "kzstdtypes.h"

#include <iosfwd>
#include <string>
#include <string_view>

class KZSD;

class KZURI
{
public:
    // The characters each context keeps as they are; every other byte is
    // written as "%" and two upper-case hexadecimal digits. Each set is
    // sorted by byte value, so escape() can be told it is sorted.
    static constexpr std::string_view sUnreservedChars =
        "-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~";
    // Printable ASCII except the double quote.
    static constexpr std::string_view sURIPathChars =
        "!#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
    static constexpr std::string_view sPathComponentChars =
        "!$&'()*+,-.0123456789:;=@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~";
    static constexpr std::string_view sAuthorityChars =
        "!$&'()*+,-.0123456789:;=ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~";
    // The query of a whole URL given to escapePathAndData(); "%" is kept so
    // that escapes already there survive.
    static constexpr std::string_view sPathAndDataQueryChars =
        "$%&*+-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~";
    // The payload of a "data:" URL that is not base64.
    static constexpr std::string_view sDataChars =
        "%-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~";
    static constexpr std::string_view sQueryKeyChars =
        "!$'()*+,-.0123456789:@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~";
    static constexpr std::string_view sQueryValueChars =
        "!$'()*+,-.0123456789:=@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~";

    KZURI() = default;
    // Takes escaped text apart; nothing fails, unusable text leaves parts
    // empty. The authority is split off for http, https, ftp, vantora and
    // x-grid-location-info URIs (any case) that start with "//".
    explicit KZURI(const std::string& escaped);

    // The scheme, ":" and the opaque part; the opaque part alone without a scheme.
    std::string asString() const;
    // As written, not case-folded.
    const std::string& scheme() const { return mScheme; }
    std::string authority() const;
    std::string path() const;
    // Without the "?".
    std::string query() const;

    // The authority is [userinfo "@"] host [":" port]; a bracketed IPv6
    // host keeps its brackets.
    std::string userInfo() const;
    std::string hostName() const;
    // 0 when there is none or it is no port number.
    U16 port() const;

    static std::string escape(std::string_view text);
    // Escapes every byte outside 'allowed'. An unsorted set is searched
    // linearly, or sorted once for the call when the text is long.
    static std::string escape(std::string_view text, std::string_view allowed, bool isAllowedSorted);
    static void encodeCharacter(std::ostream& out, char c);
    // Decodes "%XX" (either case). "+" stays "+". Broken escapes are kept
    // where they can be read: "%zz" stays, "%4z" is the byte 0x40 and "z";
    // a "%" or "%4" at the very end is dropped.
    static std::string unescape(std::string_view text);
    // Escapes a whole URL (path, query and fragment each with its own set)
    // or a "data:" URL (base64 data is left alone); existing escapes survive.
    static std::string escapePathAndData(std::string_view text);

    // --- Structured data (kzsd.h) ---
    // The escaped path's non-empty segments, still escaped, as an array of
    // strings; undefined when there is none.
    KZSD pathArray() const;
    // The escaped query as a map: "a=1&b" gives a = "1" and b = true, keys and
    // values unescaped, a later key overwriting an earlier one. No pair at all
    // gives an empty array.
    KZSD queryMap() const;
    static KZSD queryMap(std::string escapedQuery);
    // An HTTP URI from a prefix (a whole URI when it holds "://", otherwise
    // the authority of an http URI) and a path: an array of segments, or a
    // string split on "/" (a trailing "/" kept), each segment escaped.
    static KZURI buildHTTP(const std::string& prefix, const KZSD& path);
    // The same with the query of mapToQueryString().
    static KZURI buildHTTP(const std::string& prefix, const KZSD& path, const KZSD& query);
    // "?key=value&key" in key order, escaped; an undefined value writes the
    // key alone. Empty for an empty map or anything but a map.
    static std::string mapToQueryString(const KZSD& queryMap);

private:
    std::string mScheme;
    std::string mEscapedOpaque;
    std::string mEscapedAuthority;
    std::string mEscapedPath;
    std::string mEscapedQuery;
};

// Compares the text forms.
bool operator!=(const KZURI& left, const KZURI& right);
