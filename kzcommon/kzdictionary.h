// The table behind every type dictionary of the client (asset, folder,
// inventory, wearable and settings types...): rows keyed by an enumeration,
// kept in ascending key order, each owned by the dictionary.
// A dictionary class derives from it and adds its rows in its constructor:
//
//   addEntry(KZAssetType::AT_TEXTURE, std::make_unique<AssetEntry>("TEXTURE", ...));
#pragma once

#include "kzdictionaryentry.h"
#include "kzerror.h"

#include <map>
#include <memory>
#include <string>
#include <type_traits>

template <typename Index, typename Entry>
class KZDictionary
{
    static_assert(std::is_base_of_v<KZDictionaryEntry, Entry>, "dictionary rows derive from KZDictionaryEntry");

public:
    KZ_LOG_CLASS(KZDictionary);

    using map_t = std::map<Index, std::unique_ptr<Entry>>;
    using const_iterator = typename map_t::const_iterator;

    KZDictionary() = default;
    virtual ~KZDictionary() = default;
    KZDictionary(const KZDictionary&) = delete;
    KZDictionary& operator=(const KZDictionary&) = delete;

    // The row under the index, or null.
    const Entry* lookup(Index index) const
    {
        const auto found = mEntries.find(index);
        return found == mEntries.end() ? nullptr : found->second.get();
    }

    // The lowest index whose row has exactly this name (case counts), else
    // notFound().
    Index lookup(const std::string& name) const
    {
        for (const auto& [index, entry] : mEntries)
        {
            if (entry->mName == name) return index;
        }
        return notFound();
    }

    // Rows in ascending index order.
    const_iterator begin() const { return mEntries.begin(); }
    const_iterator end() const { return mEntries.end(); }
    size_t size() const { return mEntries.size(); }
    bool empty() const { return mEntries.empty(); }

    // Rows come from the dictionaries' built-in tables, so a second row for
    // an index is a fault in the program, hence fatal.
    void addEntry(Index index, std::unique_ptr<Entry> entry)
    {
        if (mEntries.contains(index))
        {
            KZ_ERRS() << "Dictionary entry already added (attempted to add duplicate entry)" << KZ_ENDL;
            return;
        }
        mEntries.emplace(index, std::move(entry));
    }

    // What a lookup by a name that no row has gives.
    virtual Index notFound() const { return static_cast<Index>(-1); }

private:
    map_t mEntries;
};
