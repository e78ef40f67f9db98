#include "kzvolumeparams.h"

#include "kzerror.h"
#include "kzsd.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ostream>

namespace
{
    // Stored profile values keep five decimal places, truncated toward zero.
    // Values whose scaled form leaves the int range are clamped first; a NaN
    // is stored as 0.
    F32 quantise(F32 value)
    {
        constexpr F32 kLimit = 2147483520.f; // the largest float below 2^31
        const F32 scaled = std::clamp(value * 100000.f, -kLimit, kLimit);
        if (std::isnan(scaled))
            return 0.f;
        return static_cast<F32>(static_cast<S32>(scaled)) / 100000.f;
    }

    // Clamps value into [min, max]; false when it lay outside by more than
    // the tolerance. Below the range the upper test is skipped.
    bool limit(F32& value, F32 min, F32 max, F32 tolerance)
    {
        if (value < min)
        {
            const F32 below = min - value;
            value = min;
            if (below > tolerance)
                return false;
        }
        if (value > max)
        {
            const F32 above = value - max;
            value = max;
            if (above > tolerance)
                return false;
        }
        return true;
    }

    constexpr F32 kTolerance = 0.001f;

    // The plain setters: a NaN changes nothing; anything else is clamped to
    // [min, max] and stored.
    template <class Store>
    bool setLimited(F32 value, F32 min, F32 max, Store store)
    {
        if (std::isnan(value))
            return false;
        const bool ok = limit(value, min, max, kTolerance);
        store(value);
        return ok;
    }

    // A real of the map as a float; a value that is not a finite float reads
    // as the fallback and clears ok.
    F32 readReal(KZSD& sd, const char* key, F32 fallback, bool& ok)
    {
        const F64 value = sd[key].asReal();
        if (!(std::fabs(value) <= FLT_MAX))
        {
            ok = false;
            return fallback;
        }
        return static_cast<F32>(value);
    }

    U8 profileCode(const KZProfileParams& profile)
    {
        return profile.getCurveType() & KZ_PCODE_PROFILE_MASK;
    }

    U8 holeCode(const KZProfileParams& profile)
    {
        return profile.getCurveType() & KZ_PCODE_HOLE_MASK;
    }
}

void KZProfileParams::setBegin(F32 begin)
{
    mBegin = begin >= 1.f ? 0.f : quantise(begin);
}

void KZProfileParams::setEnd(F32 end)
{
    mEnd = end <= 0.f ? 1.f : quantise(end);
}

void KZProfileParams::setHollow(F32 hollow)
{
    mHollow = quantise(hollow);
}

KZSD KZProfileParams::asKZSD() const
{
    KZSD sd;
    sd["curve"] = S32(mCurveType);
    sd["begin"] = mBegin;
    sd["end"] = mEnd;
    sd["hollow"] = mHollow;
    return sd;
}

bool KZProfileParams::fromKZSD(KZSD& sd)
{
    bool ok = true;
    setCurveType(U8(sd["curve"].asInteger() & 0xff));
    setBegin(readReal(sd, "begin", 0.f, ok));
    setEnd(readReal(sd, "end", 1.f, ok));
    setHollow(readReal(sd, "hollow", 0.f, ok));
    return ok;
}

KZVector2 KZPathParams::getBeginScale() const
{
    const F32 x = getScaleX();
    const F32 y = getScaleY();
    return KZVector2(x > 1.f ? 2.f - x : 1.f, y > 1.f ? 2.f - y : 1.f);
}

KZVector2 KZPathParams::getEndScale() const
{
    const F32 x = getScaleX();
    const F32 y = getScaleY();
    return KZVector2(x < 1.f ? x : 1.f, y < 1.f ? y : 1.f);
}

bool KZPathParams::operator==(const KZPathParams& other) const
{
    return mCurveType == other.mCurveType && mScale == other.mScale && mBegin == other.mBegin &&
           mEnd == other.mEnd && mShear == other.mShear && mTwistEnd == other.mTwistEnd &&
           mTwistBegin == other.mTwistBegin && mRadiusOffset == other.mRadiusOffset &&
           mTaper == other.mTaper && mRevolutions == other.mRevolutions && mSkew == other.mSkew;
}

