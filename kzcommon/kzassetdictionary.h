// The asset type table behind every KZAssetType lookup.
#pragma once

#include "kzassettype.h"
#include "kzdictionary.h"
#include "kzdictionaryentry.h"
#include "kzsingleton.h"

// One asset type; its dictionary name is the type's upper-case name.
class AssetEntry : public KZDictionaryEntry
{
public:
    AssetEntry(const char* descName, const char* typeName, const char* humanName, bool canLink,
               bool canFetch, bool canKnow)
        : KZDictionaryEntry(descName), mTypeName(typeName), mHumanName(humanName), mCanLink(canLink),
          mCanFetch(canFetch), mCanKnow(canKnow)
    {
    }

    const char* const mTypeName;  // at most 8 characters
    const char* const mHumanName; // null for AT_UNKNOWN and AT_NONE
    const bool mCanLink;          // inventory links may point at items of this type
    const bool mCanFetch;         // the asset may be fetched by its id
    const bool mCanKnow;          // the client may be told the asset's id
};

class KZAssetDictionary : public KZSingleton<KZAssetDictionary>,
                          public KZDictionary<KZAssetType::EType, AssetEntry>
{
    KZSINGLETON(KZAssetDictionary);
};
