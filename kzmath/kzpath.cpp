#include "kzpath.h"

#include "kzmatrix3.h"
#include "kzprofile.h"
#include "kzquaternion.h"
#include "kzvolumeparams.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Interpolation that lands exactly on b at t = 1 and never passes it.
    F32 lerpPath(F32 a, F32 b, F32 t)
    {
        if ((a <= 0.f && b >= 0.f) || (b <= 0.f && a >= 0.f))
            return t * b + (1.f - t) * a;
        if (t == 1.f)
            return b;
        const F32 x = a + t * (b - a);
        return a < b ? std::min(x, b) : std::max(x, b);
    }

    void setRotation(KZMatrix4a& rotation, const KZQuaternion& q)
    {
        const KZMatrix3 m(q);
        for (int row = 0; row < 3; ++row)
            rotation.mMatrix[row] = KZVector4a(m.mMatrix[row][0], m.mMatrix[row][1], m.mMatrix[row][2], 0.f);
        rotation.mMatrix[3] = KZVector4a(0.f, 0.f, 0.f, 1.f);
    }

    KZQuaternion aboutAxis(F32 angle, F32 x, F32 y, F32 z)
    {
        KZQuaternion q;
        q.setQuat(angle, x, y, z);
        return q;
    }

    // floor(wanted) sides, capped; a cap means parameters no setter allows.
    S32 sideCount(F32 wanted)
    {
        if (wanted >= F32(KZPath::kMaxSides + 1))
        {
            KZ_WARNS("KZVOLUME") << "Path of " << wanted << " sides capped to " << KZPath::kMaxSides << KZ_ENDL;
        }
        return kz_floor_count(wanted, KZPath::kMaxSides);
    }
}

KZPath::~KZPath() = default;

bool KZPath::resizePath(S32 count)
{
    if (count < 0 || !mPath.resize(U32(count)))
        return false;
    mDirty = true;
    return true;
}

bool KZPath::generate(const KZPathParams& params, F32 detail, S32 split, bool isSculpted, S32 sculptSize)
{
    if (!mDirty && !isSculpted)
        return false;
    if (detail < 0.f)
    {
        KZ_INFOS("KZVOLUME") << "Generating path with LOD < MIN_LOD.  CLAMPING" << KZ_ENDL;
        detail = 0.f;
    }
    mDirty = false;
    mPath.resize(0);
    mTotal = 0;
    mOpen = true;

    // Stored path parameters can come unchecked from structured data; a cut
    // outside the path would never end the circle's walk.
    if (!(params.getBegin() >= 0.f && params.getEnd() <= 1.f))
    {
        KZ_WARNS("KZVOLUME") << "Path cut outside the path: " << params.getBegin() << " to " << params.getEnd()
                             << KZ_ENDL;
        return true;
    }

    const F32 twist = std::fabs(params.getTwistBegin() - params.getTwistEnd());
    // Unsigned, so that codes below the line land far past the generators.
    switch ((U32(params.getCurveType()) - 0x10u) / 16u)
    {
    case 1: // circle
    {
        S32 sides;
        if (isSculpted)
        {
            sides = std::clamp(sculptSize, 1, kMaxSides);
        }
        else
        {
            const F32 perTurn = std::floor(6.f * detail + (detail - 0.5f) * (3.5f * twist));
            sides = sideCount(perTurn * params.getRevolutions());
        }
        if (sides >= 1)
            genNGon(params, sides);
        break;
    }
    case 2: // alternating circle
    {
        genNGon(params, sideCount(6.f * detail));
        for (U32 i = 0; i < mPath.size(); ++i)
        {
            KZVector4a& position = mPath[i].mPos;
            position = KZVector4a(i % 2 == 0 ? 0.5f : -0.5f, position[VY], position[VZ], position[VW]);
        }
        break;
    }
    case 3:
        genArc(params);
        break;
    default: // the line, flexible paths and codes without a generator
        genLine(params, detail, split);
        break;
    }

    if (params.getTwistEnd() != params.getTwistBegin())
        mOpen = true;
    return true;
}

void KZPath::genLine(const KZPathParams& params, F32 detail, S32 split)
{
    const F32 twist = std::fabs(params.getTwistBegin() - params.getTwistEnd());
    const S32 twistSteps = sideCount((detail - 0.5f) * (3.5f * twist));
    const S32 steps = std::min(std::max(twistSteps, split), kMaxSides) + 1;
    if (!mPath.resize(U32(steps + 1)))
        return;
    mStep = 1.f / F32(steps);

    const KZVector2 beginScale = params.getBeginScale();
    const KZVector2 endScale = params.getEndScale();
    for (S32 i = 0; i <= steps; ++i)
    {
        PathPt& point = mPath[i];
        const F32 f = lerpPath(params.getBegin(), params.getEnd(), F32(i) * mStep);
        point.mPos = KZVector4a(lerpPath(0.f, params.getShearX(), f), lerpPath(0.f, params.getShearY(), f),
                                f - 0.5f, 0.f);
        const F32 angle = lerpPath(F_PI * params.getTwistBegin(), F_PI * params.getTwistEnd(), f);
        setRotation(point.mRot, aboutAxis(angle, 0.f, 0.f, 1.f));
        point.mScale = KZVector4a(lerpPath(beginScale.mV[VX], endScale.mV[VX], f),
                                  lerpPath(beginScale.mV[VY], endScale.mV[VY], f), 0.f, 1.f);
        point.mTexT = f;
    }
}

