#include "kzprofile.h"

#include "kzvolumeparams.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr F32 kPolygonRadius[] = {1.f, 1.f, 1.f, 0.5f, 0.707107f, 0.53f, 0.525f, 0.5f};

    // The number of points genNGon makes for the cut [begin, end] of a polygon
    // of the given sides, without split points.
    S32 countNGon(F32 begin, F32 end, F32 hollow, S32 sides, F32 angleScale)
    {
        S32 count = 0;
        if (sides > 0)
        {
            const F32 sidesF = F32(sides);
            const F32 step = 1.f / sidesF;
            const F32 first = std::floor(begin * sidesF) / sidesF;
            if ((begin - first) * sidesF < 0.9999f)
                ++count;
            F32 t = first + step;
            for (; t < end; t += step)
                ++count;
            if ((end - (t - step)) * sidesF > 0.0001f)
                ++count;
        }
        if ((end - begin) * angleScale < 0.99f && hollow <= 0.f)
            ++count;
        return count;
    }

    U8 profileCode(const KZProfileParams& params)
    {
        return params.getCurveType() & KZ_PCODE_PROFILE_MASK;
    }

    U8 holeCode(const KZProfileParams& params)
    {
        return params.getCurveType() & KZ_PCODE_HOLE_MASK;
    }

    // The polygon sizes of round profiles: 6 x detail sides for a circle,
    // half that for a half circle, rounded up to whole sides of a square hole.
    F32 circleSides(const KZProfileParams& params, F32 detail)
    {
        F32 sides = 6.f * detail;
        if (params.getHollow() != 0.f && holeCode(params) == KZ_PCODE_HOLE_SQUARE)
            sides = std::ceil(sides / 4.f) * 4.f;
        return sides;
    }

    F32 halfCircleSides(const KZProfileParams& params, F32 detail)
    {
        F32 sides = 6.f * detail * 0.5f;
        if (params.getHollow() != 0.f && holeCode(params) == KZ_PCODE_HOLE_SQUARE)
            sides = std::ceil(sides / 2.f) * 2.f;
        return sides;
    }

    bool cutIsUsable(const KZProfileParams& params)
    {
        return params.getBegin() >= 0.f && params.getEnd() <= 1.f;
    }
}

F32 KZProfile::polygonRadius(S32 sides)
{
    return sides >= 0 && sides < S32(std::size(kPolygonRadius)) ? kPolygonRadius[sides] : 0.5f;
}

void KZProfile::genNGon(const KZProfileParams& params, S32 sides, F32 offset, F32 angleScale, S32 split)
{
    const F32 begin = params.getBegin();
    const F32 end = params.getEnd();
    if (sides > 0)
    {
        const F32 sidesF = F32(sides);
        const F32 step = 1.f / sidesF;
        const F32 angleStep = F_TWO_PI * step * angleScale;
        const F32 scale = polygonRadius(kz_floor_count(sidesF / angleScale + 0.5f, 8));
        auto point = [scale](F32 t, F32 angle)
        { return KZVector4a(std::cos(angle) * scale, std::sin(angle) * scale, t, 0.f); };
        const F32 splitStep = 1.f / F32(split + 1);
        // Points evenly between the last point and the next one.
        auto addSplitPoints = [&](const KZVector4a& next)
        {
            if (split <= 0 || mPoints.empty())
                return;
            const KZVector4a last = mPoints[mPoints.size() - 1];
            for (S32 i = 1; i <= split; ++i)
                mPoints.push_back(last + (next - last) * (F32(i) * splitStep));
        };

        // The first point is the begin's share of the way along its side.
        F32 t = std::floor(begin * sidesF) / sidesF;
        const F32 first = t;
        F32 angle = F_TWO_PI * (t * angleScale + offset);
        KZVector4a p1 = point(t, angle);
        t += step;
        angle += angleStep;
        KZVector4a p2 = point(t, angle);
        const F32 beginShare = (begin - first) * sidesF;
        if (beginShare < 0.9999f)
            mPoints.push_back(p1 + (p2 - p1) * beginShare);

        while (t < end)
        {
            p1 = point(t, angle);
            addSplitPoints(p1);
            mPoints.push_back(p1);
            t += step;
            angle += angleStep;
        }

        const F32 endShare = (end - (t - step)) * sidesF;
        if (endShare > 0.0001f)
        {
            p2 = point(t, angle);
            const KZVector4a last = p1 + (p2 - p1) * endShare;
            addSplitPoints(last);
            mPoints.push_back(last);
        }
    }

    if ((end - begin) * angleScale < 0.99f)
    {
        mOpen = true;
        mConcave = (end - begin) * angleScale > 0.5f;
        // A solid cut shape closes through its centre.
        if (params.getHollow() <= 0.f)
            mPoints.push_back(KZVector4a(0.f, 0.f, 0.f, 0.f));
    }
    else
    {
        mOpen = false;
        mConcave = false;
    }
    mTotal = S32(mPoints.size());
}

