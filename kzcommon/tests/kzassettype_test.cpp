#include "kzassettype.h"

#include "kzassetdictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using AT = KZAssetType;

TEST(KZAssetTypeTest, NumbersGiveTheirRowOrTheDefaults)
{
    struct Case
    {
        const char* shows;
        S32 number;
        std::string typeName;
        std::string humanName;
        std::string desc;
        bool canLink;
        bool canFetch;
        bool canKnow;
    };
    const std::string bad = AT::BADLOOKUP;
    const Case cases[] = {
        {"texture: linked and knowable, not fetched by id", 0, "texture", "texture", "TEXTURE", true, false, true},
        {"folder's label differs from its type name", 8, "category", "folder", "CATEGORY", true, false, false},
        {"animation", 20, "animatn", "animation", "ANIMATION", true, true, true},
        {"links cannot be linked to", 24, "link", "sym link", "LINK", false, false, true},
        {"folder links neither", 25, "link_f", "sym folder link", "FOLDER_LINK", false, false, true},
        {"listed after mesh but numbered before it", 40, "widget", "widget", "WIDGET", false, false, false},
        {"highest listed type", 59, "glbin", "GLTF binary", "GLTF_BIN", true, true, true},
        {"unknown has no label", 255, "invalid", bad, "UNKNOWN", false, false, false},
        {"none has no label", -1, "-1", bad, "NONE", false, false, false},
        {"retired number", 14, bad, bad, bad, false, false, false},
        {"gap between listed types", 50, bad, bad, bad, false, false, false},
        {"past the list", 60, bad, bad, bad, false, false, false},
        {"below none", -2, bad, bad, bad, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        const AT::EType assetType = static_cast<AT::EType>(c.number);
        EXPECT_EQ(AT::lookup(assetType), c.typeName);
        EXPECT_EQ(AT::lookupHumanReadable(assetType), c.humanName);
        EXPECT_EQ(AT::getDesc(assetType), c.desc);
        EXPECT_EQ(AT::lookupCanLink(assetType), c.canLink);
        EXPECT_EQ(AT::lookupIsAssetFetchByIDAllowed(assetType), c.canFetch);
        EXPECT_EQ(AT::lookupIsAssetIDKnowable(assetType), c.canKnow);
    }
}

TEST(KZAssetTypeTest, TypeNamesGiveTheirNumberOrUnknown)
{
    struct Case
    {
        const char* shows;
        const char* typeName;
        AT::EType expected;
    };
    const Case cases[] = {
        {"type name", "texture", AT::AT_TEXTURE},
        {"type name unlike the dictionary name", "animatn", AT::AT_ANIMATION},
        {"dictionary names are not type names", "TEXTURE", AT::AT_UNKNOWN},
        {"no case folding", "Texture", AT::AT_UNKNOWN},
        {"no trimming", " texture", AT::AT_UNKNOWN},
        {"unknown's own type name", "invalid", AT::AT_UNKNOWN},
        {"none's type name", "-1", AT::AT_NONE},
        {"label, not type name", "folder", AT::AT_UNKNOWN},
        {"empty", "", AT::AT_UNKNOWN},
        {"null is empty", nullptr, AT::AT_UNKNOWN},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        EXPECT_EQ(AT::lookup(c.typeName), c.expected);
        if (c.typeName)
        {
            EXPECT_EQ(AT::lookup(std::string(c.typeName)), c.expected);
        }
    }
}

TEST(KZAssetTypeTest, EveryRowsTypeNameLeadsBackToItsNumber)
{
    const KZAssetDictionary& dictionary = *KZAssetDictionary::getInstance();
    EXPECT_EQ(dictionary.size(), 30u);
    for (const auto& [assetType, entry] : dictionary)
    {
        EXPECT_EQ(AT::lookup(AT::lookup(assetType)), assetType) << entry->mName;
        EXPECT_LE(std::string(entry->mTypeName).size(), 8u) << entry->mName;
    }
    EXPECT_EQ(dictionary.lookup(AT::AT_FOLDER_LINK)->mNameCapitalized, "FOLDER LINK");
}

TEST(KZAssetTypeTest, LinkTypesAreExactlyTheTwoLinks)
{
    for (S32 number = -1; number <= 255; ++number)
    {
        const AT::EType assetType = static_cast<AT::EType>(number);
        EXPECT_EQ(AT::lookupIsLinkType(assetType), number == 24 || number == 25) << number;
    }
}

TEST(KZAssetTypeTest, TypeNamesListTheNumberedTypesInAscendingOrder)
{
    const KZSD names = AT::getTypeNames();
    ASSERT_TRUE(names.isArray());
    std::vector<std::string> got;
    for (size_t i = 0; i < names.size(); ++i) got.push_back(names[i].asString());
    const std::vector<std::string> expected = {
        "texture", "sound",   "callcard", "landmark", "script",   "clothing", "object",
        "notecard", "category", "kzstext", "kzsbyte", "txtr_tga", "bodypart", "snd_wav",
        "img_tga",  "jpeg",    "animatn",  "gesture",  "simstate", "link",     "link_f",
        "widget",   "person",  "mesh",     "settings", "material", "gltf",     "glbin",
    };
    EXPECT_EQ(got, expected);
}
