// Checks a URL as a user or a web page wrote it (possibly without a scheme)
// against the generic URI syntax, normalises its scheme and authority, and
// splits it into decoded parts. A URL without "://" is read as https; the
// prefix is taken off again in every text this class gives back.
//
//   KZUriParser parser(text);
//   if (parser.normalize()) use(parser.normalizedUri());
// or
//   KZUriParser parser(text);
//   parser.extractParts();
//   parser.glueFirst(label);
#pragma once

#include "kzerror.h"

#include <boost/url/url.hpp>

#include <string>

class KZUriParser
{
    KZ_LOG_CLASS(KZUriParser);

public:
    explicit KZUriParser(const std::string& uri);

    // Lower-cases the scheme and host and normalises the authority's
    // escapes; false when the text did not parse, which leaves it as given.
    bool normalize();
    const std::string& normalizedUri() const { return mNormalizedUri; }

    // Fills the parts from the parsed URL, decoded ("+" stays "+"); all empty
    // when it did not parse. The scheme is empty when the text had none.
    void extractParts();
    const std::string& scheme() const { return mScheme; }
    const std::string& host() const { return mHost; }
    const std::string& port() const { return mPort; }
    const std::string& path() const { return mPath; }
    const std::string& query() const { return mQuery; }
    const std::string& fragment() const { return mFragment; }

    // The link's label start: scheme "://" host, or the host alone when the
    // scheme is not wanted or there is none. Reads the extracted parts.
    void glueFirst(std::string& uri, bool useScheme = true) const;

private:
    bool parse();

    std::string mScheme;
    std::string mHost;
    std::string mPort;
    std::string mPath;
    std::string mQuery;
    std::string mFragment;
    std::string mNormalizedUri;

    boost::urls::url mUri; // empty when parsing failed
    bool mResult = false;
    // Set while the text carries the "https://" this class put in front.
    bool mTmpScheme = false;
    // mTmpScheme as it stood when normalize() ran.
    bool mNormalizedTmp = false;
};
