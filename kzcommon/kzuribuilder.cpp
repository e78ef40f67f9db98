// KZURI's conversions from and to structured data: request URLs built from a
// base and KZSD path and query values, and paths and queries read back.
#include "kzuri.h"

#include "kzerror.h"
#include "kzsd.h"

#include <boost/tokenizer.hpp>

namespace
{
    // Splits on the separator, dropping empty pieces ("/a//b/" gives a, b).
    using Pieces = boost::tokenizer<boost::char_separator<char>>;

    void appendPathSegment(std::string& escapedPath, std::string_view segment)
    {
        escapedPath += '/';
        escapedPath += KZURI::escape(segment, KZURI::sPathComponentChars, true);
    }
}

KZSD KZURI::pathArray() const
{
    KZSD segments;
    const boost::char_separator<char> slash("/");
    for (const std::string& segment : Pieces(mEscapedPath, slash))
    {
        segments.append(segment);
    }
    return segments;
}

KZSD KZURI::queryMap() const
{
    return queryMap(mEscapedQuery);
}

KZSD KZURI::queryMap(std::string escapedQuery)
{
    KZ_DEBUGS() << "KZURI::queryMap query params: " << escapedQuery << KZ_ENDL;
    KZSD result = KZSD::emptyArray();
    const boost::char_separator<char> ampersand("&");
    for (const std::string& pair : Pieces(escapedQuery, ampersand))
    {
        const size_t equals = pair.find('=');
        if (equals == std::string::npos)
        {
            const std::string key = unescape(pair);
            KZ_DEBUGS() << "inserting key " << key << " value true" << KZ_ENDL;
            result[key] = true;
        }
        else
        {
            const std::string key = unescape(std::string_view(pair).substr(0, equals));
            const std::string value = unescape(std::string_view(pair).substr(equals + 1));
            KZ_DEBUGS() << "inserting key " << key << " value " << value << KZ_ENDL;
            result[key] = value;
        }
    }
    return result;
}

KZURI KZURI::buildHTTP(const std::string& prefix, const KZSD& path)
{
    KZURI result;
    if (prefix.find("://") != std::string::npos)
    {
        result = KZURI(prefix);
    }
    else
    {
        // A bare authority, escaped whole: a "/" in it is no path.
        result.mScheme = "http";
        result.mEscapedAuthority = escape(prefix, sAuthorityChars, true);
    }

    switch (path.type())
    {
    case KZSD::TypeArray:
        for (auto element = path.beginArray(); element != path.endArray(); ++element)
        {
            const std::string segment = element->asString();
            KZ_DEBUGS() << "PATH: inserting " << segment << KZ_ENDL;
            appendPathSegment(result.mEscapedPath, segment);
        }
        break;
    case KZSD::TypeString:
    {
        const std::string& text = path.asStringRef();
        const boost::char_separator<char> slash("/");
        for (const std::string& segment : Pieces(text, slash))
        {
            appendPathSegment(result.mEscapedPath, segment);
        }
        if (text.ends_with('/')) result.mEscapedPath += '/';
        break;
    }
    case KZSD::TypeUndefined:
        break;
    default:
        KZ_WARNS() << "Valid path arguments to buildHTTP are array, string, or undef, you passed type"
                   << static_cast<S32>(path.type()) << KZ_ENDL;
        break;
    }

    result.mEscapedOpaque = "//" + result.mEscapedAuthority + result.mEscapedPath;
    return result;
}

KZURI KZURI::buildHTTP(const std::string& prefix, const KZSD& path, const KZSD& query)
{
    KZURI result = buildHTTP(prefix, path);
    const std::string queryString = mapToQueryString(query);
    result.mEscapedOpaque += queryString;
    result.mEscapedQuery = queryString.empty() ? queryString : queryString.substr(1);
    return result;
}

std::string KZURI::mapToQueryString(const KZSD& queryMap)
{
    std::string text;
    if (!queryMap.isMap()) return text;
    for (auto entry = queryMap.beginMap(); entry != queryMap.endMap(); ++entry)
    {
        text += text.empty() ? '?' : '&';
        text += escape(entry->first, sQueryKeyChars, true);
        if (entry->second.isDefined())
        {
            text += '=';
            text += escape(entry->second.asString(), sQueryValueChars, true);
        }
    }
    return text;
}
