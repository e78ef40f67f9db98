#include "kzvolumeface.h"

#include "kzalignedarray.h"
#include "kzmeshoptimizer.h"
#include "kzmikktdata.h"
#include "kztangentarray.h"
#include "kzvolume.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>
#include <utility>

namespace
{
    constexpr size_t kVertexAlignment = 64;
    constexpr size_t kBlockAlignment = 16;

    size_t roundUp16(size_t bytes)
    {
        return (bytes + 15) & ~size_t(15);
    }

    // Positions and normals of 16 bytes, then texture coordinates of 8 bytes
    // padded to 16.
    size_t vertexBlockBytes(S32 count)
    {
        return size_t(count) * 32 + roundUp16(size_t(count) * 8);
    }

    size_t texCoordBytes(S32 count)
    {
        return roundUp16(size_t(count) * 8);
    }

    size_t indexBlockBytes(S32 count)
    {
        return roundUp16(size_t(count) * 2);
    }

    // x y' - x' y of the profile plane.
    F32 cross2(const KZVector4a& a, const KZVector4a& b)
    {
        return a[VX] * b[VY] - b[VX] * a[VY];
    }

    // Counts of a block: 0 to the limit. Outside it, a warning.
    bool countAllowed(S32 count, S32 limit, const char* what)
    {
        if (count >= 0 && count <= limit)
            return true;
        KZ_WARNS("KZVOLUME") << "Refusing a face of " << count << " " << what << KZ_ENDL;
        return false;
    }

    // One aligned block of count vectors (one per vertex); false when the
    // count is refused or the allocation fails. A count of 0 leaves no block.
    bool allocateVertexVectors(KZVector4a*& block, S32 count, const char* what)
    {
        if (count == 0)
            return true;
        if (!countAllowed(count, KZVolumeFace::kMaxVertices, what))
            return false;
        block = static_cast<KZVector4a*>(kzaligned::allocate(size_t(count) * 16, kBlockAlignment));
        return block != nullptr;
    }

    F32 lengthSquared3(const KZVector4a& v)
    {
        return v.dot3(v)[VX];
    }

    KZVector4a negated(const KZVector4a& v)
    {
        return v * -1.f;
    }
}

KZVolumeFace::KZVolumeFace()
{
    mExtents[0] = KZVector4a(-0.5f);
    mExtents[1] = KZVector4a(0.5f);
}

KZVolumeFace::KZVolumeFace(const KZVolumeFace& other)
{
    *this = other;
}

KZVolumeFace& KZVolumeFace::operator=(const KZVolumeFace& other)
{
    if (this == &other)
        return *this;

    mID = other.mID;
    mTypeMask = other.mTypeMask;
    mBeginS = other.mBeginS;
    mBeginT = other.mBeginT;
    mNumS = other.mNumS;
    mNumT = other.mNumT;
    std::copy(std::begin(other.mExtents), std::end(other.mExtents), std::begin(mExtents));

    mNumVertices = 0;
    mNumIndices = 0;
    freeData();
    const S32 vertices = other.mNumVertices;
    const S32 indices = other.mNumIndices;
    if (!resizeVertices(vertices) || !resizeIndices(indices) ||
        (other.mTangents && vertices > 0 && !allocateTangents(vertices)) ||
        (other.mWeights && vertices > 0 && !allocateWeights(vertices)))
    {
        // The source had these sizes, so only memory ran out: the copy stays
        // empty rather than half made.
        KZ_WARNS("KZVOLUME") << "Bad memory allocation in KZVolumeFace" << KZ_ENDL;
        freeData();
        mNumVertices = 0;
        mNumAllocatedVertices = 0;
        mNumIndices = 0;
    }
    else
    {
        if (vertices > 0)
        {
            kzaligned::memcpyNonAliased16(mPositions, other.mPositions, size_t(vertices) * 16);
            if (other.mNormals)
                kzaligned::memcpyNonAliased16(mNormals, other.mNormals, size_t(vertices) * 16);
            if (other.mTexCoords)
                kzaligned::memcpyNonAliased16(mTexCoords, other.mTexCoords, texCoordBytes(vertices));
            if (other.mTangents)
                kzaligned::memcpyNonAliased16(mTangents, other.mTangents, size_t(vertices) * 16);
            if (other.mWeights)
                kzaligned::memcpyNonAliased16(mWeights, other.mWeights, size_t(vertices) * 16);
        }
        if (indices > 0)
            kzaligned::memcpyNonAliased16(mIndices, other.mIndices, indexBlockBytes(indices));
    }
    mOptimized = other.mOptimized;
    mNormalizedScale = other.mNormalizedScale;
    return *this;
}

KZVolumeFace::~KZVolumeFace()
{
    freeData();
}

void KZVolumeFace::freeVertices()
{
    destroyOctree();
    kzaligned::release(mPositions, kVertexAlignment);
    mPositions = nullptr;
    mNormals = nullptr;
    mTexCoords = nullptr;
}

void KZVolumeFace::freeIndices()
{
    destroyOctree();
    kzaligned::release(mIndices, kBlockAlignment);
    mIndices = nullptr;
}

void KZVolumeFace::freeTangents()
{
    kzaligned::release(mTangents, kBlockAlignment);
    mTangents = nullptr;
}