void KZProfile::addCap(U16 faceID)
{
    mFaces.push_back(Face{0, mTotal, 1.f, true, false, faceID});
}

void KZProfile::addFace(S32 index, S32 count, F32 scaleU, U16 faceID, bool flat)
{
    mFaces.push_back(Face{index, count, scaleU, false, flat, faceID});
}

void KZProfile::addHole(const KZProfileParams& params, bool flat, F32 sides, F32 offset, F32 hollowScale,
                        F32 angleScale, S32 split)
{
    mTotalOuter = mTotal;
    genNGon(params, kz_floor_count(sides, kMaxSides), offset, angleScale, split);
    addFace(mTotalOuter, mTotal - mTotalOuter, 0.f, FACE_ID_INNER_WALL, flat);

    // The hole runs the other way round, shrunk (its parameter in z too).
    KZVector4a* hole = mPoints.data() + mTotalOuter;
    std::reverse(hole, mPoints.data() + mTotal);
    for (S32 i = 0; i < mTotal - mTotalOuter; ++i)
        hole[i] *= hollowScale;

    for (Face& face : mFaces)
    {
        if (face.mCap)
            face.mCount *= 2;
    }
}

void KZProfile::addHoleOfShape(const KZProfileParams& params, U8 ownHole, F32 roundSides, F32 offset,
                               F32 hollowScale, F32 angleScale, S32 split)
{
    U8 hole = holeCode(params);
    if (hole != KZ_PCODE_HOLE_CIRCLE && hole != KZ_PCODE_HOLE_SQUARE && hole != KZ_PCODE_HOLE_TRIANGLE)
        hole = ownHole;
    if (hole == KZ_PCODE_HOLE_SQUARE)
        addHole(params, true, 4.f * angleScale, offset, hollowScale, angleScale, split);
    else if (hole == KZ_PCODE_HOLE_TRIANGLE)
        addHole(params, true, 3.f, offset, hollowScale, angleScale, split);
    else
        addHole(params, false, roundSides, offset, hollowScale, angleScale, 0);
}

void KZProfile::addFlatSides(const KZProfileParams& params, S32 sides, S32 split)
{
    const S32 first = S32(std::floor(params.getBegin() * F32(sides)));
    const S32 last = S32(std::floor(params.getEnd() * F32(sides) + 0.999f));
    S32 faceNum = 0;
    for (S32 side = first; side < last; ++side)
    {
        addFace(faceNum * (split + 1), split + 2, 1.f, U16(FACE_ID_OUTER_WALL_0 << side), true);
        ++faceNum;
    }
}