bool KZPathParams::operator<(const KZPathParams& other) const
{
    if (mCurveType != other.mCurveType)
        return mCurveType < other.mCurveType;
    const F32 mine[] = {getScaleX(), getScaleY(), mBegin, mEnd, getShearX(), getShearY(), mTwistEnd,
                        mTwistBegin, mRadiusOffset, getTaperX(), getTaperY(), mRevolutions, mSkew};
    const F32 theirs[] = {other.getScaleX(), other.getScaleY(), other.mBegin, other.mEnd,
                          other.getShearX(), other.getShearY(), other.mTwistEnd, other.mTwistBegin,
                          other.mRadiusOffset, other.getTaperX(), other.getTaperY(), other.mRevolutions,
                          other.mSkew};
    for (size_t i = 0; i < std::size(mine); ++i)
    {
        if (mine[i] != theirs[i])
            return mine[i] < theirs[i];
    }
    return false;
}

KZSD KZPathParams::asKZSD() const
{
    KZSD sd;
    sd["curve"] = S32(mCurveType);
    sd["begin"] = mBegin;
    sd["end"] = mEnd;
    sd["scale_x"] = getScaleX();
    sd["scale_y"] = getScaleY();
    sd["shear_x"] = getShearX();
    sd["shear_y"] = getShearY();
    sd["twist"] = mTwistEnd;
    sd["twist_begin"] = mTwistBegin;
    sd["radius_offset"] = mRadiusOffset;
    sd["taper_x"] = getTaperX();
    sd["taper_y"] = getTaperY();
    sd["revolutions"] = mRevolutions;
    sd["skew"] = mSkew;
    return sd;
}

bool KZPathParams::fromKZSD(KZSD& sd)
{
    bool ok = true;
    const KZPathParams defaults;
    setCurveType(U8(sd["curve"].asInteger() & 0xff));
    setBegin(readReal(sd, "begin", defaults.mBegin, ok));
    setEnd(readReal(sd, "end", defaults.mEnd, ok));
    const F32 scaleX = readReal(sd, "scale_x", defaults.getScaleX(), ok);
    setScale(scaleX, readReal(sd, "scale_y", defaults.getScaleY(), ok));
    const F32 shearX = readReal(sd, "shear_x", defaults.getShearX(), ok);
    setShear(shearX, readReal(sd, "shear_y", defaults.getShearY(), ok));
    setTwistEnd(readReal(sd, "twist", defaults.mTwistEnd, ok));
    setTwistBegin(readReal(sd, "twist_begin", defaults.mTwistBegin, ok));
    setRadiusOffset(readReal(sd, "radius_offset", defaults.mRadiusOffset, ok));
    const F32 taperX = readReal(sd, "taper_x", defaults.getTaperX(), ok);
    setTaper(taperX, readReal(sd, "taper_y", defaults.getTaperY(), ok));
    setRevolutions(readReal(sd, "revolutions", defaults.mRevolutions, ok));
    setSkew(readReal(sd, "skew", defaults.mSkew, ok));
    return ok;
}

bool KZVolumeParams::setType(U8 profile, U8 path)
{
    bool ok = true;
    if ((profile & KZ_PCODE_PROFILE_MASK) >= 6)
    {
        KZ_WARNS() << "KZVolumeParams::setType changing bad profile type ("
                   << U32(profile & KZ_PCODE_PROFILE_MASK) << ") to be KZ_PCODE_PROFILE_SQUARE" << KZ_ENDL;
        profile = KZ_PCODE_PROFILE_SQUARE;
        ok = false;
    }
    else if (profile >= 0x40)
    {
        KZ_WARNS() << "KZVolumeParams::setType changing bad hole type (" << U32(profile >> 4)
                   << ") to be KZ_PCODE_HOLE_SAME" << KZ_ENDL;
        profile &= KZ_PCODE_PROFILE_MASK;
        ok = false;
    }
    if (path < 0x10 || path > 0x8f)
    {
        KZ_WARNS() << "KZVolumeParams::setType changing bad path (" << U32(path)
                   << ") to be KZ_PCODE_PATH_LINE" << KZ_ENDL;
        path = KZ_PCODE_PATH_LINE;
        ok = false;
    }
    mProfileParams.setCurveType(profile);
    mPathParams.setCurveType(path);
    return ok;
}

