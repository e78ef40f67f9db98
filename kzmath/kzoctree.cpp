#include "kzoctree.h"

U32 gOctreeMaxCapacity = OCTREE_DEFAULT_MAX_CAPACITY;
F32 gOctreeMinSize = OCTREE_DEFAULT_MIN_SIZE;
