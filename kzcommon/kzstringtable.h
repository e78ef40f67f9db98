// Interns C strings: each distinct text is stored once with a reference
// count, so that names kept as the returned pointers compare by pointer.
// No locking: a table, gStringTable included, is used by one thread at a time.
#pragma once

#include "kzerror.h"
#include "kzstdtypes.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

// One interned text; owned by its table.
struct KZStringTableEntry
{
    explicit KZStringTableEntry(const char* text) : mString(text) {}

    std::string mString;
    // addString calls not yet matched by removeString; 1 when created.
    S32 mCount = 1;
};

class KZStringTable
{
    KZ_LOG_CLASS(KZStringTable);

public:
    // The bucket count is the request rounded to the nearer power of two
    // (upward from 1.5 times a power); 0 or less means 4096.
    explicit KZStringTable(S32 requestedBuckets);
    KZStringTable(const KZStringTable&) = delete;
    KZStringTable& operator=(const KZStringTable&) = delete;

    // The stored copy, valid until the removeString that matches the last
    // addString of the text; null for null.
    const char* addString(const char* text);
    const char* addString(const std::string& text);
    // Adds one reference, or makes the entry with one.
    KZStringTableEntry* addStringEntry(const char* text);
    KZStringTableEntry* addStringEntry(const std::string& text);

    // The stored copy, or null when the text is not interned; counts stay.
    const char* checkString(const char* text) const;
    const char* checkString(const std::string& text) const;
    KZStringTableEntry* checkStringEntry(const char* text) const;

    // Drops one reference and deletes the entry at none. A text that is not
    // interned, or null, is ignored.
    void removeString(const char* text);

    S32 bucketCount() const { return mBucketCount; }
    S32 uniqueEntries() const { return mUniqueEntries; }

private:
    // Most recently added first.
    using Chain = std::list<std::unique_ptr<KZStringTableEntry>>;

    size_t bucketIndex(const char* text) const;

    S32 mBucketCount = 0;
    S32 mUniqueEntries = 0;
    // Null until the first text lands in the bucket.
    std::vector<std::unique_ptr<Chain>> mBuckets;
};

// The program's table, shared by the XML node names and their users.
extern KZStringTable gStringTable;
