#include "kzassetdictionary.h"

#include <memory>

namespace
{
    struct AssetRow
    {
        KZAssetType::EType mType;
        const char* mDescName;
        const char* mTypeName;
        const char* mHumanName;
        bool mCanLink;
        bool mCanFetch;
        bool mCanKnow;
    };

    // Added in this order.
    constexpr AssetRow kAssetRows[] = {
        // type                             name              type name   shown as             link   fetch  know
        {KZAssetType::AT_TEXTURE,         "TEXTURE",        "texture",  "texture",           true,  false, true},
        {KZAssetType::AT_SOUND,           "SOUND",          "sound",    "sound",             true,  true,  true},
        {KZAssetType::AT_CALLINGCARD,     "CALLINGCARD",    "callcard", "calling card",      true,  false, false},
        {KZAssetType::AT_LANDMARK,        "LANDMARK",       "landmark", "landmark",          true,  true,  true},
        {KZAssetType::AT_SCRIPT,          "SCRIPT",         "script",   "legacy script",     true,  false, false},
        {KZAssetType::AT_CLOTHING,        "CLOTHING",       "clothing", "clothing",          true,  true,  true},
        {KZAssetType::AT_OBJECT,          "OBJECT",         "object",   "object",            true,  false, false},
        {KZAssetType::AT_NOTECARD,        "NOTECARD",       "notecard", "note card",         true,  false, true},
        {KZAssetType::AT_CATEGORY,        "CATEGORY",       "category", "folder",            true,  false, false},
        {KZAssetType::AT_KZS_TEXT,        "KZS_TEXT",       "kzstext",  "kzs2 script",       true,  false, false},
        {KZAssetType::AT_KZS_BYTECODE,    "KZS_BYTECODE",   "kzsbyte",  "kzs bytecode",      true,  false, false},
        {KZAssetType::AT_TEXTURE_TGA,     "TEXTURE_TGA",    "txtr_tga", "tga texture",       true,  false, false},
        {KZAssetType::AT_BODYPART,        "BODYPART",       "bodypart", "body part",         true,  true,  true},
        {KZAssetType::AT_SOUND_WAV,       "SOUND_WAV",      "snd_wav",  "sound",             true,  false, false},
        {KZAssetType::AT_IMAGE_TGA,       "IMAGE_TGA",      "img_tga",  "targa image",       true,  false, false},
        {KZAssetType::AT_IMAGE_JPEG,      "IMAGE_JPEG",     "jpeg",     "jpeg image",        true,  false, false},
        {KZAssetType::AT_ANIMATION,       "ANIMATION",      "animatn",  "animation",         true,  true,  true},
        {KZAssetType::AT_GESTURE,         "GESTURE",        "gesture",  "gesture",           true,  true,  true},
        {KZAssetType::AT_SIMSTATE,        "SIMSTATE",       "simstate", "simstate",          false, false, false},
        {KZAssetType::AT_LINK,            "LINK",           "link",     "sym link",          false, false, true},
        {KZAssetType::AT_FOLDER_LINK,     "FOLDER_LINK",    "link_f",   "sym folder link",   false, false, true},
        {KZAssetType::AT_MESH,            "MESH",           "mesh",     "mesh",              false, false, false},
        {KZAssetType::AT_WIDGET,          "WIDGET",         "widget",   "widget",            false, false, false},
        {KZAssetType::AT_PERSON,          "PERSON",         "person",   "person",            false, false, false},
        {KZAssetType::AT_SETTINGS,        "SETTINGS",       "settings", "settings blob",     true,  true,  true},
        {KZAssetType::AT_MATERIAL,        "MATERIAL",       "material", "render material",   true,  true,  true},
        {KZAssetType::AT_GLTF,            "GLTF",           "gltf",     "GLTF",              true,  true,  true},
        {KZAssetType::AT_GLTF_BIN,        "GLTF_BIN",       "glbin",    "GLTF binary",       true,  true,  true},
        {KZAssetType::AT_UNKNOWN,         "UNKNOWN",        "invalid",  nullptr,             false, false, false},
        {KZAssetType::AT_NONE,            "NONE",           "-1",       nullptr,             false, false, false},
    };
}

KZAssetDictionary::KZAssetDictionary()
{
    for (const AssetRow& row : kAssetRows)
    {
        addEntry(row.mType, std::make_unique<AssetEntry>(row.mDescName, row.mTypeName, row.mHumanName,
                                                         row.mCanLink, row.mCanFetch, row.mCanKnow));
    }
}