bool KZVolumeParams::setBeginAndEndS(F32 begin, F32 end)
{
    if (std::isnan(begin) || std::isnan(end))
        return false;
    const bool beginOk = limit(begin, 0.f, 0.98f, kTolerance);
    if (end >= 0.0149f)
        end = std::max(end, 0.02f);
    const bool endOk = limit(end, 0.02f, 1.f, kTolerance);
    const bool gapOk = limit(begin, 0.f, end - 0.02f, 0.01f);
    mProfileParams.setBegin(begin);
    mProfileParams.setEnd(end);
    return beginOk && endOk && gapOk;
}

bool KZVolumeParams::setBeginAndEndT(F32 begin, F32 end)
{
    if (std::isnan(begin) || std::isnan(end))
        return false;
    const bool beginOk = limit(begin, 0.f, 0.98f, kTolerance);
    const bool endOk = limit(end, 0.02f, 1.f, kTolerance);
    const bool gapOk = limit(begin, 0.f, end - 0.02f, 0.01f);
    mPathParams.setBegin(begin);
    mPathParams.setEnd(end);
    return beginOk && endOk && gapOk;
}

bool KZVolumeParams::setHollow(F32 hollow)
{
    const U8 profile = profileCode(mProfileParams);
    const bool limitedHole =
        holeCode(mProfileParams) == KZ_PCODE_HOLE_SQUARE &&
        (profile == KZ_PCODE_PROFILE_CIRCLE || profile == KZ_PCODE_PROFILE_TRIANGLE_3 ||
         profile == KZ_PCODE_PROFILE_HALF_CIRCLE);
    return setLimited(hollow, 0.f, limitedHole ? 0.7f : 0.95f, [this](F32 v) { mProfileParams.setHollow(v); });
}

bool KZVolumeParams::setTwistBegin(F32 twist)
{
    return setLimited(twist, -1.f, 1.f, [this](F32 v) { mPathParams.setTwistBegin(v); });
}

bool KZVolumeParams::setTwistEnd(F32 twist)
{
    return setLimited(twist, -1.f, 1.f, [this](F32 v) { mPathParams.setTwistEnd(v); });
}

bool KZVolumeParams::setRatio(F32 x, F32 y)
{
    if (std::isnan(x) || std::isnan(y))
        return false;
    bool ok;
    if (mPathParams.getCurveType() == KZ_PCODE_PATH_CIRCLE &&
        profileCode(mProfileParams) != KZ_PCODE_PROFILE_HALF_CIRCLE)
    {
        ok = limit(x, 0.05f, 1.f, kTolerance);
        ok = limit(y, 0.05f, 0.5f, kTolerance) && ok;
    }
    else
    {
        ok = limit(x, 0.f, 2.f, kTolerance);
        ok = limit(y, 0.f, 2.f, kTolerance) && ok;
    }
    mPathParams.setScale(x, y);
    return ok;
}

bool KZVolumeParams::setShear(F32 x, F32 y)
{
    if (std::isnan(x) || std::isnan(y))
        return false;
    bool ok = limit(x, -0.5f, 0.5f, kTolerance);
    ok = limit(y, -0.5f, 0.5f, kTolerance) && ok;
    mPathParams.setShear(x, y);
    return ok;
}

bool KZVolumeParams::setTaperX(F32 taper)
{
    return setLimited(taper, -1.f, 1.f, [this](F32 v) { mPathParams.setTaper(v, mPathParams.getTaperY()); });
}

bool KZVolumeParams::setTaperY(F32 taper)
{
    return setLimited(taper, -1.f, 1.f, [this](F32 v) { mPathParams.setTaper(mPathParams.getTaperX(), v); });
}

