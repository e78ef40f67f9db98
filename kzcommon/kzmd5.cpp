#include "kzmd5.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace
{
    // Per-step shift amounts, four per round.
    constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

    // floor(abs(sin(i + 1)) * 2^32), the additive constant of step i.
    constexpr U32 kSines[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

    U32 rotateLeft(U32 x, int n)
    {
        return (x << n) | (x >> (32 - n));
    }

    U32 loadLittleEndian(const U8* p)
    {
        return U32(p[0]) | (U32(p[1]) << 8) | (U32(p[2]) << 16) | (U32(p[3]) << 24);
    }

    void storeLittleEndian(U8* out, U32 value)
    {
        for (int i = 0; i < 4; ++i)
        {
            out[i] = static_cast<U8>(value >> (8 * i));
        }
    }
}

KZMD5::KZMD5() : mA(0x67452301), mB(0xefcdab89), mC(0x98badcfe), mD(0x10325476)
{
}

KZMD5::KZMD5(const char* text) : KZMD5()
{
    update(reinterpret_cast<const U8*>(text), text ? std::strlen(text) : 0);
    finalize();
}

void KZMD5::transform(const U8* block)
{
    U32 words[16];
    for (int i = 0; i < 16; ++i)
    {
        words[i] = loadLittleEndian(block + 4 * i);
    }
    U32 a = mA, b = mB, c = mC, d = mD;
    for (int step = 0; step < 64; ++step)
    {
        const int round = step / 16;
        U32 f;
        int word;
        switch (round)
        {
        case 0:
            f = (b & c) | (~b & d);
            word = step;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            word = (5 * step + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            word = (3 * step + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            word = (7 * step) % 16;
            break;
        }
        const U32 rotated = rotateLeft(a + f + kSines[step] + words[word], kShifts[round][step % 4]);
        a = d;
        d = c;
        c = b;
        b += rotated;
    }
    mA += a;
    mB += b;
    mC += c;
    mD += d;
}

void KZMD5::update(const U8* input, U64 length)
{
    if (mFinalized)
    {
        std::cerr << "KZMD5::update:  Can't update a finalized digest!" << std::endl;
        return;
    }
    size_t filled = static_cast<size_t>((mBitCount >> 3) & 63);
    mBitCount += length << 3;
    if (!input || length == 0)
    {
        std::cerr << "KZMD5::update:  Invalid input!" << std::endl;
        return;
    }
    while (length > 0)
    {
        const size_t take = static_cast<size_t>(std::min<U64>(length, 64 - filled));
        std::memcpy(mBuffer + filled, input, take);
        filled += take;
        input += take;
        length -= take;
        if (filled == 64)
        {
            transform(mBuffer);
            filled = 0;
        }
    }
}

void KZMD5::update(const std::string& input)
{
    update(reinterpret_cast<const U8*>(input.data()), input.size());
}

void KZMD5::finalize()
{
    if (mFinalized)
    {
        std::cerr << "KZMD5::finalize:  Already finalized this digest!" << std::endl;
        return;
    }
    U8 lengthBytes[8];
    for (int i = 0; i < 8; ++i)
    {
        lengthBytes[i] = static_cast<U8>(mBitCount >> (8 * i));
    }
    const size_t filled = static_cast<size_t>((mBitCount >> 3) & 63);
    const size_t padLength = filled < 56 ? 56 - filled : 120 - filled;
    static const U8 padding[64] = {0x80};
    update(padding, padLength);
    update(lengthBytes, 8);

    storeLittleEndian(mDigest, mA);
    storeLittleEndian(mDigest + 4, mB);
    storeLittleEndian(mDigest + 8, mC);
    storeLittleEndian(mDigest + 12, mD);
    std::memset(mBuffer, 0, sizeof(mBuffer));
    mFinalized = true;
}

void KZMD5::raw_digest(U8* out) const
{
    if (!mFinalized)
    {
        std::cerr << "KZMD5::raw_digest:  Can't get digest if you haven't "
                  << "finalized the digest!" << std::endl;
        out[0] = 0;
        return;
    }
    std::memcpy(out, mDigest, DIGEST_BYTES);
}

void KZMD5::hex_digest(char* out) const
{
    if (!mFinalized)
    {
        std::cerr << "KZMD5::hex_digest:  Can't get digest if you haven't "
                  << "finalized the digest!" << std::endl;
        out[0] = '\0';
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < DIGEST_BYTES; ++i)
    {
        out[2 * i] = kHex[mDigest[i] >> 4];
        out[2 * i + 1] = kHex[mDigest[i] & 0x0f];
    }
    out[2 * DIGEST_BYTES] = '\0';
}
