// KZVolume: the generated geometry of one prim shape at one level of detail.
// It owns the shape parameters, a profile swept along a path, the mesh of
// swept points and the faces the renderer draws. Prim volumes are built at
// construction; sculpted volumes by sculpt() once their map is decoded; mesh
// volumes receive their faces from the mesh data. Volumes are shared between
// objects of equal shape through KZVolumeMgr.
//
// Threads: a volume is built by one thread and published to others only
// through the volume manager; after that only the main thread rebuilds it
// (regen, sculpt).
#pragma once

#include "kzalignedarray.h"
#include "kzmatrix3.h"
#include "kzmatrix4.h"
#include "kzpath.h"
#include "kzprofile.h"
#include "kzrefcount.h"
#include "kzsd.h"
#include "kzvector3.h"
#include "kzvector4a.h"
#include "kzvolumeface.h"
#include "kzvolumeparams.h"

#include <array>
#include <atomic>
#include <istream>
#include <memory>
#include <vector>

class KZVolume : public KZRefCount
{
public:
    KZ_LOG_CLASS(KZVolume);

    // Mesh points of all live volumes: a statistic.
    static std::atomic<S32> sNumMeshPoints;

    // Generates path, profile and mesh at once, and the faces unless the
    // shape is sculpted (not mesh) or generateSingleFace is set, in which
    // case the caller fills the faces. detail is the tessellation scale (1,
    // 1.5, 2.5 or 4 for the four levels of detail); a unique volume belongs
    // to one object and is not shared.
    KZVolume(const KZVolumeParams& params, F32 detail, bool generateSingleFace = false, bool isUnique = false);
    KZVolume(const KZVolume&) = delete;
    KZVolume& operator=(const KZVolume&) = delete;

    // Mesh asset state. Loaded clears unavailable; unavailable is only taken
    // while not loaded.
    virtual void setMeshAssetLoaded(bool loaded);
    virtual bool isMeshAssetLoaded() const { return mIsMeshAssetLoaded; }
    virtual void setMeshAssetUnavaliable(bool unavailable);
    virtual bool isMeshAssetUnavaliable() const { return mIsMeshAssetUnavailable; }

    // Mesh faces from one level-of-detail block: a zlib stream of one binary
    // structured-data array, a map per face. The faces are replaced only when
    // the whole block decodes; any face that is malformed (indices past its
    // vertices, non-finite domains or scale, sizes over the limits) fails the
    // block and leaves the faces as they were.
    bool unpackVolumeFaces(const U8* data, S32 size);
    // Reads size bytes of the block from the stream first.
    bool unpackVolumeFaces(std::istream& is, S32 size);
    bool unpackVolumeFacesInternal(const KZSD& faces);

    // Faces of one block: the upload limit of materials a mesh may have.
    static constexpr size_t kMaxMeshFaces = 8;

    // Sweeps the profile along the path into the mesh; false when neither
    // had to be rebuilt.
    bool generate();
    // Sizes the face list to getNumFaces() and builds every face that has a
    // profile face; the build is partial when the count was already right.
    void createVolumeFaces();
    // generate, then createVolumeFaces: the flexible prims' rebuild.
    void regen();
    // Sizes the path (new points uninitialised, for the flexible-object code
    // to write), drops every face and marks path and profile for rebuilding.
    bool resizePath(S32 count);

    // Builds a sculpted volume from its map: width x height pixels of
    // components bytes each (3 or 4; red, green, blue read as x, y, z), row
    // by row, in a buffer of pixelBytes bytes. Missing or too short data give
    // a placeholder (a sphere when visiblePlaceholder is set, else nothing
    // visible) and record sculpt level -1; otherwise sculptLevel is recorded.
    void sculpt(U16 width, U16 height, S8 components, const U8* pixels, size_t pixelBytes, S32 sculptLevel,
                bool visiblePlaceholder);