void KZVolumeFace::freeWeights()
{
    kzaligned::release(mWeights, kBlockAlignment);
    mWeights = nullptr;
}

void KZVolumeFace::freeData()
{
    freeVertices();
    freeIndices();
    freeTangents();
    freeWeights();
}

bool KZVolumeFace::allocateWeights(S32 count)
{
    freeWeights();
    return allocateVertexVectors(mWeights, count, "weights");
}

bool KZVolumeFace::resizeVertices(S32 count)
{
    freeVertices();
    freeTangents();
    mNumVertices = 0;
    mNumAllocatedVertices = 0;
    if (count == 0)
        return true;
    if (!countAllowed(count, kMaxVertices, "vertices"))
        return false;
    void* block = kzaligned::allocate(vertexBlockBytes(count), kVertexAlignment);
    if (!block)
        return false;
    mPositions = static_cast<KZVector4a*>(block);
    mNormals = mPositions + count;
    mTexCoords = reinterpret_cast<KZVector2*>(mNormals + count);
    mNumVertices = count;
    mNumAllocatedVertices = count;
    return true;
}

bool KZVolumeFace::resizeIndices(S32 count)
{
    freeIndices();
    mNumIndices = 0;
    if (count == 0)
        return true;
    if (!countAllowed(count, kMaxIndices, "indices"))
        return false;
    mIndices = static_cast<U16*>(kzaligned::allocate(indexBlockBytes(count), kBlockAlignment));
    if (!mIndices)
        return false;
    mNumIndices = count;
    return true;
}

bool KZVolumeFace::allocateTangents(S32 count)
{
    freeTangents();
    return allocateVertexVectors(mTangents, count, "tangents");
}

void KZVolumeFace::setExtents(const KZVector4a& min, const KZVector4a& max)
{
    mExtents[0] = min;
    mExtents[1] = max;
    mExtents[2] = (min + max) * 0.5f;
}

bool KZVolumeFace::create(KZVolume* volume, bool partialBuild)
{
    KZ_ASSERT(volume != nullptr);
    if (!(mTypeMask & (FACE_KIND_CAP | FACE_KIND_END | FACE_KIND_SIDE)))
    {
        KZ_ERRS() << "Unknown/uninitialized face type!" << KZ_ENDL;
        return false;
    }
    // The octree points at the vertices about to be rewritten.
    destroyOctree();
    // A path or profile without points (a circle path below half detail)
    // leaves nothing to build.
    if (volume->getMesh().empty())
    {
        resizeVertices(0);
        resizeIndices(0);
        return false;
    }
    if (mTypeMask & FACE_KIND_CAP)
        return createCap(*volume, partialBuild);
    return createSide(*volume, partialBuild);
}

bool KZVolumeFace::createCap(KZVolume& volume, bool partialBuild)
{
    const KZVolumeParams& params = volume.getParams();
    const bool hollow = mTypeMask & FACE_KIND_HOLLOW;
    const bool open = mTypeMask & FACE_KIND_OPEN;
    const KZPathParams& pathParams = params.getPathParams();
    if (!hollow && !open && pathParams.getBegin() == 0.f && pathParams.getEnd() == 1.f &&
        params.getProfileParams().getCurveType() == KZ_PCODE_PROFILE_SQUARE &&
        pathParams.getCurveType() == KZ_PCODE_PATH_LINE)
        return createUnCutCubeCap(volume, partialBuild);

    const KZAlignedArray<KZVector4a, 64>& mesh = volume.getMesh();
    const KZAlignedArray<KZVector4a, 64>& profile = volume.getProfile().getPoints();
    const S32 points = S32(profile.size());
    const S32 maxS = volume.getProfile().getTotal();
    const bool top = mTypeMask & FACE_KIND_TOP;

    // A solid closed cap gets a centre vertex; every cap is a fan or strip
    // of vertices - 2 triangles.
    const S32 vertices = !hollow && !open ? points + 1 : points;
    const S32 triangles = std::max(vertices - 2, 0);
    if (!resizeVertices(vertices) || !resizeIndices(triangles * 3))
    {
        resizeVertices(0);
        resizeIndices(0);
        return false;
    }

    const S32 offset = top ? (volume.getPath().getPathLength() - 1) * maxS : mBeginS;
    KZVector4a min = mesh[offset];
    KZVector4a max = min;
    KZVector2 texMin(1e30f, 1e30f);
    KZVector2 texMax(-1e30f, -1e30f);
    for (S32 i = 0; i < points; ++i)
    {
        const KZVector4a& p = profile[i];
        const KZVector2 tc(p[VX] + 0.5f, top ? p[VY] + 0.5f : 0.5f - p[VY]);
        mTexCoords[i] = tc;
        mPositions[i] = mesh[offset + i];
        min = min4(min, mPositions[i]);
        max = max4(max, mPositions[i]);
        for (int axis = 0; axis < 2; ++axis)
        {
            texMin.mV[axis] = std::min(texMin.mV[axis], tc.mV[axis]);
            texMax.mV[axis] = std::max(texMax.mV[axis], tc.mV[axis]);
        }
    }
    setExtents(min, max);
    if (vertices > points)
    {
        mPositions[points] = getCenter();
        mTexCoords[points] = (texMin + texMax) * 0.5f;
    }

    U16* index = mIndices;
    auto emit = [&index, top](S32 a, S32 b, S32 c)
    {
        // The bottom cap faces the other way.
        index[0] = U16(a);
        index[1] = U16(top ? b : c);
        index[2] = U16(top ? c : b);
        index += 3;
    };
    if (triangles > 0 && !hollow)
    {
        // A fan round the last vertex: the appended centre, or for a cut
        // solid profile its own centre point.
        const S32 centre = vertices - 1;
        for (S32 i = 0; i < triangles; ++i)
            emit(centre, i, i + 1);
    }
    else if (triangles > 0)
    {
        // A strip between the outer chain (upwards from 0) and the reversed
        // hole (downwards from the last point), taking the better-shaped
        // triangle each step.
        S32 pt1 = 0;
        S32 pt2 = vertices - 1;
        while (pt2 - pt1 > 1)
        {
            const KZVector4a& p1 = profile[pt1];
            const KZVector4a& p2 = profile[pt2];
            const KZVector4a& pa = profile[pt1 + 1];
            const KZVector4a& pb = profile[pt2 - 1];
            const F32 area1a2 = cross2(p1, pa) + cross2(pa, p2) + cross2(p2, p1);
            const F32 area2ab = cross2(p2, pa) + cross2(pa, pb) + cross2(pb, p2);
            const F32 area21b = cross2(p2, p1) + cross2(p1, pb) + cross2(pb, p2);
            const F32 area1ba = cross2(p1, pb) + cross2(pb, pa) + cross2(pa, p1);
            const bool outerUsable = area1a2 >= 0.f && area2ab >= 0.f;
            const bool innerUsable = area21b >= 0.f && area1ba >= 0.f;
            if (outerUsable && (!innerUsable || lengthSquared3(p1 - pa) < lengthSquared3(p2 - pb)))
            {
                emit(pt1, pt1 + 1, pt2);
                ++pt1;
            }
            else
            {
                emit(pt1, pt2 - 1, pt2);
                --pt2;
            }
        }
    }

    // One normal for the whole cap, from its first triangle.
    KZVector4a normal(0.f, 0.f, top ? 1.f : -1.f, 0.f);
    if (triangles > 0)
    {
        const KZVector4a& p0 = mPositions[mIndices[0]];
        const KZVector4a cross = (mPositions[mIndices[1]] - p0).cross3(mPositions[mIndices[2]] - p0);
        if (lengthSquared3(cross) > 0.00001f)
            normal = cross.normalized3Fast();
        else
            normal = KZVector4a(0.f, 0.f, cross[VZ] >= 0.f ? 1.f : -1.f, 0.f);
    }
    std::fill(mNormals, mNormals + vertices, normal);
    return true;
}

