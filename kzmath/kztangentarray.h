// Per-vertex tangents from accumulated per-triangle texture directions: the
// quick builder that prims, terrain and faces without better tangents use.
#pragma once

#include "kzstdtypes.h"
#include "kzvector2.h"
#include "kzvector4a.h"

// Fills tangents (one per vertex): unit x, y, z orthogonal to the normal and
// the handedness +1 or -1 in w; (0, 0, 1, 1) where no direction can be had.
// Every index must be below vertexCount.
void KZCalculateTangentArray(U32 vertexCount, const KZVector4a* positions, const KZVector4a* normals,
                             const KZVector2* texCoords, U32 triangleCount, const U16* indices,
                             KZVector4a* tangents);
