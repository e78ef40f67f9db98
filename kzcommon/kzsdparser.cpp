#include "kzsdparser.h"

S32 KZSDParser::parse(std::istream& istr, KZSD& data, S64 max_bytes, S32 max_depth)
{
    mCheckLimits = max_bytes != SIZE_UNLIMITED;
    mMaxBytesLeft = max_bytes;
    mDepthExceeded = false;
    return doParse(istr, data, max_depth);
}

S32 KZSDParser::parseLines(std::istream& istr, KZSD& data)
{
    mCheckLimits = false;
    mParseLines = true;
    mDepthExceeded = false;
    return doParse(istr, data, DEPTH_UNLIMITED);
}

S32 KZSDParser::startDepth(S32 max_depth)
{
    mDepthCapped = max_depth < 0;
    return mDepthCapped ? DEFAULT_MAX_DEPTH : max_depth;
}

bool KZSDParser::depthExhausted(S32 depth) const
{
    if (depth != 0) return false;
    mDepthExceeded = true;
    if (mDepthCapped)
    {
        KZ_INFOS() << "Nesting deeper than " << DEFAULT_MAX_DEPTH << " levels while parsing." << KZ_ENDL;
    }
    return true;
}
