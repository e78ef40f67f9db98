#include "kzassettype.h"

#include "kzassetdictionary.h"

#include <cstring>
#include <string_view>

namespace
{
    const AssetEntry* entryOf(KZAssetType::EType assetType)
    {
        return KZAssetDictionary::getInstance()->lookup(assetType);
    }

    KZAssetType::EType typeOfName(std::string_view typeName)
    {
        // Ascending numbers, so AT_NONE ("-1") is tried first.
        for (const auto& [assetType, entry] : *KZAssetDictionary::getInstance())
        {
            if (typeName == entry->mTypeName) return assetType;
        }
        return KZAssetType::AT_UNKNOWN;
    }
}

const char* KZAssetType::lookup(EType assetType)
{
    const AssetEntry* entry = entryOf(assetType);
    return entry ? entry->mTypeName : BADLOOKUP;
}

KZAssetType::EType KZAssetType::lookup(const char* typeName)
{
    return typeOfName(typeName ? std::string_view(typeName) : std::string_view());
}

KZAssetType::EType KZAssetType::lookup(const std::string& typeName)
{
    return typeOfName(typeName);
}

const char* KZAssetType::lookupHumanReadable(EType assetType)
{
    const AssetEntry* entry = entryOf(assetType);
    return entry && entry->mHumanName ? entry->mHumanName : BADLOOKUP;
}

const std::string& KZAssetType::getDesc(EType assetType)
{
    static const std::string badLookup(BADLOOKUP);
    const AssetEntry* entry = entryOf(assetType);
    return entry ? entry->mName : badLookup;
}

bool KZAssetType::lookupCanLink(EType assetType)
{
    const AssetEntry* entry = entryOf(assetType);
    return entry && entry->mCanLink;
}

bool KZAssetType::lookupIsAssetFetchByIDAllowed(EType assetType)
{
    const AssetEntry* entry = entryOf(assetType);
    return entry && entry->mCanFetch;
}

bool KZAssetType::lookupIsAssetIDKnowable(EType assetType)
{
    const AssetEntry* entry = entryOf(assetType);
    return entry && entry->mCanKnow;
}

KZSD KZAssetType::getTypeNames()
{
    KZSD names;
    for (const auto& [assetType, entry] : *KZAssetDictionary::getInstance())
    {
        if (assetType >= AT_TEXTURE && assetType <= AT_GLTF_BIN) names.append(KZSD(entry->mTypeName));
    }
    return names;
}
