// The shape of a prim: a two-dimensional profile (KZProfileParams) swept
// along a path (KZPathParams), plus the sculpt map or mesh asset it may name
// instead (KZVolumeParams). Equal values share one generated volume; the
// ordering here keys the volume manager's map.
//
// KZVolumeParams is changed only through its validating setters: each stores
// a value in every case (clamped into the legal range) and returns false when
// the request lay outside it by more than its tolerance. A NaN request changes
// nothing and returns false, so no stored field is ever NaN.
#pragma once

#include "kzmath.h"
#include "kzuuid.h"
#include "kzvector2.h"

#include <iosfwd>

class KZSD;

// Profile shape: low nibble of the profile curve byte.
inline constexpr U8 KZ_PCODE_PROFILE_MASK = 0x0f;
inline constexpr U8 KZ_PCODE_PROFILE_CIRCLE = 0x00;
inline constexpr U8 KZ_PCODE_PROFILE_SQUARE = 0x01;
inline constexpr U8 KZ_PCODE_PROFILE_TRIANGLE_2 = 0x02;
// Limited like the circle when given a square hole.
inline constexpr U8 KZ_PCODE_PROFILE_TRIANGLE_3 = 0x03;
inline constexpr U8 KZ_PCODE_PROFILE_TRIANGLE_4 = 0x04;
// Swept round a circle path it gives a sphere.
inline constexpr U8 KZ_PCODE_PROFILE_HALF_CIRCLE = 0x05;

// Hole shape: high nibble of the profile curve byte.
inline constexpr U8 KZ_PCODE_HOLE_MASK = 0xf0;
inline constexpr U8 KZ_PCODE_HOLE_SAME = 0x00;
inline constexpr U8 KZ_PCODE_HOLE_CIRCLE = 0x10;
inline constexpr U8 KZ_PCODE_HOLE_SQUARE = 0x20;
inline constexpr U8 KZ_PCODE_HOLE_TRIANGLE = 0x30;

// Path: the whole path curve byte. Codes without a generator of their own
// give a line.
inline constexpr U8 KZ_PCODE_PATH_LINE = 0x10;
inline constexpr U8 KZ_PCODE_PATH_CIRCLE = 0x20;
// A circle whose points alternate between x = 0.5 and x = -0.5.
inline constexpr U8 KZ_PCODE_PATH_CIRCLE_ALTERNATE = 0x30;
// A fixed five-point arc bent by the twist.
inline constexpr U8 KZ_PCODE_PATH_ARC = 0x40;
// Points written by the flexible-object simulation.
inline constexpr U8 KZ_PCODE_PATH_FLEXIBLE = 0x80;

// Sculpt type byte: bits 0 to 2 the kind, then two flags. Kinds 6 and 7 are
// generated like the plane.
inline constexpr U8 SCULPT_KIND_MASK = 0x07;
inline constexpr U8 SCULPT_KIND_NONE = 0;
inline constexpr U8 SCULPT_KIND_SPHERE = 1;
inline constexpr U8 SCULPT_KIND_TORUS = 2;
inline constexpr U8 SCULPT_KIND_PLANE = 3;
inline constexpr U8 SCULPT_KIND_CYLINDER = 4;
// The sculpt ID names a mesh asset.
inline constexpr U8 SCULPT_KIND_MESH = 5;
inline constexpr U8 SCULPT_BIT_INVERT = 0x40;
inline constexpr U8 SCULPT_BIT_MIRROR = 0x80;

// The cross-section. Begin, end and hollow are fractions stored to five
// decimal places (truncated): a begin of 1 or more is stored as 0, an end of 0
// or less as 1.
class KZProfileParams
{
public:
    KZProfileParams() = default;

    U8 getCurveType() const { return mCurveType; }
    F32 getBegin() const { return mBegin; }
    F32 getEnd() const { return mEnd; }
    F32 getHollow() const { return mHollow; }

    void setCurveType(U8 type) { mCurveType = type; }
    void setBegin(F32 begin);
    void setEnd(F32 end);
    void setHollow(F32 hollow);

