// KZPath: the frames along which a prim's profile is swept, generated from
// its path parameters: per point a rotation, a position, a two-dimensional
// scale and the texture coordinate along the path. Line paths give boxes,
// cylinders and prisms (taper, shear, twist); circle paths tori, tubes, rings
// and spheres (revolutions, skew, radius offset, taper).
//
// KZDynamicPath is the path of flexible prims: the flexible-object simulation
// sizes it through KZVolume::resizePath, writes every frame itself through
// getPath() and rebuilds the volume with KZVolume::regen.
#pragma once

#include "kzalignedarray.h"
#include "kzmatrix4a.h"
#include "kzvector4a.h"

class KZPathParams;

class KZPath
{
public:
    KZ_LOG_CLASS(KZPath);

    // Steps of one generated path at most (legal shapes need under 200, a
    // sculpt map's rows up to 256); parameters from outside cannot ask for
    // more.
    static constexpr S32 kMaxSides = 256;

    struct PathPt
    {
        // Rows 0 to 2 the frame's rotation (fourth components 0), row 3
        // (0, 0, 0, 1).
        KZMatrix4a mRot;
        // Centre of the profile here; w 0.
        KZVector4a mPos;
        // (scale x, scale y, 0, 1), applied to the profile before the rotation.
        KZVector4a mScale;
        F32 mTexT = 0.f;
    };

    KZPath() = default;
    virtual ~KZPath();
    KZPath(const KZPath&) = delete;
    KZPath& operator=(const KZPath&) = delete;

    // Rebuilds the points; false when nothing was rebuilt (not dirty and not
    // sculpted). A sculpted circle path takes sculptSize sides.
    virtual bool generate(const KZPathParams& params, F32 detail, S32 split = 0, bool isSculpted = false,
                          S32 sculptSize = 0);

    // Sizes the points (new ones uninitialised) and marks the path dirty;
    // false, with the points as they were, when the size cannot be had.
    bool resizePath(S32 count);

    const KZAlignedArray<PathPt, 64>& getPath() const { return mPath; }
    KZAlignedArray<PathPt, 64>& getPath() { return mPath; }
    S32 getPathLength() const { return S32(mPath.size()); }
    // The two ends do not meet, so the volume needs end caps.
    bool isOpen() const { return mOpen; }
    // Parameter step between the points of line and arc paths.
    F32 getStep() const { return mStep; }
    bool isDirty() const { return mDirty; }
    void setDirty() { mDirty = true; }

protected:
    // The circle path of the given number of sides.
    void genNGon(const KZPathParams& params, S32 sides);
    void genLine(const KZPathParams& params, F32 detail, S32 split);
    void genArc(const KZPathParams& params);

    KZAlignedArray<PathPt, 64> mPath;
    bool mOpen = false;
    S32 mTotal = 0;
    bool mDirty = true;
    F32 mStep = 1.f;
};

class KZDynamicPath : public KZPath
{
public:
    // Keeps the points the simulation wrote; an empty path gets two frames
    // at the origin.
    bool generate(const KZPathParams& params, F32 detail, S32 split = 0, bool isSculpted = false,
                  S32 sculptSize = 0) override;
};