bool KZVolumeParams::setRevolutions(F32 revolutions)
{
    return setLimited(revolutions, 1.f, 4.f, [this](F32 v) { mPathParams.setRevolutions(v); });
}

bool KZVolumeParams::setRadiusOffset(F32 offset)
{
    if (std::isnan(offset))
        return false;
    if (profileCode(mProfileParams) == KZ_PCODE_PROFILE_HALF_CIRCLE ||
        mPathParams.getCurveType() != KZ_PCODE_PATH_CIRCLE)
    {
        mPathParams.setRadiusOffset(0.f);
        return true;
    }

    // The taper only helps in its own direction.
    const F32 taperY = mPathParams.getTaperY();
    const bool taperHelps = !((offset > 0.f && taperY < 0.f) || (offset < 0.f && taperY > 0.f));
    const F32 taper = taperHelps ? std::fabs(taperY) : 0.f;
    const F32 hole = std::fabs(mPathParams.getScaleY());

    // The largest offset that keeps the profile off the ring's axis. A hole
    // as large as the ring (scale y 1 and more, which only a path or profile
    // type changed after the scale can leave) leaves no room at all.
    F32 largest = 0.f;
    if (hole < 1.f)
        largest = std::max(0.f, 1.f - (1.f - taper) * hole / (1.f - hole));

    bool ok = true;
    const F32 room = largest - std::fabs(offset);
    if (room < 0.f)
    {
        offset = offset < 0.f ? -largest : largest;
        ok = std::fabs(room) <= 0.1f;
    }
    mPathParams.setRadiusOffset(offset);
    return ok;
}

bool KZVolumeParams::setSkew(F32 skew)
{
    if (std::isnan(skew))
        return false;
    skew = std::clamp(skew, -0.95f, 0.95f);
    const F32 magnitude = std::fabs(skew);
    const F32 revolutions = mPathParams.getRevolutions();
    F32 smallest = 1.f - 1.f / (revolutions * mPathParams.getScaleX() + 1.f);
    if (std::fabs(F64(revolutions) - 1.0) < 0.001)
        smallest = 0.f;

    bool ok = true;
    const F32 shortfall = magnitude - smallest;
    if (shortfall < 0.f)
    {
        skew = skew < 0.f ? -smallest : smallest;
        ok = std::fabs(shortfall) <= 0.01f;
    }
    mPathParams.setSkew(skew);
    return ok;
}

bool KZVolumeParams::setSculptID(const KZUUID& id, U8 type)
{
    mSculptID = id;
    mSculptType = type;
    return true;
}

bool KZVolumeParams::isConvex() const
{
    if (mSculptID.notNull())
        return false;

    constexpr F32 kOneTurnOfNine = 0.111111f;
    const F32 pathLength = mPathParams.getEnd() - mPathParams.getBegin();
    const F32 hollow = mProfileParams.getHollow();
    const U8 path = mPathParams.getCurveType();
    if (pathLength > kOneTurnOfNine &&
        (mPathParams.getTwistEnd() != mPathParams.getTwistBegin() ||
         (hollow > 0.f && path != KZ_PCODE_PATH_LINE)))
        return false;

    const F32 profileLength = mProfileParams.getEnd() - mProfileParams.getBegin();
    const bool sameHole = hollow == 0.f || holeCode(mProfileParams) == KZ_PCODE_HOLE_SAME;
    const bool halfCircle = profileCode(mProfileParams) == KZ_PCODE_PROFILE_HALF_CIRCLE;
    const F32 minWedge = halfCircle ? 0.25f : 0.125f;
    const bool convexProfile = ((profileLength == 1.f || profileLength <= 0.5f) && hollow == 0.f) ||
                               (profileLength <= minWedge && sameHole);
    if (!convexProfile)
        return false;
    if (path == KZ_PCODE_PATH_LINE)
        return true;
    if (pathLength > 0.5f && pathLength < 1.f)
        return false;
    return halfCircle || pathLength <= kOneTurnOfNine;
}

bool KZVolumeParams::operator==(const KZVolumeParams& other) const
{
    return mProfileParams == other.mProfileParams && mPathParams == other.mPathParams &&
           mSculptID == other.mSculptID && mSculptType == other.mSculptType;
}

