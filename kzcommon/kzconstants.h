// Well-known identifiers of the grid: system textures, system accounts and
// groups, and default assets. Other parts compare against them or request
// them; they are values only. They are built while static data is
// initialised, so no static initialiser of another file may read them.
#pragma once

#include "kzuuid.h"

// System accounts and groups.
extern const KZUUID KZ_UUID_ALL_AGENTS;
extern const KZUUID OSSARA_BRIXEL_ID;
extern const KZUUID GOVERNOR_BRIXEL_ID;
extern const KZUUID MAINTENANCE_GROUP_ID;

// System textures.
extern const KZUUID IMG_SMOKE;
extern const KZUUID IMG_DEFAULT;
extern const KZUUID IMG_SUN;
extern const KZUUID IMG_MOON;
extern const KZUUID IMG_SHOT;
extern const KZUUID IMG_SPARK;
extern const KZUUID IMG_FIRE;
extern const KZUUID IMG_FACE_SELECT;
extern const KZUUID IMG_DEFAULT_AVATAR;
extern const KZUUID IMG_INVISIBLE;
extern const KZUUID IMG_WHITE;
extern const KZUUID IMG_EXPLOSION;
extern const KZUUID IMG_EXPLOSION_2;
extern const KZUUID IMG_EXPLOSION_3;
extern const KZUUID IMG_EXPLOSION_4;
extern const KZUUID IMG_SMOKE_POOF;
extern const KZUUID IMG_BIG_EXPLOSION_1;
extern const KZUUID IMG_BIG_EXPLOSION_2;
extern const KZUUID IMG_ALPHA_GRAD;
extern const KZUUID IMG_ALPHA_GRAD_2D;
extern const KZUUID IMG_TRANSPARENT;

// Default terrain, water and object textures.
extern const KZUUID TERRAIN_DIRT_DETAIL;
extern const KZUUID TERRAIN_GRASS_DETAIL;
extern const KZUUID TERRAIN_MOUNTAIN_DETAIL;
extern const KZUUID TERRAIN_ROCK_DETAIL;
extern const KZUUID DEFAULT_WATER_NORMAL;
extern const KZUUID DEFAULT_OBJECT_TEXTURE;
extern const KZUUID DEFAULT_OBJECT_SPECULAR;
extern const KZUUID DEFAULT_OBJECT_NORMAL;
extern const KZUUID BLANK_OBJECT_NORMAL;

// Faces showing these use the avatar's baked texture of the region named.
extern const KZUUID IMG_USE_BAKED_HEAD;
extern const KZUUID IMG_USE_BAKED_UPPER;
extern const KZUUID IMG_USE_BAKED_LOWER;
extern const KZUUID IMG_USE_BAKED_EYES;
extern const KZUUID IMG_USE_BAKED_SKIRT;
extern const KZUUID IMG_USE_BAKED_HAIR;
extern const KZUUID IMG_USE_BAKED_LEFTARM;
extern const KZUUID IMG_USE_BAKED_LEFTLEG;
extern const KZUUID IMG_USE_BAKED_AUX1;
extern const KZUUID IMG_USE_BAKED_AUX2;
extern const KZUUID IMG_USE_BAKED_AUX3;

// The empty material.
extern const KZUUID BLANK_MATERIAL_ASSET_ID;