bool KZVolumeFace::createUnCutCubeCap(KZVolume& volume, bool partialBuild)
{
    const KZAlignedArray<KZVector4a, 64>& mesh = volume.getMesh();
    const KZAlignedArray<KZVector4a, 64>& profile = volume.getProfile().getPoints();
    const S32 maxS = volume.getProfile().getTotal();
    const bool top = mTypeMask & FACE_KIND_TOP;

    // A grid whose lines meet the split points of the four sides.
    const S32 grid = (S32(profile.size()) - 1) / 4;
    if (grid < 1)
    {
        resizeVertices(0);
        resizeIndices(0);
        return false;
    }
    const S32 offset = top ? (volume.getPath().getPathLength() - 1) * maxS : mBeginS;

    KZVector4a corner[4];
    KZVector2 cornerTex[4];
    for (S32 k = 0; k < 4; ++k)
    {
        corner[k] = mesh[offset + grid * k];
        const KZVector4a& p = profile[grid * k];
        cornerTex[k] = KZVector2(p[VX] + 0.5f, 0.5f - p[VY]);
    }
    KZVector4a normal = (corner[1] - corner[0]).cross3(corner[2] - corner[1]).normalized3Fast();
    if (top)
    {
        std::swap(cornerTex[0], cornerTex[3]);
        std::swap(cornerTex[1], cornerTex[2]);
    }
    else
    {
        normal = negated(normal);
    }

    const S32 vertices = (grid + 1) * (grid + 1);
    if (partialBuild && vertices <= mNumAllocatedVertices)
    {
        mNumVertices = vertices;
    }
    else if (!resizeVertices(vertices))
    {
        resizeIndices(0);
        return false;
    }

    S32 vertex = 0;
    for (S32 gx = 0; gx <= grid; ++gx)
    {
        for (S32 gy = 0; gy <= grid; ++gy)
        {
            const F32 a = F32(gx) / F32(grid);
            const F32 b = F32(gy) / F32(grid);
            mPositions[vertex] = ((corner[3] - corner[0]) * b + (corner[1] - corner[0]) * a) + corner[0];
            mTexCoords[vertex] = (cornerTex[3] - cornerTex[0]) * b + ((cornerTex[1] - cornerTex[0]) * a + cornerTex[0]);
            mNormals[vertex] = normal;
            ++vertex;
        }
    }
    KZVector4a min = mPositions[0];
    KZVector4a max = min;
    for (S32 i = 1; i < vertices; ++i)
    {
        min = min4(min, mPositions[i]);
        max = max4(max, mPositions[i]);
    }
    setExtents(min, max);

    const S32 indices = grid * grid * 6;
    if (partialBuild && mNumIndices == indices)
        return true;
    if (!resizeIndices(indices))
    {
        resizeVertices(0);
        return false;
    }
    const S32 row = grid + 1;
    const S32 bottomQuad[6] = {0, 1, row + 1, row + 1, row, 0};
    const S32 topQuad[6] = {0, row, row + 1, row + 1, 1, 0};
    const S32* quad = top ? topQuad : bottomQuad;
    U16* index = mIndices;
    for (S32 gx = 0; gx < grid; ++gx)
    {
        for (S32 gy = 0; gy < grid; ++gy)
        {
            const S32 base = gy * row + gx;
            for (S32 corner6 = 0; corner6 < 6; ++corner6)
                *index++ = U16(base + quad[corner6]);
        }
    }
    return true;
}

