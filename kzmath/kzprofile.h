// KZProfile: the cross-section polyline of a prim, generated from its
// profile parameters, and the faces its stretches become when it is swept
// along the path (outer sides, the inside of a hollow, the two cut faces and
// the two end caps).
//
// Points lie in the unit square centred on the origin (a circle has radius
// 0.5); z carries the running profile parameter that texture coordinates are
// taken from (for squares and triangles the side number plus the fraction
// along it), w is 0. A hole's points follow the outer ones, in reverse order.
#pragma once

#include "kzalignedarray.h"
#include "kzvector4a.h"

#include <vector>

class KZProfileParams;

class KZProfile
{
public:
    KZ_LOG_CLASS(KZProfile);

    // Face IDs, one bit each; a volume ORs them into its face mask.
    static constexpr U16 FACE_ID_TOP_CAP = 0x001; // at the last path point
    static constexpr U16 FACE_ID_BOTTOM_CAP = 0x002;
    static constexpr U16 FACE_ID_INNER_WALL = 0x004;
    static constexpr U16 FACE_ID_PROFILE_START = 0x008;
    static constexpr U16 FACE_ID_PROFILE_STOP = 0x010;
    // Outer sides: up to four for a square, three for a triangle, one for
    // round profiles.
    static constexpr U16 FACE_ID_OUTER_WALL_0 = 0x020;
    static constexpr U16 FACE_ID_OUTER_WALL_1 = 0x040;
    static constexpr U16 FACE_ID_OUTER_WALL_2 = 0x080;
    static constexpr U16 FACE_ID_OUTER_WALL_3 = 0x100;

    // Sides of one polygon at most. Legal shapes need at most 256 (a sculpt
    // map's columns); parameters from outside cannot ask for more.
    static constexpr S32 kMaxSides = 256;

    // A run of points that becomes one face. A run past the last point
    // continues with point 0 of the same path ring.
    struct Face
    {
        S32 mIndex = 0;
        S32 mCount = 0;
        F32 mScaleU = 0.f;
        bool mCap = false;
        bool mFlat = false;
        U16 mFaceID = 0;
    };

    KZProfile() = default;
    KZProfile(const KZProfile&) = delete;
    KZProfile& operator=(const KZProfile&) = delete;

    // Rebuilds points and faces; false when nothing was rebuilt (not dirty
    // and not sculpted) or the parameters make no profile, which is then
    // left empty. Only an open path (pathOpen) gets end caps. A sculpted
    // circle takes sculptSize sides instead of 6 x detail.
    bool generate(const KZProfileParams& params, bool pathOpen, F32 detail, S32 split = 0,
                  bool isSculpted = false, S32 sculptSize = 0);

    // The number of points generate would make without split points (an
    // estimate for hollows with a hole of another shape).
    static S32 getNumPoints(const KZProfileParams& params, bool pathOpen, F32 detail, S32 split = 0,
                            bool isSculpted = false, S32 sculptSize = 0);

    // Radius of a regular polygon of this many sides that roughly fills the
    // unit square (0.5 from 8 sides on).
    static F32 polygonRadius(S32 sides);

    const KZAlignedArray<KZVector4a, 64>& getPoints() const { return mPoints; }
    S32 getTotal() const { return mTotal; }
    // Points before the hole's.
    S32 getTotalOuter() const { return mTotalOuter; }
    const std::vector<Face>& getFaces() const { return mFaces; }
    // Cut: not a closed loop.
    bool isOpen() const { return mOpen; }
    // The cut leaves more than half of the profile.
    bool isConcave() const { return mConcave; }
    bool isDirty() const { return mDirty; }
    void setDirty() { mDirty = true; }

private:
    void addCap(U16 faceID);
    void addFace(S32 index, S32 count, F32 scaleU, U16 faceID, bool flat);
    // Appends the hole (a polygon of floor(sides) sides scaled by
    // hollowScale, reversed) and its inner face; doubles the caps' counts.
    void addHole(const KZProfileParams& params, bool flat, F32 sides, F32 offset, F32 hollowScale,
                 F32 angleScale, S32 split);
    // Appends the part of a regular polygon between the profile's begin and
    // end; angleScale < 1 takes that share of the full turn.
    void genNGon(const KZProfileParams& params, S32 sides, F32 offset, F32 angleScale, S32 split);
    // The hole of a hollow profile: a square, triangle or round hole as the
    // hole code says, the profile's own shape (ownHole) for any other code.
    // A round hole has roundSides sides; a square hole in a half turn two.
    void addHoleOfShape(const KZProfileParams& params, U8 ownHole, F32 roundSides, F32 offset, F32 hollowScale,
                        F32 angleScale, S32 split);
    // The side faces of a square or triangle profile, one per side the cut
    // touches.
    void addFlatSides(const KZProfileParams& params, S32 sides, S32 split);

    KZAlignedArray<KZVector4a, 64> mPoints;
    std::vector<Face> mFaces;
    bool mOpen = false;
    bool mConcave = false;
    bool mDirty = true;
    S32 mTotalOuter = 0;
    S32 mTotal = 2;
};