    bool operator==(const KZProfileParams& other) const = default;

    // {"curve": integer, "begin", "end", "hollow": reals}
    KZSD asKZSD() const;
    // Reads the keys of asKZSD (absent ones as 0, and left in the map as
    // undefined) and stores them by the rules above; codes are not checked.
    // A value that is not a finite float reads as its default, and the
    // result is then false.
    bool fromKZSD(KZSD& sd);

private:
    U8 mCurveType = KZ_PCODE_PROFILE_SQUARE;
    F32 mBegin = 0.f;
    F32 mEnd = 1.f;
    F32 mHollow = 0.f;
};

// The sweep. Fields are stored as given.
class KZPathParams
{
public:
    KZPathParams() = default;

    U8 getCurveType() const { return mCurveType; }
    F32 getBegin() const { return mBegin; }
    F32 getEnd() const { return mEnd; }
    // Line paths: the size at the top end (above 1 the bottom shrinks to
    // 2 - scale instead); circle paths: the hole size.
    const KZVector2& getScale() const { return mScale; }
    F32 getScaleX() const { return mScale.mV[VX]; }
    F32 getScaleY() const { return mScale.mV[VY]; }
    // (2 - scale where scale > 1, else 1) per axis.
    KZVector2 getBeginScale() const;
    // (scale where scale < 1, else 1) per axis.
    KZVector2 getEndScale() const;
    const KZVector2& getShear() const { return mShear; }
    F32 getShearX() const { return mShear.mV[VX]; }
    F32 getShearY() const { return mShear.mV[VY]; }
    F32 getTwistBegin() const { return mTwistBegin; }
    F32 getTwistEnd() const { return mTwistEnd; }
    F32 getRadiusOffset() const { return mRadiusOffset; }
    const KZVector2& getTaper() const { return mTaper; }
    F32 getTaperX() const { return mTaper.mV[VX]; }
    F32 getTaperY() const { return mTaper.mV[VY]; }
    F32 getRevolutions() const { return mRevolutions; }
    F32 getSkew() const { return mSkew; }

    void setCurveType(U8 type) { mCurveType = type; }
    void setBegin(F32 begin) { mBegin = begin; }
    void setEnd(F32 end) { mEnd = end; }
    void setScale(F32 x, F32 y) { mScale.set(x, y); }
    void setShear(F32 x, F32 y) { mShear.set(x, y); }
    void setTwistBegin(F32 twist) { mTwistBegin = twist; }
    void setTwistEnd(F32 twist) { mTwistEnd = twist; }
    void setRadiusOffset(F32 offset) { mRadiusOffset = offset; }
    void setTaper(F32 x, F32 y) { mTaper.set(x, y); }
    void setRevolutions(F32 revolutions) { mRevolutions = revolutions; }
    void setSkew(F32 skew) { mSkew = skew; }

    bool operator==(const KZPathParams& other) const;
    // Curve type, scale, begin, end, shear, twist end, twist begin, radius
    // offset, taper, revolutions, skew: the first that differs decides.
    bool operator<(const KZPathParams& other) const;

    // {"curve": integer, "begin", "end", "scale_x", "scale_y", "shear_x",
    //  "shear_y", "twist" (the twist end), "twist_begin", "radius_offset",
    //  "taper_x", "taper_y", "revolutions", "skew": reals}
    KZSD asKZSD() const;
    // Reads the keys of asKZSD as fromKZSD of the profile does, unclamped.
    bool fromKZSD(KZSD& sd);

private:
    U8 mCurveType = KZ_PCODE_PATH_LINE;
    F32 mBegin = 0.f;
    F32 mEnd = 1.f;
    KZVector2 mScale{1.f, 1.f};
    KZVector2 mShear;
    F32 mTwistBegin = 0.f;
    F32 mTwistEnd = 0.f;
    F32 mRadiusOffset = 0.f;
    KZVector2 mTaper;
    F32 mRevolutions = 1.f;
    F32 mSkew = 0.f;
};