bool KZVolumeFace::createSide(KZVolume& volume, bool partialBuild)
{
    const U8 sculptType = volume.getParams().getSculptType();
    const bool flat = mTypeMask & FACE_KIND_FLAT;
    const bool reverse = bool(sculptType & SCULPT_BIT_MIRROR) != bool(sculptType & SCULPT_BIT_INVERT);
    const S32 numS = mNumS;
    const S32 numT = mNumT;
    const bool doubled = (mTypeMask & FACE_KIND_INNER) && flat && numS > 2;
    if (numS < 2 || numT < 2 || (doubled && numS % 2 != 0))
    {
        resizeVertices(0);
        resizeIndices(0);
        return false;
    }

    const S64 vertices = S64(numS) * numT;
    const S64 indices = S64(numS - 1) * (numT - 1) * 6;
    const bool partial = partialBuild && vertices <= mNumAllocatedVertices && indices == mNumIndices;
    if (partial)
    {
        mNumVertices = S32(vertices);
    }
    else if (vertices > kMaxVertices || !resizeVertices(S32(vertices)) || !resizeIndices(S32(indices)))
    {
        KZ_WARNS("KZVOLUME") << "Side face of " << numS << " x " << numT << " vertices not built" << KZ_ENDL;
        resizeVertices(0);
        resizeIndices(0);
        return false;
    }

    const KZAlignedArray<KZVector4a, 64>& mesh = volume.getMesh();
    const KZAlignedArray<KZVector4a, 64>& profile = volume.getProfile().getPoints();
    const KZAlignedArray<KZPath::PathPt, 64>& path = volume.getPath().getPath();
    const S32 maxS = volume.getProfile().getTotal();
    const bool end = mTypeMask & FACE_KIND_END;
    const bool open = mTypeMask & FACE_KIND_OPEN;

    // Flat sides run u from 0 to 1 each: z of a square or triangle profile
    // holds the side number in its integer part.
    const F32 baseS = std::floor(profile[mBeginS][VZ]);
    const F32 edgeS = flat ? 1.f - baseS : 1.f;
    const S32 columns = doubled ? numS / 2 : numS;

    S32 vertex = 0;
    auto append = [&](S64 meshIndex, F32 u, F32 v)
    {
        mPositions[vertex] = mesh[meshIndex];
        mTexCoords[vertex] = KZVector2(u, v);
        ++vertex;
    };
    for (S32 t = mBeginT; t < mBeginT + numT; ++t)
    {
        const F32 v = path[t].mTexT;
        for (S32 s = 0; s < columns; ++s)
        {
            const S32 point = mBeginS + s;
            F32 u;
            if (end)
                u = s == 0 ? 0.f : 1.f;
            else if (point < maxS)
                u = flat ? profile[point][VZ] - baseS : profile[point][VZ];
            else
                u = edgeS;
            if (reverse)
                u = 1.f - u;
            // A face running past the last point goes on with point 0 of the
            // same ring.
            const S64 meshIndex = point < maxS ? point + S64(maxS) * t : point + S64(maxS) * (t - 1);
            append(meshIndex, u, v);
            // Flat inner sides give each segment vertices of its own.
            if (doubled && s > 0)
                append(meshIndex, u, v);
        }
        if (doubled)
        {
            const S32 closing = open ? columns - 1 : 0;
            append(mBeginS + closing + S64(maxS) * t, profile[mBeginS + closing][VZ] - baseS, v);
        }
    }

    KZVector4a min = mPositions[0];
    KZVector4a max = min;
    KZVector2 texMin = mTexCoords[0];
    KZVector2 texMax = texMin;
    for (S32 i = 1; i < mNumVertices; ++i)
    {
        min = min4(min, mPositions[i]);
        max = max4(max, mPositions[i]);
        for (int axis = 0; axis < 2; ++axis)
        {
            texMin.mV[axis] = std::min(texMin.mV[axis], mTexCoords[i].mV[axis]);
            texMax.mV[axis] = std::max(texMax.mV[axis], mTexCoords[i].mV[axis]);
        }
    }
    setExtents(min, max);
    mTexCoordExtents[0] = texMin;
    mTexCoordExtents[1] = texMax;

    if (!partial)
    {
        U16* index = mIndices;
        for (S32 t = 0; t < numT - 1; ++t)
        {
            for (S32 s = 0; s < numS - 1; ++s)
            {
                const U16 here = U16(s + numS * t);
                const U16 next = U16(s + numS * (t + 1));
                *index++ = here;
                *index++ = U16(next + 1);
                *index++ = next;
                *index++ = here;
                *index++ = U16(here + 1);
                *index++ = U16(next + 1);
            }
        }
    }

    // Area-weighted normals summed into the shared vertices; the corner on
    // a quad's diagonal gets a second share of each of its triangles.
    std::fill(mNormals, mNormals + mNumVertices, KZVector4a(0.f, 0.f, 0.f, 0.f));
    for (S32 k = 0; k < mNumIndices / 3; ++k)
    {
        const U16 i0 = mIndices[3 * k];
        const U16 i1 = mIndices[3 * k + 1];
        const U16 i2 = mIndices[3 * k + 2];
        const KZVector4a c = (mPositions[i0] - mPositions[i1]).cross3(mPositions[i0] - mPositions[i2]);
        mNormals[i0] += c;
        mNormals[i1] += c;
        if (k % 2 == 0)
            mNormals[i1] += c;
        mNormals[i2] += c;
        if (k % 2 == 1)
            mNormals[i2] += c;
    }

    // Seams: where the mesh closes on itself the two copies of a vertex
    // share their normal.
    const bool bottomConverges = lengthSquared3(mPositions[0] - mPositions[numS * (numT - 2)]) < 0.000001f;
    const bool topConverges =
        lengthSquared3(mPositions[numS - 1] - mPositions[numS * (numT - 1) - 1]) < 0.000001f;
    auto weld = [this](S32 a, S32 b)
    {
        const KZVector4a sum = mNormals[a] + mNormals[b];
        mNormals[a] = sum;
        mNormals[b] = sum;
    };
    auto wrapAlongPath = [&]
    {
        for (S32 i = 0; i < numS; ++i)
            weld(i, numS * (numT - 1) + i);
    };
    auto wrapAcrossProfile = [&]
    {
        for (S32 ring = 0; ring < numT; ++ring)
            weld(numS * ring, numS * ring + numS - 1);
    };
    auto collapseRing = [&](S32 ring)
    {
        KZVector4a sum(0.f, 0.f, 0.f, 0.f);
        for (S32 s = 0; s < numS; ++s)
            sum += mNormals[numS * ring + s];
        std::fill(mNormals + numS * ring, mNormals + numS * (ring + 1), sum);
    };

    const KZVolumeParams& params = volume.getParams();
    switch (sculptType & SCULPT_KIND_MASK)
    {
    case SCULPT_KIND_NONE:
        if (!volume.getPath().isOpen())
            wrapAlongPath();
        if (!volume.getProfile().isOpen() && !bottomConverges)
            wrapAcrossProfile();
        if (params.getPathParams().getCurveType() == KZ_PCODE_PATH_CIRCLE &&
            (params.getProfileParams().getCurveType() & KZ_PCODE_PROFILE_MASK) == KZ_PCODE_PROFILE_HALF_CIRCLE)
        {
            // A sphere's first and last columns are its poles.
            for (S32 ring = 0; ring < numT; ++ring)
            {
                if (bottomConverges)
                    mNormals[numS * ring] = KZVector4a(1.f, 0.f, 0.f, 0.f);
                if (topConverges)
                    mNormals[numS * ring + numS - 1] = KZVector4a(-1.f, 0.f, 0.f, 0.f);
            }
        }
        break;
    case SCULPT_KIND_SPHERE:
        collapseRing(0);
        collapseRing(numT - 1);
        wrapAcrossProfile();
        break;
    case SCULPT_KIND_TORUS:
        wrapAcrossProfile();
        wrapAlongPath();
        break;
    case SCULPT_KIND_CYLINDER:
        wrapAcrossProfile();
        break;
    default: // plane, mesh and the unused kinds
        break;
    }
    // Left unnormalised: their users normalise them.
    return true;
}

