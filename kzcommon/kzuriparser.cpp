#include "kzuriparser.h"

#include <boost/url/parse.hpp>

#include <stdexcept>

namespace
{
    constexpr std::string_view kTemporaryScheme = "https://";
}

KZUriParser::KZUriParser(const std::string& uri)
{
    if (uri.find("://") == std::string::npos)
    {
        mNormalizedUri = std::string(kTemporaryScheme) + uri;
        mTmpScheme = true;
    }
    else
    {
        mNormalizedUri = uri;
    }
    mResult = parse();
}

bool KZUriParser::parse()
{
    try
    {
        const auto parsed = boost::urls::parse_uri(mNormalizedUri);
        if (!parsed) return false;
        mUri = *parsed;
        return true;
    }
    catch (const std::length_error&)
    {
        KZ_WARNS() << "Failed to parse uri due to exceeding uri_view max_size" << KZ_ENDL;
        return false;
    }
}

bool KZUriParser::normalize()
{
    mNormalizedTmp = mTmpScheme;
    if (mResult)
    {
        mUri.normalize_scheme();
        mUri.normalize_authority();
        mNormalizedUri = std::string(mUri.buffer());
        if (mTmpScheme) mNormalizedUri.erase(0, kTemporaryScheme.size());
    }
    else if (mTmpScheme)
    {
        mNormalizedUri.erase(0, kTemporaryScheme.size());
    }
    mTmpScheme = false;
    return mResult;
}

void KZUriParser::extractParts()
{
    if (mTmpScheme || mNormalizedTmp)
        mScheme.clear();
    else
        mScheme = std::string(mUri.scheme());
    mHost = mUri.host();
    mPort = std::string(mUri.port());
    mPath = mUri.path();
    mQuery = mUri.query();
    mFragment = mUri.fragment();
}

void KZUriParser::glueFirst(std::string& uri, bool useScheme) const
{
    if (useScheme && !mScheme.empty())
        uri = mScheme + "://";
    else
        uri.clear();
    uri += mHost;
}
