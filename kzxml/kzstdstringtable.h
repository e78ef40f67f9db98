// Interns strings: each distinct text is stored once and its address is its
// handle, valid and unique for that text until cleanup(). Names kept as
// handles compare by address. No locking: one thread at a time.
#pragma once

#include "kzstdtypes.h"

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class KZStdStringTable
{
public:
    // 0 (or less) means 256 buckets; any other size is rounded to a power
    // of two, upward from one and a half times the power below it.
    explicit KZStdStringTable(S32 tableSize);
    ~KZStdStringTable();
    KZStdStringTable(const KZStdStringTable&) = delete;
    KZStdStringTable& operator=(const KZStdStringTable&) = delete;

    // The handle of the stored equal text, storing a copy when there is none.
    const std::string* insert(std::string_view text);
    // The handle of the stored equal text, or null; stores nothing.
    const std::string* checkString(std::string_view text) const;
    // Deletes every stored text; every handle becomes invalid.
    void cleanup();

    S32 getTableSize() const { return mTableSize; }

private:
    struct ByContent
    {
        using is_transparent = void;
        static std::string_view view(const std::unique_ptr<std::string>& text) { return *text; }
        static std::string_view view(std::string_view text) { return text; }
        template <typename Lhs, typename Rhs>
        bool operator()(const Lhs& lhs, const Rhs& rhs) const
        {
            return view(lhs) < view(rhs);
        }
    };
    using Bucket = std::set<std::unique_ptr<std::string>, ByContent>;

    size_t bucketIndex(std::string_view text) const;

    S32 mTableSize = 0;
    std::vector<Bucket> mBuckets;
};