bool KZVolumeFace::hasNormals() const
{
    for (S32 i = 0; mNormals && i < mNumVertices; ++i)
        if (mNormals[i].dot3(mNormals[i])[VX] > 0.f)
            return true;
    return false;
}

bool KZVolumeFace::hasTexCoords() const
{
    for (S32 i = 0; mTexCoords && i < mNumVertices; ++i)
        if (mTexCoords[i].mV[VX] != 0.f || mTexCoords[i].mV[VY] != 0.f)
            return true;
    return false;
}

void KZVolumeFace::clampIndices(const char* where)
{
    for (S32 i = 0; i < mNumIndices; ++i)
    {
        if (mIndices[i] >= mNumVertices)
        {
            KZ_DEBUGS_ONCE("KZVOLUME") << "Invalid index, substituting" << " (" << where << ")" << KZ_ENDL;
            mIndices[i] = U16(std::max(mNumVertices - 1, 0));
        }
    }
}

void KZVolumeFace::createTangents()
{
    if (mTangents || mNumVertices == 0 || !allocateTangents(mNumVertices))
        return;
    clampIndices("createTangents");
    std::fill(mTangents, mTangents + mNumVertices, KZVector4a(0.f));
    KZCalculateTangentArray(U32(mNumVertices), mPositions, mNormals, mTexCoords, U32(mNumIndices / 3), mIndices,
                            mTangents);
    for (S32 i = 0; i < mNumVertices; ++i)
    {
        // A zero normal stays zero rather than becoming NaN.
        if (mNormals[i].dot3(mNormals[i])[VX] > 0.f)
            mNormals[i] = mNormals[i].normalized3Fast();
    }
}

