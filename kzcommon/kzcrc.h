// CRC-32 of IEEE 802.3 (the reflected polynomial 0xEDB88320, as zlib's crc32):
// checksums of cached files sent with their requests and of pixel data.
#pragma once

#include "kzerror.h"
#include "kzstdtypes.h"

#include <string>

class KZCRC
{
public:
    KZ_LOG_CLASS(KZCRC);

    KZCRC() = default;

    void update(const U8* data, size_t length);
    // Feeds the whole content of the file; a file that cannot be opened or is
    // empty leaves the CRC unchanged. An empty name is a programming error.
    void update(const std::string& fileName);
    U32 getCRC() const { return ~mCurrent; }

private:
    U32 mCurrent = 0xFFFFFFFF;
};
