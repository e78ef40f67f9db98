// MD5 (RFC 1321). Misuse is reported on standard error, never through the log,
// since password and machine-id hashing run before logging is set up.
#pragma once

#include "kzstdtypes.h"

#include <string>

class KZMD5
{
public:
    static constexpr size_t DIGEST_BYTES = 16;
    static constexpr size_t HEX_DIGEST_SIZE = 33; // 32 digits and a NUL

    KZMD5();
    // Digest of the NUL-terminated string, finalized at once.
    explicit KZMD5(const char* text);

    void update(const U8* input, U64 length);
    void update(const std::string& input);
    void finalize();

    // Both need a finalized digest; otherwise they complain and write an
    // empty result (a zero first byte, an empty string).
    void raw_digest(U8* out) const;
    void hex_digest(char* out) const;

private:
    void transform(const U8* block);

    U32 mA;
    U32 mB;
    U32 mC;
    U32 mD;
    U64 mBitCount = 0;
    U8 mBuffer[64] = {};
    U8 mDigest[DIGEST_BYTES] = {};
    bool mFinalized = false;
};
