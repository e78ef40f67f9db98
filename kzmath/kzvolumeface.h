// KZVolumeFace: one renderable face of a generated volume (an end cap, a side,
// the inside of a hollow or a cut face) with its vertices, texture
// coordinates, normals and 16-bit triangle indices.
//
// Vertex storage is one block aligned to a cache line: n positions, then n
// normals (16 bytes each), then n texture coordinates (8 bytes each, the
// region padded to 16 bytes), so that all three can be processed and copied
// four floats at a time. Indices and tangents are blocks of their own. A face
// owns all of its blocks; a failed allocation leaves its count 0 and its
// pointers null.
#pragma once

#include "kzerror.h"
#include "kzvector2.h"
#include "kzvector3.h"
#include "kzvector4a.h"
#include "kzvolumeoctree.h"

#include <memory>
#include <vector>

class KZVolume;

class KZVolumeFace
{
public:
    KZ_LOG_CLASS(KZVolumeFace);

    // Type mask bits.
    static constexpr U32 FACE_KIND_CAP = 0x0002;
    static constexpr U32 FACE_KIND_END = 0x0004;  // cut face of an open profile
    static constexpr U32 FACE_KIND_SIDE = 0x0008; // outer or inner side
    static constexpr U32 FACE_KIND_INNER = 0x0010;
    static constexpr U32 FACE_KIND_OUTER = 0x0020;
    static constexpr U32 FACE_KIND_HOLLOW = 0x0040;
    static constexpr U32 FACE_KIND_OPEN = 0x0080;
    // A straight side of a square or triangle profile, or a cut face.
    static constexpr U32 FACE_KIND_FLAT = 0x0100;
    static constexpr U32 FACE_KIND_TOP = 0x0200; // the cap at the last path ring
    static constexpr U32 FACE_KIND_BOTTOM = 0x0400;

    // 16-bit indices address this many vertices; a face is never given more.
    static constexpr S32 kMaxVertices = 65536;
    // Two triangles per vertex of a grid at most.
    static constexpr S32 kMaxIndices = 6 * kMaxVertices;

    // No arrays; extents -0.5 to 0.5.
    KZVolumeFace();
    // Copies everything but the texture-coordinate extents, which a copy
    // starts with at zero and an assignment leaves as they were.
    KZVolumeFace(const KZVolumeFace& other);
    KZVolumeFace& operator=(const KZVolumeFace& other);
    ~KZVolumeFace();

    // Builds the face from the volume's mesh by its type mask. A partial build
    // keeps the index array (and the vertex arrays where they are large
    // enough) and rewrites the vertex data only. False when a side could not
    // be built.
    bool create(KZVolume* volume, bool partialBuild = false);

    // Replace the vertex block (old contents are not kept, tangents are
    // freed) or the index block. False, with the count 0 and null pointers,
    // when count is negative, above the limits above or cannot be had.
    bool resizeVertices(S32 count);
    bool resizeIndices(S32 count);
    // Replaces the tangents by count uninitialised vectors.
    bool allocateTangents(S32 count);
    // Replaces the skin weights by count uninitialised vectors.
    bool allocateWeights(S32 count);
    // Frees every block; the counts are left as they are.
    void freeData();

    // Builds tangents (when asked and the face has normals and texture
    // coordinates), welds equal corners and orders the triangles for the
    // vertex cache. False only when the tangents could not be made; the face
    // is then as it was. Marks the face optimised either way.
    bool cacheOptimize(bool genTangents);
    // Keeps one vertex per distinct position, normal and texture coordinate
    // that an index refers to; tangents are dropped, weights not touched.
    // Indices past the vertex count are clamped to the last vertex first.
    void remap();
    // Merges vertices equal within 1e-5. angleCutoff above 1: normals must
    // match too; otherwise the smallest normal dot product that may merge.
    // A result with more vertices than before is dropped.
    void optimize(F32 angleCutoff = 2.f);
    // Gives a face without tangents the simple per-triangle tangents and
    // renormalises its normals; a face with tangents is left alone.
    void createTangents();

    // Builds the triangle octree once (scaler sizes each triangle's bin
    // radius); later calls keep the existing tree. The tree points into the
    // position array, so any change of vertices or indices destroys it.
    void createOctree(F32 scaler = 0.25f, const KZVector4a& center = KZVector4a(0.f, 0.f, 0.f),
                      const KZVector4a& size = KZVector4a(0.5f, 0.5f, 0.5f));
    KZVolumeOctree* getOctree() const { return mOctree.get(); }
    void destroyOctree();

    // For each index, the triangle across that edge of its triangle (entry
    // 3j + k: edge k of triangle j, from vertex k to the next), or -1 at a
    // border. Only faces laid out as the prim face builders lay them out get
    // entries; anything else leaves edges as it was.
    void generateSilhouetteEdge(const KZVolume* volume, std::vector<S32>& edges) const;

    const KZVector4a& getMin() const { return mExtents[0]; }
    const KZVector4a& getMax() const { return mExtents[1]; }
    const KZVector4a& getCenter() const { return mExtents[2]; }

    S32 mID = 0; // position in the volume's face list
    U32 mTypeMask = 0;
    S32 mBeginS = 0; // first profile point
    S32 mBeginT = 0; // first path point (always 0)
    S32 mNumS = 0;   // profile points across the face
    S32 mNumT = 0;   // path points along it
    // Minimum and maximum corner of the bounding box, then its centre.
    KZVector4a mExtents[3];
    KZVector2 mTexCoordExtents[2];
    S32 mNumVertices = 0;
    S32 mNumAllocatedVertices = 0;
    S32 mNumIndices = 0;
    KZVector4a* mPositions = nullptr;
    KZVector4a* mNormals = nullptr;   // in the vertex block
    KZVector4a* mTangents = nullptr;  // own block, or null
    KZVector2* mTexCoords = nullptr;  // in the vertex block
    U16* mIndices = nullptr;
    // Skin weights, own block or null: per vertex up to four influences, each
    // joint number plus weight (the fraction, 0.001 to 0.999).
    KZVector4a* mWeights = nullptr;
    bool mOptimized = false;
    // The scale that mesh positions were normalised by.
    KZVector3 mNormalizedScale{1.f, 1.f, 1.f};

private:
    bool createCap(KZVolume& volume, bool partialBuild);
    bool createUnCutCubeCap(KZVolume& volume, bool partialBuild);
    bool createSide(KZVolume& volume, bool partialBuild);
    void freeVertices();
    void freeIndices();
    void freeTangents();
    void freeWeights();
    // Normals and texture coordinates present: a face decoded without them
    // holds zeros, which count as absent.
    bool hasNormals() const;
    bool hasTexCoords() const;
    // Indices at or past the vertex count become the last vertex.
    void clampIndices(const char* where);
    void setExtents(const KZVector4a& min, const KZVector4a& max);

    KZPointer<KZVolumeOctree> mOctree;
    std::unique_ptr<KZVolumeTriangle[]> mOctreeTriangles;
};
