// KZMeshOptimizer: the one place that calls meshoptimizer. Faces keep 16-bit
// indices, 16-byte positions and normals and 8-byte texture coordinates;
// these calls adapt them to the library's 32-bit index and stream forms.
#pragma once

#include "kzerror.h"
#include "kzstdtypes.h"
#include "kzvector2.h"
#include "kzvector4a.h"

#include <cstddef>

class KZMeshOptimizer
{
public:
    KZ_LOG_CLASS(KZMeshOptimizer);

    // Marks a vertex that no index refers to in a remap table.
    static constexpr U32 UNUSED = 0xffffffffu;

    // One attribute stream: size bytes of each element, elements stride
    // bytes apart.
    struct Stream
    {
        const void* data;
        size_t size;
        size_t stride;
    };

    // Welds vertices equal in every stream. With indices, remap receives
    // vertexCount entries (unreferenced ones UNUSED); without, one entry per
    // vertex. Returns the number of distinct vertices. Every index must be
    // below vertexCount.
    static size_t generateVertexRemapMulti(U32* remap, const U32* indices, size_t indexCount, size_t vertexCount,
                                           const Stream* streams, size_t streamCount);

    // Orders the triangles of indices for the post-transform vertex cache
    // into destination (which may not be indices). Indices must be below
    // vertexCount.
    static void optimizeVertexCacheU16(U16* destination, const U16* indices, size_t indexCount, size_t vertexCount);

    // Welds over positions, normals and texture coordinates. Indices at or
    // above vertexCount are taken as 0 (and counted in a warning). remap
    // holds max(indexCount, vertexCount) entries. Without indices every
    // vertex counts as used.
    static size_t generateRemapMultiU16(U32* remap, const U16* indices, size_t indexCount, const KZVector4a* positions,
                                        const KZVector4a* normals, const KZVector2* texCoords, size_t vertexCount);

    // Writes each index through the table; an index whose entry is not a
    // vertex (out of the table or UNUSED) becomes 0.
    static void remapIndexBufferU16(U16* destination, const U16* indices, size_t indexCount, const U32* remap,
                                    size_t remapSize);
    // Copies every old vertex the table maps to its new place.
    static void remapPositionsBuffer(KZVector4a* destination, const KZVector4a* source, size_t vertexCount,
                                     const U32* remap);
    static void remapNormalsBuffer(KZVector4a* destination, const KZVector4a* source, size_t vertexCount,
                                   const U32* remap);
    static void remapUVBuffer(KZVector2* destination, const KZVector2* source, size_t vertexCount, const U32* remap);
};
