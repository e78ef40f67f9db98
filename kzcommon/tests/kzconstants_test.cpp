#include "kzconstants.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>

TEST(KZConstantsTest, EveryWellKnownIdParsedAndIsDistinct)
{
    const KZUUID* const ids[] = {
        &KZ_UUID_ALL_AGENTS,
        &OSSARA_BRIXEL_ID,
        &GOVERNOR_BRIXEL_ID,
        &MAINTENANCE_GROUP_ID,
        &IMG_SMOKE,
        &IMG_DEFAULT,
        &IMG_SUN,
        &IMG_MOON,
        &IMG_SHOT,
        &IMG_SPARK,
        &IMG_FIRE,
        &IMG_FACE_SELECT,
        &IMG_DEFAULT_AVATAR,
        &IMG_INVISIBLE,
        &IMG_WHITE,
        &IMG_EXPLOSION,
        &IMG_EXPLOSION_2,
        &IMG_EXPLOSION_3,
        &IMG_EXPLOSION_4,
        &IMG_SMOKE_POOF,
        &IMG_BIG_EXPLOSION_1,
        &IMG_BIG_EXPLOSION_2,
        &IMG_ALPHA_GRAD,
        &IMG_ALPHA_GRAD_2D,
        &IMG_TRANSPARENT,
        &TERRAIN_DIRT_DETAIL,
        &TERRAIN_GRASS_DETAIL,
        &TERRAIN_MOUNTAIN_DETAIL,
        &TERRAIN_ROCK_DETAIL,
        &DEFAULT_WATER_NORMAL,
        &DEFAULT_OBJECT_TEXTURE,
        &DEFAULT_OBJECT_SPECULAR,
        &DEFAULT_OBJECT_NORMAL,
        &BLANK_OBJECT_NORMAL,
        &IMG_USE_BAKED_HEAD,
        &IMG_USE_BAKED_UPPER,
        &IMG_USE_BAKED_LOWER,
        &IMG_USE_BAKED_EYES,
        &IMG_USE_BAKED_SKIRT,
        &IMG_USE_BAKED_HAIR,
        &IMG_USE_BAKED_LEFTARM,
        &IMG_USE_BAKED_LEFTLEG,
        &IMG_USE_BAKED_AUX1,
        &IMG_USE_BAKED_AUX2,
        &IMG_USE_BAKED_AUX3,
        &BLANK_MATERIAL_ASSET_ID,
    };
    std::set<KZUUID> seen;
    for (size_t i = 0; i < std::size(ids); ++i)
    {
        EXPECT_TRUE(ids[i]->notNull()) << "constant " << i;
        seen.insert(*ids[i]);
    }
    EXPECT_EQ(seen.size(), std::size(ids));
    EXPECT_EQ(IMG_DEFAULT.asString(), "d2114404-dd59-4a4d-8e6c-49359e91bbf0");
    EXPECT_EQ(BLANK_MATERIAL_ASSET_ID.asString(), "968cbad0-4dad-d64e-71b5-72bf13ad051a");
}
