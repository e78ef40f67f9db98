#include "kzmeshoptimizer.h"

#include "kzerror.h"

#include <meshoptimizer.h>

#include <cstring>
#include <vector>

static_assert(sizeof(KZMeshOptimizer::Stream) == sizeof(meshopt_Stream));

size_t KZMeshOptimizer::generateVertexRemapMulti(U32* remap, const U32* indices, size_t indexCount,
                                                 size_t vertexCount, const Stream* streams, size_t streamCount)
{
    std::vector<meshopt_Stream> converted(streamCount);
    for (size_t i = 0; i < streamCount; ++i)
        converted[i] = meshopt_Stream{streams[i].data, streams[i].size, streams[i].stride};
    return meshopt_generateVertexRemapMulti(remap, indices, indices ? indexCount : vertexCount, vertexCount,
                                            converted.data(), converted.size());
}

void KZMeshOptimizer::optimizeVertexCacheU16(U16* destination, const U16* indices, size_t indexCount,
                                             size_t vertexCount)
{
    std::vector<U32> wide(indices, indices + indexCount);
    std::vector<U32> ordered(indexCount);
    meshopt_optimizeVertexCache(ordered.data(), wide.data(), indexCount, vertexCount);
    for (size_t i = 0; i < indexCount; ++i)
        destination[i] = U16(ordered[i]);
}

size_t KZMeshOptimizer::generateRemapMultiU16(U32* remap, const U16* indices, size_t indexCount,
                                              const KZVector4a* positions, const KZVector4a* normals,
                                              const KZVector2* texCoords, size_t vertexCount)
{
    std::vector<U32> wide;
    if (indices)
    {
        wide.resize(indexCount);
        size_t replaced = 0;
        for (size_t i = 0; i < indexCount; ++i)
        {
            if (indices[i] < vertexCount)
                wide[i] = indices[i];
            else
            {
                wide[i] = 0;
                ++replaced;
            }
        }
        if (replaced > 0)
            KZ_WARNS() << replaced << " indices are out of range." << KZ_ENDL;
    }
    std::vector<Stream> streams{{positions, 12, 16}};
    if (normals)
        streams.push_back({normals, 12, 16});
    if (texCoords)
        streams.push_back({texCoords, 8, 8});
    return generateVertexRemapMulti(remap, indices ? wide.data() : nullptr, indexCount, vertexCount, streams.data(),
                                    streams.size());
}

void KZMeshOptimizer::remapIndexBufferU16(U16* destination, const U16* indices, size_t indexCount, const U32* remap,
                                          size_t remapSize)
{
    for (size_t i = 0; i < indexCount; ++i)
    {
        const U32 target = indices[i] < remapSize ? remap[indices[i]] : UNUSED;
        destination[i] = target == UNUSED ? U16(0) : U16(target);
    }
}

namespace
{
    template <typename Element>
    void remapBuffer(Element* destination, const Element* source, size_t vertexCount, const U32* remap)
    {
        for (size_t i = 0; i < vertexCount; ++i)
        {
            if (remap[i] != KZMeshOptimizer::UNUSED)
                std::memcpy(static_cast<void*>(destination + remap[i]), source + i, sizeof(Element));
        }
    }
}

void KZMeshOptimizer::remapPositionsBuffer(KZVector4a* destination, const KZVector4a* source, size_t vertexCount,
                                           const U32* remap)
{
    remapBuffer(destination, source, vertexCount, remap);
}

void KZMeshOptimizer::remapNormalsBuffer(KZVector4a* destination, const KZVector4a* source, size_t vertexCount,
                                         const U32* remap)
{
    remapBuffer(destination, source, vertexCount, remap);
}

void KZMeshOptimizer::remapUVBuffer(KZVector2* destination, const KZVector2* source, size_t vertexCount,
                                    const U32* remap)
{
    remapBuffer(destination, source, vertexCount, remap);
}
