#include "kzstringtable.h"

#include <algorithm>
#include <bit>

namespace
{
    constexpr S32 kDefaultBucketCount = 4096;
    // The largest power of two an S32 holds.
    constexpr U32 kMaxBucketCount = 1u << 30;

    S32 roundedBucketCount(S32 requested)
    {
        if (requested <= 0) return kDefaultBucketCount;
        const U64 lower = std::bit_floor(static_cast<U64>(requested));
        // Upward from one and a half times the lower power.
        const U64 rounded = 2 * static_cast<U64>(requested) >= 3 * lower ? lower * 2 : lower;
        return static_cast<S32>(std::min<U64>(rounded, kMaxBucketCount));
    }

    // The System V ELF hash, except that bytes are taken as signed: those
    // of 0x80 and above are sign-extended before they are added.
    U32 hashText(const char* text)
    {
        U32 hash = 0;
        for (; *text; ++text)
        {
            hash = (hash << 4) + static_cast<U32>(static_cast<S32>(static_cast<signed char>(*text)));
            const U32 high = hash & 0xF0000000u;
            hash = (hash ^ (high >> 24)) & ~high;
        }
        return hash;
    }
}

KZStringTable gStringTable(32768);

KZStringTable::KZStringTable(S32 requestedBuckets)
    : mBucketCount(roundedBucketCount(requestedBuckets)), mBuckets(static_cast<size_t>(mBucketCount))
{
}

size_t KZStringTable::bucketIndex(const char* text) const
{
    return hashText(text) & static_cast<U32>(mBucketCount - 1);
}

const char* KZStringTable::addString(const char* text)
{
    KZStringTableEntry* entry = addStringEntry(text);
    return entry ? entry->mString.c_str() : nullptr;
}

const char* KZStringTable::addString(const std::string& text)
{
    return addString(text.c_str());
}

KZStringTableEntry* KZStringTable::addStringEntry(const char* text)
{
    if (!text) return nullptr;
    if (KZStringTableEntry* entry = checkStringEntry(text))
    {
        ++entry->mCount;
        return entry;
    }
    std::unique_ptr<Chain>& chain = mBuckets[bucketIndex(text)];
    if (!chain) chain = std::make_unique<Chain>();
    chain->push_front(std::make_unique<KZStringTableEntry>(text));
    ++mUniqueEntries;
    return chain->front().get();
}

KZStringTableEntry* KZStringTable::addStringEntry(const std::string& text)
{
    return addStringEntry(text.c_str());
}

const char* KZStringTable::checkString(const char* text) const
{
    const KZStringTableEntry* entry = checkStringEntry(text);
    return entry ? entry->mString.c_str() : nullptr;
}

const char* KZStringTable::checkString(const std::string& text) const
{
    return checkString(text.c_str());
}

KZStringTableEntry* KZStringTable::checkStringEntry(const char* text) const
{
    if (!text) return nullptr;
    const std::unique_ptr<Chain>& chain = mBuckets[bucketIndex(text)];
    if (!chain) return nullptr;
    for (const auto& entry : *chain)
    {
        if (entry->mString == text) return entry.get();
    }
    return nullptr;
}

void KZStringTable::removeString(const char* text)
{
    if (!text) return;
    const std::unique_ptr<Chain>& chain = mBuckets[bucketIndex(text)];
    if (!chain) return;
    for (auto it = chain->begin(); it != chain->end(); ++it)
    {
        if ((*it)->mString != text) continue;
        if (--(*it)->mCount > 0) return;
        if (mUniqueEntries <= 0)
        {
            KZ_ERRS() << "KZStringTable:removeString trying to remove too many strings!" << KZ_ENDL;
        }
        --mUniqueEntries;
        // The emptied chain stays for the next text of this bucket.
        chain->erase(it);
        return;
    }
}