bool KZVolumeFace::cacheOptimize(bool genTangents)
{
    mOptimized = true;
    if (mNumVertices == 0 || mNumIndices == 0)
        return true;
    // Everything below reads the vertices the indices name.
    clampIndices("cacheOptimize");

    if (genTangents && hasNormals() && hasTexCoords())
    {
        KZMikktData data(*this);
        if (!data.genTangSpace())
        {
            KZ_WARNS_ONCE("KZVolume") << "Mikktspace::genTangSpace() failed" << KZ_ENDL;
            return false;
        }
        const size_t corners = data.mPositions.size();
        std::vector<KZMeshOptimizer::Stream> streams{{data.mPositions.data(), 12, 12},
                                                     {data.mNormals.data(), 12, 12},
                                                     {data.mTangents.data(), 16, 16},
                                                     {data.mTexCoords.data(), 8, 8}};
        if (!data.mWeights.empty())
            streams.push_back({data.mWeights.data(), 16, 16});
        std::vector<U32> remapTable(corners);
        const size_t welded = KZMeshOptimizer::generateVertexRemapMulti(remapTable.data(), nullptr, corners, corners,
                                                                        streams.data(), streams.size());
        const S32 count = S32(welded);
        if (welded >= 1 && welded <= 65534)
        {
            const bool weighted = mWeights != nullptr;
            if (!resizeVertices(count) || (weighted && !allocateWeights(count)) || !allocateTangents(count))
            {
                KZ_ERRS("KZVolume") << "Failed to allocate memory for resizeVertices(" << count << ")" << KZ_ENDL;
                return false;
            }
            if (!weighted)
                freeWeights();
            const S32 indexCount = std::min(mNumIndices, S32(corners));
            for (S32 i = 0; i < indexCount; ++i)
            {
                U32 d = remapTable[size_t(i)];
                if (d == KZMeshOptimizer::UNUSED)
                {
                    KZ_DEBUGS_ONCE("KZVOLUME") << "U32_MAX destination index, substituting" << KZ_ENDL;
                    d = U32(count - 1);
                }
                else if (d >= U32(count))
                {
                    KZ_DEBUGS_ONCE("KZVOLUME") << "Invalid destination index, substituting" << KZ_ENDL;
                    d = U32(count - 1);
                }
                mIndices[i] = U16(d);
                const auto& p = data.mPositions[size_t(i)];
                const auto& n = data.mNormals[size_t(i)];
                const auto& t = data.mTangents[size_t(i)];
                mPositions[d].set(p[0], p[1], p[2], 0.f);
                mNormals[d].set(n[0], n[1], n[2], 0.f);
                mTexCoords[d].set(data.mTexCoords[size_t(i)][0], data.mTexCoords[size_t(i)][1]);
                mTangents[d].set(t[0], t[1], t[2], t[3]);
                if (weighted)
                {
                    const auto& w = data.mWeights[size_t(i)];
                    mWeights[d].set(w[0], w[1], w[2], w[3]);
                }
            }
            const KZVector4a scale(mNormalizedScale.mV[VX], mNormalizedScale.mV[VY], mNormalizedScale.mV[VZ], 1.f);
            for (S32 v = 0; v < count; ++v)
            {
                mPositions[v] = mPositions[v] / scale;
                const KZVector4a normal = mNormals[v] * scale;
                if (normal.dot3(normal)[VX] > 0.f)
                    mNormals[v] = normal.normalized3();
                const F32 handedness = mTangents[v][VW];
                const KZVector4a tangent = mTangents[v] * scale;
                const KZVector4a unit = tangent.normalized3();
                mTangents[v].set(unit[VX], unit[VY], unit[VZ], handedness);
            }
        }
        else
        {
            if (welded == 0)
                KZ_WARNS_ONCE("KZVOLUME")
                    << "meshopt_generateVertexRemapMulti failed to process a model or model was invalid" << KZ_ENDL;
            createTangents();
        }
    }

    // Reorder the triangles for the post-transform vertex cache.
    U16* ordered = static_cast<U16*>(kzaligned::allocate(indexBlockBytes(mNumIndices), kBlockAlignment));
    if (!ordered)
    {
        freeIndices();
        mNumIndices = 0;
        return true;
    }
    KZMeshOptimizer::optimizeVertexCacheU16(ordered, mIndices, size_t(mNumIndices), size_t(mNumVertices));
    freeIndices();
    mIndices = ordered;
    return true;
}

void KZVolumeFace::remap()
{
    if (mNumVertices == 0)
        return;
    // The index remapping below looks every index up in the table.
    clampIndices("remap");
    const size_t tableSize = size_t(std::max(mNumIndices, mNumVertices));
    std::vector<U32> table(tableSize, 0);
    const size_t distinct = KZMeshOptimizer::generateRemapMultiU16(table.data(), mIndices, size_t(mNumIndices),
                                                                   mPositions, mNormals, mTexCoords,
                                                                   size_t(mNumVertices));
    KZVolumeFace rebuilt;
    if (!rebuilt.resizeVertices(S32(distinct)) || !rebuilt.resizeIndices(mNumIndices))
        return;
    KZMeshOptimizer::remapIndexBufferU16(rebuilt.mIndices, mIndices, size_t(mNumIndices), table.data(), tableSize);
    KZMeshOptimizer::remapPositionsBuffer(rebuilt.mPositions, mPositions, size_t(mNumVertices), table.data());
    KZMeshOptimizer::remapNormalsBuffer(rebuilt.mNormals, mNormals, size_t(mNumVertices), table.data());
    KZMeshOptimizer::remapUVBuffer(rebuilt.mTexCoords, mTexCoords, size_t(mNumVertices), table.data());
    freeVertices();
    freeIndices();
    freeTangents();
    std::swap(mPositions, rebuilt.mPositions);
    std::swap(mNormals, rebuilt.mNormals);
    std::swap(mTexCoords, rebuilt.mTexCoords);
    std::swap(mIndices, rebuilt.mIndices);
    mNumVertices = S32(distinct);
    mNumAllocatedVertices = S32(distinct);
}