bool KZVolumeParams::operator<(const KZVolumeParams& other) const
{
    if (!(mPathParams == other.mPathParams))
        return mPathParams < other.mPathParams;
    if (mProfileParams.getCurveType() != other.mProfileParams.getCurveType())
        return mProfileParams.getCurveType() < other.mProfileParams.getCurveType();
    const F32 mine[] = {mProfileParams.getBegin(), mProfileParams.getEnd(), mProfileParams.getHollow()};
    const F32 theirs[] = {other.mProfileParams.getBegin(), other.mProfileParams.getEnd(),
                          other.mProfileParams.getHollow()};
    for (size_t i = 0; i < std::size(mine); ++i)
    {
        if (mine[i] != theirs[i])
            return mine[i] < theirs[i];
    }
    if (mSculptID != other.mSculptID)
        return mSculptID < other.mSculptID;
    return mSculptType < other.mSculptType;
}

KZSD KZVolumeParams::asKZSD() const
{
    KZSD sd;
    sd["path"] = mPathParams.asKZSD();
    sd["profile"] = mProfileParams.asKZSD();
    KZSD& sculpt = sd["sculpt"];
    sculpt["id"] = mSculptID;
    sculpt["type"] = S32(mSculptType);
    return sd;
}

bool KZVolumeParams::fromKZSD(KZSD& sd)
{
    KZProfileParams profile;
    bool ok = profile.fromKZSD(sd["profile"]);
    KZPathParams path;
    ok = path.fromKZSD(sd["path"]) && ok;
    KZSD& sculpt = sd["sculpt"];
    const KZUUID sculptID = sculpt["id"].asUUID();
    const U8 sculptType = U8(sculpt["type"].asInteger() & 0xff);

    // Types first: the limits of hollow and scale depend on them; scale and
    // taper before the radius offset, revolutions and scale before the skew.
    ok = setType(profile.getCurveType(), path.getCurveType()) && ok;
    ok = setBeginAndEndS(profile.getBegin(), profile.getEnd()) && ok;
    ok = setHollow(profile.getHollow()) && ok;
    ok = setBeginAndEndT(path.getBegin(), path.getEnd()) && ok;
    ok = setRatio(path.getScaleX(), path.getScaleY()) && ok;
    ok = setShear(path.getShearX(), path.getShearY()) && ok;
    ok = setTwistBegin(path.getTwistBegin()) && ok;
    ok = setTwistEnd(path.getTwistEnd()) && ok;
    ok = setTaperX(path.getTaperX()) && ok;
    ok = setTaperY(path.getTaperY()) && ok;
    ok = setRevolutions(path.getRevolutions()) && ok;
    ok = setRadiusOffset(path.getRadiusOffset()) && ok;
    ok = setSkew(path.getSkew()) && ok;
    ok = setSculptID(sculptID, sculptType) && ok;
    return ok;
}

std::ostream& operator<<(std::ostream& out, const KZPathParams& params)
{
    return out << "{type=" << U32(params.getCurveType()) << ", begin=" << params.getBegin()
               << ", end=" << params.getEnd() << ", twist=" << params.getTwistEnd() << ", scale={ "
               << params.getScaleX() << ", " << params.getScaleY() << " }, shear={ " << params.getShearX()
               << ", " << params.getShearY() << " }, twist_begin=" << params.getTwistBegin()
               << ", radius_offset=" << params.getRadiusOffset() << ", taper={ " << params.getTaperX() << ", "
               << params.getTaperY() << " }, revolutions=" << params.getRevolutions()
               << ", skew=" << params.getSkew() << "}";
}

std::ostream& operator<<(std::ostream& out, const KZVolumeParams& params)
{
    const KZProfileParams& profile = params.getProfileParams();
    return out << "{profileparams = {type=" << U32(profile.getCurveType()) << ", begin=" << profile.getBegin()
               << ", end=" << profile.getEnd() << ", hollow=" << profile.getHollow()
               << "}, pathparams = " << params.getPathParams() << "}";
}