void KZPath::genArc(const KZPathParams& params)
{
    constexpr S32 kPoints = 5;
    mStep = 0.25f;
    if (!mPath.resize(kPoints))
        return;
    for (S32 i = 0; i < kPoints; ++i)
    {
        PathPt& point = mPath[i];
        const F32 f = F32(i) * mStep;
        const F32 angle = F_PI * params.getTwistEnd() * f;
        point.mPos = KZVector4a(0.f, lerpPath(0.f, -0.5f * std::sin(angle), f),
                                lerpPath(-0.5f, 0.5f * std::cos(angle), f), 0.f);
        point.mScale = KZVector4a(lerpPath(1.f, params.getScaleX(), f), lerpPath(1.f, params.getScaleY(), f),
                                  0.f, 1.f);
        point.mTexT = f;
        setRotation(point.mRot, aboutAxis(angle, 1.f, 0.f, 0.f));
    }
}

void KZPath::genNGon(const KZPathParams& params, S32 sides)
{
    const F32 skew = params.getSkew();
    const F32 holeX = params.getScaleX() * (1.f - std::fabs(skew));
    const F32 holeY = params.getScaleY();

    // A negative taper shrinks the beginning instead of the end.
    F32 taperBegin[2];
    F32 taperEnd[2];
    const F32 taper[2] = {params.getTaperX(), params.getTaperY()};
    for (int axis = 0; axis < 2; ++axis)
    {
        taperEnd[axis] = 1.f - taper[axis];
        taperBegin[axis] = 1.f;
        if (taperEnd[axis] > 1.f)
        {
            taperBegin[axis] = 2.f - taperEnd[axis];
            taperEnd[axis] = 1.f;
        }
    }

    const F32 radius = (1.f - holeY) * KZProfile::polygonRadius(sides);
    F32 radiusStart = radius;
    F32 radiusEnd = radius;
    const F32 radiusOffset = params.getRadiusOffset();
    if (radiusOffset < 0.f)
        radiusStart = (radiusOffset + 1.f) * radius;
    else
        radiusEnd = (1.f - radiusOffset) * radius;

    const F32 begin = params.getBegin();
    const F32 end = params.getEnd();
    mOpen = end - begin < 1.f || std::fabs(skew) > 0.001f || std::fabs(taperEnd[0] - taperBegin[0]) > 0.001f ||
            std::fabs(taperEnd[1] - taperBegin[1]) > 0.001f || std::fabs(radiusEnd - radiusStart) > 0.001f;

    const F32 twistBegin = params.getTwistBegin();
    const F32 twistEnd = params.getTwistEnd();
    const F32 turn = F_TWO_PI * params.getRevolutions();
    const F32 sidesF = F32(sides);
    const F32 step = 1.f / sidesF;

    auto addFrame = [&](F32 t)
    {
        PathPt point;
        const F32 angle = turn * t;
        const F32 ringRadius = lerpPath(radiusStart, radiusEnd, t);
        const F32 s = std::sin(angle) * ringRadius;
        const F32 c = std::cos(angle) * ringRadius;
        point.mPos = KZVector4a((0.f + lerpPath(0.f, params.getShearX(), s)) + lerpPath(-skew, skew, t) * 0.5f,
                                c + lerpPath(0.f, params.getShearY(), s), s, 0.f);
        point.mScale = KZVector4a(holeX * lerpPath(taperBegin[0], taperEnd[0], t),
                                  holeY * lerpPath(taperBegin[1], taperEnd[1], t), 0.f, 1.f);
        point.mTexT = t;
        // The profile turns by the twist about its own axis, then stands
        // across the ring, which turns about x.
        const KZQuaternion twistRotation =
            aboutAxis(lerpPath(twistBegin, twistEnd, t) * 2.f * F_PI - F_PI, 0.f, 0.f, 1.f);
        setRotation(point.mRot, twistRotation * aboutAxis(angle, 1.f, 0.f, 0.f));
        mPath.push_back(point);
    };

    addFrame(begin);
    // Interior points on the grid of whole steps, whatever the cut, so that
    // cut and uncut shapes share them.
    F32 t = begin + step;
    t = F32(S32(t * sidesF)) / sidesF;
    for (; t < end; t += step)
        addFrame(t);
    addFrame(end);
    mTotal = S32(mPath.size());
}

bool KZDynamicPath::generate(const KZPathParams&, F32, S32, bool, S32)
{
    mOpen = true;
    if (!mPath.empty())
        return true;
    if (!mPath.resize(2))
        return false;
    KZQuaternion unturned;
    unturned.setQuat(0.f, 0.f, 0.f);
    for (U32 i = 0; i < 2; ++i)
    {
        PathPt& point = mPath[i];
        point.mPos = KZVector4a(0.f, 0.f, 0.f, 0.f);
        setRotation(point.mRot, unturned);
        point.mScale = KZVector4a(1.f, 1.f, 0.f, 1.f);
        point.mTexT = 0.f;
    }
    return true;
}