bool KZProfile::generate(const KZProfileParams& params, bool pathOpen, F32 detail, S32 split, bool isSculpted,
                         S32 sculptSize)
{
    if (!mDirty && !isSculpted)
        return false;
    mDirty = false;

    if (detail < 0.f)
    {
        KZ_INFOS("KZVOLUME") << "Generating profile with LOD < MIN_LOD.  CLAMPING" << KZ_ENDL;
        detail = 0.f;
    }

    mPoints.resize(0);
    mFaces.clear();
    mOpen = false;
    mConcave = false;
    mTotal = 0;
    mTotalOuter = 0;

    const F32 begin = params.getBegin();
    const F32 end = params.getEnd();
    if (begin > end - 0.01f)
    {
        KZ_WARNS("KZVOLUME") << "KZProfile::generate() assertion failed (begin >= end)" << KZ_ENDL;
        return false;
    }
    // Stored profile parameters can come unchecked from structured data.
    if (!cutIsUsable(params))
    {
        KZ_WARNS("KZVOLUME") << "KZProfile::generate() cut outside the profile: " << begin << " to " << end
                             << KZ_ENDL;
        return false;
    }

    const F32 hollow = params.getHollow();
    const bool hollowed = hollow != 0.f;
    switch (profileCode(params))
    {
    case KZ_PCODE_PROFILE_SQUARE:
    {
        // The offset puts the corners at 45 degrees and so the edges on the
        // axes; z times 4 numbers the sides.
        genNGon(params, 4, -0.375f, 1.f, split);
        if (pathOpen)
            addCap(FACE_ID_TOP_CAP);
        addFlatSides(params, 4, split);
        for (KZVector4a& point : mPoints)
            point *= KZVector4a(1.f, 1.f, 4.f, 1.f);
        if (hollowed)
            addHoleOfShape(params, KZ_PCODE_HOLE_SQUARE, 6.f * detail, -0.375f, hollow, 1.f, split);
        if (pathOpen)
            mFaces[0].mCount = mTotal;
        break;
    }
    case KZ_PCODE_PROFILE_TRIANGLE_2:
    case KZ_PCODE_PROFILE_TRIANGLE_3:
    case KZ_PCODE_PROFILE_TRIANGLE_4:
    {
        genNGon(params, 3, 0.f, 1.f, split);
        for (KZVector4a& point : mPoints)
            point *= KZVector4a(1.f, 1.f, 3.f, 1.f);
        if (pathOpen)
            addCap(FACE_ID_TOP_CAP);
        addFlatSides(params, 3, split);
        if (hollowed)
            addHoleOfShape(params, KZ_PCODE_HOLE_TRIANGLE, 6.f * detail, 0.f, hollow * 0.5f, 1.f, split);
        break;
    }
    case KZ_PCODE_PROFILE_CIRCLE:
    {
        const F32 sides = circleSides(params, detail);
        genNGon(params, isSculpted ? std::clamp(sculptSize, 0, kMaxSides) : kz_floor_count(sides, kMaxSides), 0.f,
                1.f, 0);
        if (pathOpen)
            addCap(FACE_ID_TOP_CAP);
        addFace(0, mOpen && !hollowed ? mTotal - 1 : mTotal, 0.f, FACE_ID_OUTER_WALL_0, false);
        if (hollowed)
            addHoleOfShape(params, KZ_PCODE_HOLE_CIRCLE, sides, 0.f, hollow, 1.f, split);
        break;
    }
    case KZ_PCODE_PROFILE_HALF_CIRCLE:
    {
        // Half a turn: swept round a circle path it makes a sphere.
        const F32 sides = halfCircleSides(params, detail);
        genNGon(params, kz_floor_count(sides, kMaxSides), 0.5f, 0.5f, 0);
        if (pathOpen)
            addCap(FACE_ID_TOP_CAP);
        addFace(0, mOpen && !hollowed ? mTotal - 1 : mTotal, 0.f, FACE_ID_OUTER_WALL_0, false);
        if (hollowed)
            addHoleOfShape(params, KZ_PCODE_HOLE_CIRCLE, sides, 0.5f, hollow, 0.5f, split);
        if (end - begin < 1.f)
        {
            mOpen = true;
        }
        else if (!hollowed)
        {
            // The whole half circle closes on itself.
            mOpen = false;
            mPoints.push_back(mPoints[0]);
            mTotal = S32(mPoints.size());
        }
        break;
    }
    default:
        // Only unchecked structured data holds such a code.
        KZ_WARNS("KZVOLUME") << "Unknown profile: getCurveType()=" << U32(params.getCurveType()) << KZ_ENDL;
        return false;
    }

    // A polygon of no sides (a detail near 0) makes no usable profile.
    const S32 outerPoints = hollowed ? mTotalOuter : mTotal;
    if (outerPoints < 2)
    {
        KZ_WARNS("KZVOLUME") << "KZProfile::generate() made only " << outerPoints << " outer points" << KZ_ENDL;
        mPoints.resize(0);
        mFaces.clear();
        mTotal = 0;
        mTotalOuter = 0;
        return false;
    }

    if (pathOpen)
        addCap(FACE_ID_BOTTOM_CAP);

    if (mOpen)
    {
        addFace(mTotal - 1, 2, 0.5f, FACE_ID_PROFILE_START, true);
        addFace(hollowed ? mTotalOuter - 1 : mTotal - 2, 2, 0.5f, FACE_ID_PROFILE_STOP, true);
    }
    return true;
}

S32 KZProfile::getNumPoints(const KZProfileParams& params, bool /*pathOpen*/, F32 detail, S32 /*split*/,
                            bool isSculpted, S32 sculptSize)
{
    if (!cutIsUsable(params))
        return 0;
    detail = std::max(detail, 0.f);
    const F32 begin = params.getBegin();
    const F32 end = params.getEnd();
    const F32 hollow = params.getHollow();
    const S32 copies = hollow != 0.f ? 2 : 1;
    switch (profileCode(params))
    {
    case KZ_PCODE_PROFILE_SQUARE:
        return countNGon(begin, end, hollow, 4, 1.f) * copies;
    case KZ_PCODE_PROFILE_TRIANGLE_2:
    case KZ_PCODE_PROFILE_TRIANGLE_3:
    case KZ_PCODE_PROFILE_TRIANGLE_4:
        return countNGon(begin, end, hollow, 3, 1.f) * copies;
    case KZ_PCODE_PROFILE_CIRCLE:
    {
        const S32 sides = isSculpted ? std::clamp(sculptSize, 0, kMaxSides)
                                     : kz_floor_count(circleSides(params, detail), kMaxSides);
        return countNGon(begin, end, hollow, sides, 1.f) * copies;
    }
    case KZ_PCODE_PROFILE_HALF_CIRCLE:
    {
        const S32 sides = kz_floor_count(halfCircleSides(params, detail), kMaxSides);
        S32 count = countNGon(begin, end, hollow, sides, 0.5f) * copies;
        if (hollow == 0.f && end - begin >= 1.f)
            ++count;
        return count;
    }
    default:
        return 0;
    }
}
