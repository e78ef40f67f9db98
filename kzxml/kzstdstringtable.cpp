#include "kzstdstringtable.h"

#include <algorithm>
#include <bit>

namespace
{
    constexpr S32 kDefaultTableSize = 256;
    constexpr U64 kMaxTableSize = U64{1} << 30;

    S32 roundedTableSize(S32 requested)
    {
        if (requested <= 0) return kDefaultTableSize;
        const U64 lower = std::bit_floor(static_cast<U64>(requested));
        const U64 rounded = 2 * static_cast<U64>(requested) >= 3 * lower ? lower * 2 : lower;
        return static_cast<S32>(std::min(rounded, kMaxTableSize));
    }

    // hash * 33 + byte over the bytes taken as signed, wrapping at 32 bits.
    U32 hashText(std::string_view text)
    {
        U32 hash = 0;
        for (const char c : text)
        {
            hash = hash * 33 + static_cast<U32>(static_cast<S32>(static_cast<signed char>(c)));
        }
        return hash;
    }
}

KZStdStringTable::KZStdStringTable(S32 tableSize)
    : mTableSize(roundedTableSize(tableSize)), mBuckets(static_cast<size_t>(mTableSize))
{
}

KZStdStringTable::~KZStdStringTable()
{
    cleanup();
}

size_t KZStdStringTable::bucketIndex(std::string_view text) const
{
    return hashText(text) & static_cast<U32>(mTableSize - 1);
}

const std::string* KZStdStringTable::insert(std::string_view text)
{
    Bucket& bucket = mBuckets[bucketIndex(text)];
    auto found = bucket.find(text);
    if (found == bucket.end()) found = bucket.insert(std::make_unique<std::string>(text)).first;
    return found->get();
}

const std::string* KZStdStringTable::checkString(std::string_view text) const
{
    const Bucket& bucket = mBuckets[bucketIndex(text)];
    const auto found = bucket.find(text);
    return found == bucket.end() ? nullptr : found->get();
}

void KZStdStringTable::cleanup()
{
    for (Bucket& bucket : mBuckets)
    {
        bucket.clear();
    }
}