namespace
{
    // A bucket of the position grid: where a position falls between the
    // extents, 16 bits an axis. An axis without extent (a flat face) has
    // one bucket, as has a position outside the extents or not finite.
    U64 positionKey(const KZVector4a& position, const KZVector4a& min, const KZVector4a& max)
    {
        U64 key = 0;
        for (int axis = 0; axis < 3; ++axis)
        {
            const F32 range = max[axis] - min[axis];
            F32 f = range > 0.f ? (position[axis] - min[axis]) / range : 0.f;
            if (!(f >= 0.f && f <= 1.f))
                f = 0.f;
            key |= U64(U16(f * 65535.f)) << (16 * axis);
        }
        return key;
    }

    struct MergedVertex
    {
        KZVector4a mPosition;
        KZVector4a mNormal;
        KZVector2 mTexCoord;
        U16 mIndex;
    };
}

void KZVolumeFace::optimize(F32 angleCutoff)
{
    if (mNumVertices == 0 || mNumIndices == 0)
        return;
    clampIndices("optimize");
    const bool normals = hasNormals();
    const bool texCoords = hasTexCoords();
    std::map<U64, std::vector<MergedVertex>> buckets;
    std::vector<MergedVertex> output;
    std::vector<U16> indices;
    indices.reserve(size_t(mNumIndices));
    for (S32 i = 0; i < mNumIndices; ++i)
    {
        const U16 v = mIndices[i];
        MergedVertex vertex{mPositions[v], normals ? mNormals[v] : KZVector4a(0.f),
                            texCoords ? mTexCoords[v] : KZVector2(0.f, 0.f), 0};
        std::vector<MergedVertex>& bucket = buckets[positionKey(vertex.mPosition, getMin(), getMax())];
        const MergedVertex* match = nullptr;
        for (const MergedVertex& candidate : bucket)
        {
            const bool normalMatch = angleCutoff > 1.f
                                         ? candidate.mNormal.equals3(vertex.mNormal, 1e-5f)
                                         : candidate.mNormal.dot3(vertex.mNormal)[VX] > angleCutoff;
            if (candidate.mPosition.equals3(vertex.mPosition, 1e-5f) &&
                std::fabs(candidate.mTexCoord.mV[VX] - vertex.mTexCoord.mV[VX]) < 1e-5f &&
                std::fabs(candidate.mTexCoord.mV[VY] - vertex.mTexCoord.mV[VY]) < 1e-5f && normalMatch)
            {
                match = &candidate;
                break;
            }
        }
        if (match)
        {
            indices.push_back(match->mIndex);
            continue;
        }
        vertex.mIndex = U16(output.size());
        indices.push_back(vertex.mIndex);
        output.push_back(vertex);
        bucket.push_back(vertex);
    }
    if (output.size() > size_t(mNumVertices))
        return;
    KZVolumeFace rebuilt;
    if (!rebuilt.resizeVertices(S32(output.size())) || !rebuilt.resizeIndices(mNumIndices))
        return;
    for (size_t v = 0; v < output.size(); ++v)
    {
        rebuilt.mPositions[v] = output[v].mPosition;
        rebuilt.mNormals[v] = output[v].mNormal;
        rebuilt.mTexCoords[v] = output[v].mTexCoord;
    }
    std::copy(indices.begin(), indices.end(), rebuilt.mIndices);
    freeVertices();
    freeIndices();
    freeTangents();
    std::swap(mPositions, rebuilt.mPositions);
    std::swap(mNormals, rebuilt.mNormals);
    std::swap(mTexCoords, rebuilt.mTexCoords);
    std::swap(mIndices, rebuilt.mIndices);
    mNumVertices = S32(output.size());
    mNumAllocatedVertices = mNumVertices;
}

void KZVolumeFace::destroyOctree()
{
    // The tree first: its nodes reset the triangles' bin indices as they go.
    mOctree = nullptr;
    mOctreeTriangles.reset();
}

