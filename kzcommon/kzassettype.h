// Asset types: the number every asset carries in messages, asset requests and
// inventory records, and the short type name that text formats carry
// ("texture", "animatn"...). Every lookup reads the one KZAssetDictionary.
#pragma once

#include "kzsd.h"
#include "kzstdtypes.h"

#include <string>

class KZAssetType
{
public:
    // The numbers travel on the wire; numbers without a member have no row.
    enum EType : S32
    {
        AT_TEXTURE = 0,
        AT_SOUND = 1,
        AT_CALLINGCARD = 2,
        AT_LANDMARK = 3,
        AT_SCRIPT = 4,
        AT_CLOTHING = 5,
        AT_OBJECT = 6,
        AT_NOTECARD = 7,
        AT_CATEGORY = 8,
        AT_KZS_TEXT = 10,
        AT_KZS_BYTECODE = 11,
        AT_TEXTURE_TGA = 12,
        AT_BODYPART = 13,
        AT_SOUND_WAV = 17,
        AT_IMAGE_TGA = 18,
        AT_IMAGE_JPEG = 19,
        AT_ANIMATION = 20,
        AT_GESTURE = 21,
        AT_SIMSTATE = 22,
        AT_LINK = 24,
        AT_FOLDER_LINK = 25,
        AT_WIDGET = 40,
        AT_PERSON = 45,
        AT_MESH = 49,
        AT_SETTINGS = 56,
        AT_MATERIAL = 57,
        AT_GLTF = 58,
        AT_GLTF_BIN = 59,
        AT_UNKNOWN = 255,
        AT_NONE = -1
    };

    // What the text lookups give for a number without a row.
    static constexpr const char* BADLOOKUP = "kzassettype_bad_lookup";

    // The short type name, or BADLOOKUP.
    static const char* lookup(EType assetType);
    // The type whose short type name is exactly the text (no case folding,
    // no trimming), else AT_UNKNOWN. A null text counts as empty.
    static EType lookup(const char* typeName);
    static EType lookup(const std::string& typeName);

    // The name shown to people, or BADLOOKUP; AT_UNKNOWN and AT_NONE have
    // none and give BADLOOKUP too.
    static const char* lookupHumanReadable(EType assetType);
    // The dictionary name ("TEXTURE"), or BADLOOKUP.
    static const std::string& getDesc(EType assetType);

    // False for a number without a row.
    static bool lookupCanLink(EType assetType);
    static bool lookupIsAssetFetchByIDAllowed(EType assetType);
    static bool lookupIsAssetIDKnowable(EType assetType);

    static bool lookupIsLinkType(EType assetType) { return assetType == AT_LINK || assetType == AT_FOLDER_LINK; }

    // An array of the short type names of the listed types (AT_TEXTURE up to
    // AT_GLTF_BIN) in ascending number order.
    static KZSD getTypeNames();
};
