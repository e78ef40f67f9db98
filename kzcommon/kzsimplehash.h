// A fixed hash of intrusive entries by an unsigned key, with no allocation of
// its own. It never owns its entries.
#pragma once

#include "kzstdtypes.h"

#include <array>
#include <functional>

template <typename KEY = U32>
class KZSimpleHashEntry
{
public:
    explicit KZSimpleHashEntry(KEY key) : mHashKey(key) {}
    virtual ~KZSimpleHashEntry() = default;

    KEY getHashKey() const { return mHashKey; }

private:
    template <typename, size_t>
    friend class KZSimpleHash;

    KEY mHashKey;
    KZSimpleHashEntry* mNextEntry = nullptr; // next of the same bucket
};

template <typename KEY = U32, size_t BUCKETS = 512>
class KZSimpleHash
{
public:
    using Entry = KZSimpleHashEntry<KEY>;

    KZSimpleHash() { mBuckets.fill(nullptr); }
    virtual ~KZSimpleHash() = default;

    virtual size_t getIndex(KEY key) const { return static_cast<size_t>(key) & (BUCKETS - 1); }

    void insert(Entry* entry)
    {
        Entry*& head = mBuckets[getIndex(entry->mHashKey)];
        entry->mNextEntry = head;
        head = entry;
    }

    Entry* find(KEY key) const
    {
        for (Entry* entry = mBuckets[getIndex(key)]; entry; entry = entry->mNextEntry)
        {
            if (entry->mHashKey == key) return entry;
        }
        return nullptr;
    }

    bool remove(KEY key)
    {
        for (Entry** link = &mBuckets[getIndex(key)]; *link; link = &(*link)->mNextEntry)
        {
            if ((*link)->mHashKey == key)
            {
                *link = (*link)->mNextEntry;
                return true;
            }
        }
        return false;
    }

    // Unlinks every entry, handing each to release.
    void clear(const std::function<void(Entry*)>& release)
    {
        for (Entry*& head : mBuckets)
        {
            while (Entry* entry = head)
            {
                head = entry->mNextEntry;
                release(entry);
            }
        }
    }

private:
    static_assert((BUCKETS & (BUCKETS - 1)) == 0, "a power of two");
    std::array<Entry*, BUCKETS> mBuckets;
};
