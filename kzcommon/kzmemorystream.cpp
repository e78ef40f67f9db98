#include "kzmemorystream.h"

KZMemoryStreamBuf::KZMemoryStreamBuf(const U8* start, S32 length)
{
    char* begin = reinterpret_cast<char*>(const_cast<U8*>(start));
    setg(begin, begin, begin + (length > 0 ? length : 0));
}

KZMemoryStreamBuf::int_type KZMemoryStreamBuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    return traits_type::eof();
}

KZMemoryStream::KZMemoryStream(const U8* start, S32 length) : std::istream(nullptr), mStreamBuf(start, length)
{
    rdbuf(&mStreamBuf);
}
