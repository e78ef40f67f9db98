// An input stream over a block of memory, read in place. The block belongs to
// the caller and must outlive the stream.
#pragma once

#include "kzstdtypes.h"

#include <istream>
#include <streambuf>

class KZMemoryStreamBuf : public std::streambuf
{
public:
    KZMemoryStreamBuf(const U8* start, S32 length);

protected:
    int_type underflow() override;
};

class KZMemoryStream : public std::istream
{
public:
    KZMemoryStream(const U8* start, S32 length);

private:
    KZMemoryStreamBuf mStreamBuf;
};