void KZVolumeFace::createOctree(F32 scaler, const KZVector4a& center, const KZVector4a& size)
{
    if (mOctree)
        return;

    mOctree = new KZVolumeOctree(center, size);
    const S32 triangles = mIndices && mPositions ? mNumIndices / 3 : 0;
    if (triangles > 0)
        mOctreeTriangles = std::make_unique<KZVolumeTriangle[]>(size_t(triangles));
    for (S32 k = 0; k < triangles; ++k)
    {
        KZVolumeTriangle& triangle = mOctreeTriangles[size_t(k)];
        bool valid = true;
        for (S32 corner = 0; corner < 3; ++corner)
        {
            const U16 index = mIndices[3 * k + corner];
            // Indices of a face from outside may run past its vertices.
            if (index >= mNumVertices)
            {
                valid = false;
                break;
            }
            triangle.mIndex[corner] = index;
            triangle.mV[corner] = &mPositions[index];
        }
        if (!valid)
        {
            KZ_WARNS("KZVOLUME") << "Triangle " << k << " indexes past the face's " << mNumVertices
                                 << " vertices; left out of the octree" << KZ_ENDL;
            triangle.mV[0] = triangle.mV[1] = triangle.mV[2] = nullptr;
            continue;
        }
        const KZVector4a minimum = min4(min4(*triangle.mV[0], *triangle.mV[1]), *triangle.mV[2]);
        const KZVector4a maximum = max4(max4(*triangle.mV[0], *triangle.mV[1]), *triangle.mV[2]);
        triangle.mPositionGroup = (minimum + maximum) * 0.5f;
        triangle.mRadius = (maximum - minimum).getLength3() * scaler;
        mOctree->insert(&triangle);
    }

    while (!mOctree->balance())
    {
    }

    KZVolumeOctreeRebound rebound;
    rebound.traverse(mOctree.get());

    if (KZVolumeOctree::sValidateOnBuild)
    {
        KZVolumeOctreeValidate validate;
        validate.traverse(mOctree.get());
    }
}

void KZVolumeFace::generateSilhouetteEdge(const KZVolume* volume, std::vector<S32>& edges) const
{
    if (!volume || volume->isMeshAssetLoaded())
        return;

    if (mTypeMask & FACE_KIND_CAP)
    {
        if (mTypeMask & (FACE_KIND_HOLLOW | FACE_KIND_OPEN))
            return;
        const KZVolumeParams& params = volume->getParams();
        const KZPathParams& path = params.getPathParams();
        // Only the gridded caps of uncut boxes are laid out as a grid.
        if (path.getBegin() != 0.f || path.getEnd() != 1.f || params.getProfileParams().getCurveType() != 1 ||
            path.getCurveType() != KZ_PCODE_PATH_LINE)
            return;

        const S64 grid = S64(volume->getProfile().getTotal() - 1) / 4;
        if (grid > 0 && 6 * grid * grid != S64(mNumIndices))
        {
            KZ_WARNS("KZVOLUME") << "Cap of " << mNumIndices << " indices does not hold a " << grid << " x " << grid
                                 << " grid; no outline edges" << KZ_ENDL;
            return;
        }
        edges.resize(size_t(std::max(mNumIndices, 0)), 0);
        if (grid <= 0)
            return;
        const bool top = (mTypeMask & FACE_KIND_TOP) != 0;
        const S32 g = S32(grid);
        size_t entry = 0;
        for (S32 gx = 0; gx < g; ++gx)
        {
            for (S32 gy = 0; gy < g; ++gy)
            {
                const S32 q = 2 * (gx + g * gy);
                const bool keep[6] = {top ? gx > 0 : gy > 0,         top ? gy < g - 1 : gx < g - 1, true,
                                      top ? gx < g - 1 : gy < g - 1, top ? gy > 0 : gx > 0,         true};
                for (bool inside : keep)
                    edges[entry++] = inside ? q : -1;
            }
        }
        return;
    }

    if (mTypeMask & (FACE_KIND_END | FACE_KIND_SIDE))
    {
        const S32 s = mNumS;
        const S32 t = mNumT;
        const S64 expected = s > 1 ? 6 * S64(s - 1) * S64(t - 1) : 0;
        if (t >= 2 && expected != S64(mNumIndices))
        {
            KZ_WARNS("KZVOLUME") << "Face of " << mNumIndices << " indices does not hold a " << s << " x " << t
                                 << " grid; no outline edges" << KZ_ENDL;
            return;
        }
        edges.resize(size_t(std::max(mNumIndices, 0)), 0);
        if (t < 2 || expected == 0)
            return;

        const bool pathOpen = volume->getPath().isOpen();
        const bool sideBorder = (mTypeMask & FACE_KIND_FLAT) || volume->getProfile().isOpen();
        const S32 width = 2 * (s - 1);
        size_t entry = 0;
        for (S32 row = 0; row < t - 1; ++row)
        {
            const S32 base = width * row;
            for (S32 col = 0; col < s - 1; ++col)
            {
                edges[entry++] = base + 2 * col + 1;
                if (row < t - 2)
                    edges[entry++] = width * (row + 1) + 2 * col + 1;
                else
                    edges[entry++] = (t < 4 || pathOpen) ? -1 : 2 * col + 1;
                if (col > 0)
                    edges[entry++] = base + 2 * col - 1;
                else
                    edges[entry++] = sideBorder ? -1 : base + 2 * (s - 2) + 1;
                if (row > 0)
                    edges[entry++] = width * (row - 1) + 2 * col;
                else
                    edges[entry++] = (t < 4 || pathOpen) ? -1 : width * (t - 2) + 2 * col;
                if (col < s - 2)
                    edges[entry++] = base + 2 * (col + 1);
                else
                    edges[entry++] = sideBorder ? -1 : base;
                edges[entry++] = base + 2 * col;
            }
        }
        return;
    }

    KZ_WARNS("kzmath/kzvolume") << "Unknown/uninitialized face type!" << KZ_ENDL;
}