    // With a loaded mesh asset the faces held, otherwise the profile's faces.
    S32 getNumFaces() const;
    void copyFacesTo(std::vector<KZVolumeFace>& faces) const;
    // The faces become a copy; the volume counts as built (sculpt level 0).
    void copyFacesFrom(const std::vector<KZVolumeFace>& faces);
    void copyVolumeFaces(const KZVolume* other);
    // Triangles over all faces; vertexCount receives the vertices.
    S32 getNumTriangles(S32* vertexCount = nullptr) const;

    // Nearest hit of the segment start to end (the volume's own space) on
    // face number face, or on every face for -1; the number of the face hit,
    // or -1. Each output that is given receives the hit's values. Shared
    // volumes build and walk each face's octree; unique ones test every
    // triangle. Asking for the tangent builds a face's tangents when it has
    // none. A segment with a non-finite end hits nothing.
    S32 lineSegmentIntersect(const KZVector4a& start, const KZVector4a& end, S32 face = -1,
                             KZVector4a* intersection = nullptr, KZVector2* texCoord = nullptr,
                             KZVector4a* normal = nullptr, KZVector4a* tangent = nullptr);

    // The outline seen from view (the volume's space) of every face whose bit
    // (number mod 32) is set in faceMask: two transformed positions and two
    // normals per edge. Both lists are emptied first.
    void generateSilhouetteVertices(std::vector<KZVector3>& vertices, std::vector<KZVector3>& normals,
                                    const KZVector3& view, const KZMatrix4& mat, const KZMatrix3& normMat,
                                    U32 faceMask);

    // Estimated triangles of the shape at the four levels of detail.
    static void getLoDTriangleCounts(const KZVolumeParams& params, std::array<S32, 4>& counts);

    const KZVolumeParams& getParams() const { return mParams; }
    const KZPath& getPath() const { return *mPathp; }
    KZPath& getPath() { return *mPathp; }
    const KZProfile& getProfile() const { return *mProfilep; }
    // Path-major: point t of path ring s is element s x (profile points) + t.
    const KZAlignedArray<KZVector4a, 64>& getMesh() const { return mMesh; }
    F32 getDetail() const { return mDetail; }
    // Per-axis factors of the object's scale in the size that selects the
    // level of detail.
    const KZVector3& getLODScaleBias() const { return mLODScaleBias; }
    U32 getFaceMask() const { return mFaceMask; }
    // -2 not sculpted yet, -1 sculpted without data, 0 faces copied in.
    S32 getSculptLevel() const { return mSculptLevel; }
    F32 getSurfaceArea() const { return mSurfaceArea; }
    bool isUnique() const { return mUnique; }
    S32 getNumVolumeFaces() const { return S32(mVolumeFaces.size()); }
    const KZVolumeFace& getVolumeFace(S32 index) const { return mVolumeFaces.at(size_t(index)); }
    KZVolumeFace& getVolumeFace(S32 index) { return mVolumeFaces.at(size_t(index)); }

protected:
    ~KZVolume() override;

private:
    bool resizeMesh(U32 count);
    // Path rings and profile points of the swept grid; false when the mesh
    // does not hold them (stale after resizePath, or not had).
    bool getGrid(U32& rings, U32& points) const;
    void sculptGenerateMapVertices(U16 width, U16 height, S8 components, const U8* pixels, U8 sculptType);
    F32 sculptGetSurfaceArea() const;
    void sculptGenerateSpherePlaceholder();
    void sculptGenerateEmptyPlaceholder();

    U32 mFaceMask = 0;
    KZVector3 mLODScaleBias{1.f, 1.f, 1.f};
    const bool mUnique;
    const F32 mDetail;
    S32 mSculptLevel = -2;
    F32 mSurfaceArea = 1.f;
    bool mIsMeshAssetLoaded = false;
    bool mIsMeshAssetUnavailable = false;
    const KZVolumeParams mParams;
    std::unique_ptr<KZPath> mPathp;
    std::unique_ptr<KZProfile> mProfilep;
    KZAlignedArray<KZVector4a, 64> mMesh;
    const bool mGenerateSingleFace;
    std::vector<KZVolumeFace> mVolumeFaces;
};
