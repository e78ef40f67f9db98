#include "kzsdparser.h"


S32 KZSDParser::parse(std::istream& istr, KZSD& data, S64 max_bytes, S32 max_depth)
{
    mCheckLimits = max_bytes != SIZE_UNLIMITED;
    mMaxBytesLeft = max_bytes;
    return doParse(istr, data, max_depth);
}

S32 KZSDParser::parseLines(std::istream& istr, KZSD& data)
{
    mCheckLimits = false;
    mParseLines = true;
    return doParse(istr, data, DEPTH_UNLIMITED);
}