class KZVolumeParams
{
public:
    KZ_LOG_CLASS(KZVolumeParams);

    // A unit cube.
    KZVolumeParams() = default;

    const KZProfileParams& getProfileParams() const { return mProfileParams; }
    const KZPathParams& getPathParams() const { return mPathParams; }
    const KZUUID& getSculptID() const { return mSculptID; }
    U8 getSculptType() const { return mSculptType; }

    // A profile code above 5 becomes the square (hole bits dropped), a hole
    // code above 3 the same-shape hole, a path code outside 0x10 to 0x8f the
    // line; each correction logs a warning and makes the result false.
    bool setType(U8 profile, U8 path);
    // The profile cut: begin in [0, 0.98], end in [0.02, 1] (an end from
    // 0.0149 up is raised to 0.02 silently), and at least 0.02 between them.
    bool setBeginAndEndS(F32 begin, F32 end);
    // The path cut, by the same limits without the silent raise.
    bool setBeginAndEndT(F32 begin, F32 end);
    // [0, 0.95]; [0, 0.7] for a square hole in a circle, triangle-3 or half
    // circle profile.
    bool setHollow(F32 hollow);
    bool setTwistBegin(F32 twist);
    bool setTwistEnd(F32 twist);
    // The path scale: on a circle path (other than a sphere's) x in
    // [0.05, 1] and y in [0.05, 0.5], otherwise both in [0, 2].
    bool setRatio(F32 x, F32 y);
    bool setShear(F32 x, F32 y);
    bool setTaperX(F32 taper);
    bool setTaperY(F32 taper);
    bool setRevolutions(F32 revolutions);
    // Circle paths only (0 otherwise): limited by the hole size and taper so
    // that the profile does not pass the ring's axis.
    bool setRadiusOffset(F32 offset);
    // [-0.95, 0.95], and with more than one revolution at least the skew that
    // keeps the turns apart.
    bool setSkew(F32 skew);
    // Stored unchecked.
    bool setSculptID(const KZUUID& id, U8 type);

    // Any sculpt kind, mesh included.
    bool isSculpt() const { return (mSculptType & SCULPT_KIND_MASK) != SCULPT_KIND_NONE; }
    bool isMeshSculpt() const { return (mSculptType & SCULPT_KIND_MASK) == SCULPT_KIND_MESH; }
    // Whether the shape is convex, for the choice of a physics shape.
    bool isConvex() const;

    // Every field equal (exactly), sculpt ID and type included.
    bool operator==(const KZVolumeParams& other) const;
    bool operator!=(const KZVolumeParams& other) const { return !(*this == other); }
    // Path first, then profile curve type, begin, end, hollow, then sculpt ID
    // and type.
    bool operator<(const KZVolumeParams& other) const;

    // Orders pointers by the values they point at: the key order of maps
    // keyed by a copy of the parameters held elsewhere.
    struct compare
    {
        bool operator()(const KZVolumeParams* a, const KZVolumeParams* b) const { return *a < *b; }
    };

    // {"path": path map, "profile": profile map, "sculpt": {"id": UUID,
    //  "type": integer}}
    KZSD asKZSD() const;
    // Reads the form of asKZSD (shape parameters pasted in the build tools,
    // or received) and stores every value through the setters above, so the
    // result holds only legal values; false when anything was corrected.
    bool fromKZSD(KZSD& sd);

private:
    KZProfileParams mProfileParams;
    KZPathParams mPathParams;
    KZUUID mSculptID;
    U8 mSculptType = SCULPT_KIND_NONE;
};

// "{type=16, begin=0, end=1, twist=0, scale={ 1, 1 }, shear={ 0, 0 },
//   twist_begin=0, radius_offset=0, taper={ 0, 0 }, revolutions=1, skew=0}"
std::ostream& operator<<(std::ostream& out, const KZPathParams& params);
// "{profileparams = {type=1, begin=0, end=1, hollow=0}, pathparams = ...}";
// the sculpt is not printed.
std::ostream& operator<<(std::ostream& out, const KZVolumeParams& params);
