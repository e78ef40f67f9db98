#include "kzvolume.h"

#include "kzmatrix4.h"
#include "kzuziphelper.h"

#include <algorithm>
#include <cmath>

std::atomic<S32> KZVolume::sNumMeshPoints{0};

namespace
{
    constexpr F32 kLODDetails[4] = {1.f, 1.5f, 2.5f, 4.f};

    // Sculpted surfaces smaller or larger than this are not usable shapes.
    constexpr F32 kSculptMinArea = 0.002f;
    constexpr F32 kSculptMaxArea = 384.f;

    U8 profileByte(const KZVolumeParams& params)
    {
        return params.getProfileParams().getCurveType();
    }

    U8 pathCode(const KZVolumeParams& params)
    {
        return params.getPathParams().getCurveType();
    }

    KZVector4a rowOf(const KZMatrix4& m, int row)
    {
        return KZVector4a(m.mMatrix[row][0], m.mMatrix[row][1], m.mMatrix[row][2], m.mMatrix[row][3]);
    }

    // The divisor that spreads count grid lines over 0 to 1; a single line
    // sits at 0.
    F32 lastIndex(U32 count)
    {
        return count > 1 ? F32(count - 1) : 1.f;
    }

    bool finite3(const KZVector4a& v)
    {
        return kz_is_finite(v[VX]) && kz_is_finite(v[VY]) && kz_is_finite(v[VZ]);
    }

    // Path points of the shape at a detail, without split points, as the
    // path generator would make them (circles by their side count).
    S32 estimatePathPoints(const KZPathParams& path, F32 detail)
    {
        const F32 twist = std::fabs(path.getTwistBegin() - path.getTwistEnd());
        switch ((U32(path.getCurveType()) - 0x10u) / 16u)
        {
        case 1:
        {
            const F32 perTurn = std::floor(3.5f * twist * (detail - 0.5f) + 6.f * detail);
            return kz_floor_count(perTurn * path.getRevolutions(), KZPath::kMaxSides);
        }
        case 2:
        {
            const S32 sides = kz_floor_count(6.f * detail, KZPath::kMaxSides);
            if (sides < 1)
                return 2;
            const F32 step = 1.f / F32(sides);
            S32 points = 2;
            F32 t = F32(S32((path.getBegin() + step) * F32(sides))) / F32(sides);
            for (; t < path.getEnd() && points < KZPath::kMaxSides + 2; t += step)
                ++points;
            return points;
        }
        case 3:
            return 5;
        default:
            return kz_floor_count(3.5f * twist * (detail - 0.5f), KZPath::kMaxSides) + 2;
        }
    }
}

KZVolume::KZVolume(const KZVolumeParams& params, F32 detail, bool generateSingleFace, bool isUnique)
    : mUnique(isUnique),
      mDetail(detail),
      mParams(params),
      mPathp(pathCode(params) == KZ_PCODE_PATH_FLEXIBLE ? std::make_unique<KZDynamicPath>()
                                                        : std::make_unique<KZPath>()),
      mProfilep(std::make_unique<KZProfile>()),
      mGenerateSingleFace(generateSingleFace)
{
    generate();
    // Sculpts get their faces from sculpt(); meshes get the profile's faces
    // until their own arrive.
    if ((params.getSculptID().isNull() && params.getSculptType() == SCULPT_KIND_NONE) ||
        params.getSculptType() == SCULPT_KIND_MESH)
        createVolumeFaces();
}

KZVolume::~KZVolume()
{
    sNumMeshPoints -= S32(mMesh.size());
}

void KZVolume::setMeshAssetLoaded(bool loaded)
{
    mIsMeshAssetLoaded = loaded;
    if (loaded)
        mIsMeshAssetUnavailable = false;
}

void KZVolume::setMeshAssetUnavaliable(bool unavailable)
{
    if (!mIsMeshAssetLoaded)
        mIsMeshAssetUnavailable = unavailable;
}

bool KZVolume::resizeMesh(U32 count)
{
    const S32 before = S32(mMesh.size());
    if (!mMesh.resize(count))
        return false;
    sNumMeshPoints += S32(count) - before;
    return true;
}

bool KZVolume::getGrid(U32& rings, U32& points) const
{
    rings = mPathp->getPath().size();
    points = mProfilep->getPoints().size();
    return U64(mMesh.size()) == U64(rings) * points;
}

bool KZVolume::generate()
{
    const KZProfileParams& profileParams = mParams.getProfileParams();
    const KZPathParams& pathParams = mParams.getPathParams();
    const U8 profile = profileByte(mParams);
    const U8 path = pathCode(mParams);

    // A tapered box, prism or wedge gains nothing from split points.
    S32 split = kz_floor_count(mDetail * 0.66f, KZProfile::kMaxSides);
    if (path == KZ_PCODE_PATH_LINE && (pathParams.getScaleX() != 1.f || pathParams.getScaleY() != 1.f) &&
        profile >= KZ_PCODE_PROFILE_SQUARE && profile <= KZ_PCODE_PROFILE_TRIANGLE_4)
        split = 0;

    mLODScaleBias.set(0.5f, 0.5f, 0.5f);
    if ((mParams.getSculptType() & SCULPT_KIND_MASK) != SCULPT_KIND_MESH)
    {
        if (path == KZ_PCODE_PATH_LINE && profile == KZ_PCODE_PROFILE_CIRCLE)
            mLODScaleBias.set(0.6f, 0.6f, 0.f);
        else if (path == KZ_PCODE_PATH_CIRCLE)
            mLODScaleBias.set(0.6f, 0.6f, 0.6f);
    }

    const bool pathChanged = mPathp->generate(pathParams, mDetail, split);
    const bool profileChanged = mProfilep->generate(profileParams, mPathp->isOpen(), mDetail, split);
    if (!pathChanged && !profileChanged)
        return false;

    const U32 rings = mPathp->getPath().size();
    const U32 points = mProfilep->getPoints().size();
    if (!resizeMesh(rings * points))
    {
        resizeMesh(0);
        return true;
    }

    const KZAlignedArray<KZPath::PathPt, 64>& pathPoints = mPathp->getPath();
    const KZAlignedArray<KZVector4a, 64>& profilePoints = mProfilep->getPoints();
    for (U32 s = 0; s < rings; ++s)
    {
        const KZPath::PathPt& frame = pathPoints[s];
        KZMatrix4 scale;
        for (int axis = 0; axis < 3; ++axis)
            scale.mMatrix[axis][axis] = frame.mScale[axis];
        const KZMatrix4 transform = scale * KZMatrix4(frame.mRot);
        const KZVector4a row0 = rowOf(transform, 0);
        const KZVector4a row1 = rowOf(transform, 1);
        const KZVector4a row2 = rowOf(transform, 2);
        const KZVector4a translation = finite3(frame.mPos) ? frame.mPos : KZVector4a(0.f, 0.f, 0.f, 0.f);
        for (U32 t = 0; t < points; ++t)
        {
            const KZVector4a& p = profilePoints[t];
            mMesh[S64(s) * points + t] =
                ((row0 * p[VX] + row1 * p[VY]) + row2 * p[VZ]) + translation;
        }
    }

    for (const KZProfile::Face& face : mProfilep->getFaces())
        mFaceMask |= face.mFaceID;
    return true;
}

void KZVolume::createVolumeFaces()
{
    if (mGenerateSingleFace)
        return;

    // The mesh is stale after resizePath until the next generate.
    U32 rings;
    U32 points;
    if (!getGrid(rings, points))
    {
        KZ_WARNS("KZVOLUME") << "Volume faces not built: the mesh holds " << mMesh.size() << " points, not "
                             << rings << " x " << points << KZ_ENDL;
        mVolumeFaces.clear();
        return;
    }

    const S32 numFaces = getNumFaces();
    const bool partial = S32(mVolumeFaces.size()) == numFaces;
    if (!partial)
        mVolumeFaces.resize(size_t(numFaces));

    // A loaded mesh may have more faces than the profile; those are the
    // mesh's own and have no profile face to be built from.
    const std::vector<KZProfile::Face>& profileFaces = mProfilep->getFaces();
    const S32 built = std::min(numFaces, S32(profileFaces.size()));
    const bool hollow = mParams.getProfileParams().getHollow() > 0.f;
    const bool open = mProfilep->isOpen();
    for (S32 i = 0; i < built; ++i)
    {
        const KZProfile::Face& source = profileFaces[size_t(i)];
        KZVolumeFace& face = mVolumeFaces[size_t(i)];
        face.mBeginS = source.mIndex;
        face.mNumS = source.mCount;
        if (face.mNumS < 0)
        {
            KZ_ERRS() << "Volume face corruption detected." << KZ_ENDL;
        }
        face.mBeginT = 0;
        face.mNumT = S32(rings);
        face.mID = i;

        if (hollow)
            face.mTypeMask |= KZVolumeFace::FACE_KIND_HOLLOW;
        if (open)
            face.mTypeMask |= KZVolumeFace::FACE_KIND_OPEN;
        if (source.mCap)
        {
            face.mTypeMask |= KZVolumeFace::FACE_KIND_CAP | (source.mFaceID == KZProfile::FACE_ID_TOP_CAP
                                                                 ? KZVolumeFace::FACE_KIND_TOP
                                                                 : KZVolumeFace::FACE_KIND_BOTTOM);
        }
        else if (source.mFaceID & (KZProfile::FACE_ID_PROFILE_START | KZProfile::FACE_ID_PROFILE_STOP))
        {
            face.mTypeMask |= KZVolumeFace::FACE_KIND_END | KZVolumeFace::FACE_KIND_FLAT;
        }
        else
        {
            face.mTypeMask |= KZVolumeFace::FACE_KIND_SIDE;
            face.mTypeMask |= source.mFaceID & KZProfile::FACE_ID_INNER_WALL ? KZVolumeFace::FACE_KIND_INNER
                                                                             : KZVolumeFace::FACE_KIND_OUTER;
            if (source.mFlat)
            {
                face.mTypeMask |= KZVolumeFace::FACE_KIND_FLAT;
                // Every vertex but the ends twice: one normal per segment.
                if ((face.mTypeMask & KZVolumeFace::FACE_KIND_INNER) && face.mNumS > 2)
                    face.mNumS *= 2;
            }
        }
    }
    for (S32 i = 0; i < built; ++i)
        mVolumeFaces[size_t(i)].create(this, partial);
}

void KZVolume::regen()
{
    generate();
    createVolumeFaces();
}

bool KZVolume::resizePath(S32 count)
{
    if (!mPathp->resizePath(count))
        return false;
    mVolumeFaces.clear();
    mPathp->setDirty();
    mProfilep->setDirty();
    return true;
}

S32 KZVolume::getNumFaces() const
{
    return mIsMeshAssetLoaded ? S32(mVolumeFaces.size()) : S32(mProfilep->getFaces().size());
}

void KZVolume::copyFacesTo(std::vector<KZVolumeFace>& faces) const
{
    faces = mVolumeFaces;
}

void KZVolume::copyFacesFrom(const std::vector<KZVolumeFace>& faces)
{
    mVolumeFaces = faces;
    mSculptLevel = 0;
}

void KZVolume::copyVolumeFaces(const KZVolume* other)
{
    if (other && other != this)
        mVolumeFaces = other->mVolumeFaces;
    mSculptLevel = 0;
}

S32 KZVolume::getNumTriangles(S32* vertexCount) const
{
    S32 triangles = 0;
    S32 vertices = 0;
    for (const KZVolumeFace& face : mVolumeFaces)
    {
        triangles += face.mNumIndices / 3;
        vertices += face.mNumVertices;
    }
    if (vertexCount)
        *vertexCount = vertices;
    return triangles;
}

void KZVolume::getLoDTriangleCounts(const KZVolumeParams& params, std::array<S32, 4>& counts)
{
    for (size_t level = 0; level < counts.size(); ++level)
    {
        const F32 detail = kLODDetails[level];
        const S32 pathPoints = estimatePathPoints(params.getPathParams(), detail);
        const S32 profilePoints = KZProfile::getNumPoints(params.getProfileParams(), false, detail);
        counts[level] = 2 * profilePoints + (pathPoints - 1) * (2 * profilePoints - 2);
    }
}

void KZVolume::sculpt(U16 width, U16 height, S8 components, const U8* pixels, size_t pixelBytes,
                      S32 sculptLevel, bool visiblePlaceholder)
{
    bool haveData = width > 0 && height > 0 && components >= 3 && pixels != nullptr;
    if (haveData && pixelBytes < size_t(width) * height * size_t(components))
    {
        KZ_WARNS("KZVOLUME") << "Sculpt map of " << width << " x " << height << " x " << S32(components)
                             << " needs more than the " << pixelBytes << " bytes given" << KZ_ENDL;
        haveData = false;
    }
    if (!haveData)
        sculptLevel = -1;

    // The grid: as many vertices as the map has pixels in 2 x 2 blocks, up
    // to the level of detail's, shaped like the map.
    const S32 sides = mDetail <= 1.f ? 6 : mDetail <= 2.f ? 8 : mDetail <= 3.f ? 16 : 32;
    const S32 lodVertices = sides * sides;
    const S32 mapVertices = (S32(width) * S32(height)) / 4;
    const S32 vertices = mapVertices >= 1 && mapVertices < lodVertices ? mapVertices : lodVertices;
    const F32 ratio = width > 0 && height > 0 ? F32(width) / F32(height) : 1.f;
    S32 sizeS = std::max(S32(std::sqrt(F32(vertices) / ratio)), 4);
    const S32 sizeT = std::max(vertices / sizeS, 4);
    sizeS = vertices / sizeT;

    mPathp->generate(mParams.getPathParams(), mDetail, 0, true, sizeS);
    mProfilep->generate(mParams.getProfileParams(), mPathp->isOpen(), mDetail, 0, true, sizeT);

    const U32 rings = mPathp->getPath().size();
    const U32 points = mProfilep->getPoints().size();
    if (rings == 0 || points == 0)
    {
        KZ_WARNS("KZVOLUME") << "sculpt bad mesh size " << rings << " " << points << KZ_ENDL;
    }
    if (!resizeMesh(rings * points))
        resizeMesh(0);

    if (haveData)
    {
        sculptGenerateMapVertices(width, height, components, pixels, mParams.getSculptType());
        // At the lowest detail the surface is not checked.
        if (mDetail > 1.f)
        {
            mSurfaceArea = sculptGetSurfaceArea();
            if (mSurfaceArea < kSculptMinArea || mSurfaceArea > kSculptMaxArea)
                sculptGenerateSpherePlaceholder();
        }
    }
    else if (visiblePlaceholder)
    {
        sculptGenerateSpherePlaceholder();
    }
    else
    {
        sculptGenerateEmptyPlaceholder();
    }

    for (const KZProfile::Face& face : mProfilep->getFaces())
        mFaceMask |= face.mFaceID;
    mSculptLevel = sculptLevel;
    mVolumeFaces.clear();
    createVolumeFaces();
}

void KZVolume::sculptGenerateMapVertices(U16 width, U16 height, S8 components, const U8* pixels, U8 sculptType)
{
    const U8 kind = sculptType & SCULPT_KIND_MASK;
    const bool mirror = sculptType & SCULPT_BIT_MIRROR;
    const bool reverse = mirror != bool(sculptType & SCULPT_BIT_INVERT);
    const bool sphere = kind == SCULPT_KIND_SPHERE;
    const bool torus = kind == SCULPT_KIND_TORUS;
    const bool wrapsRound = sphere || torus || kind == SCULPT_KIND_CYLINDER;
    U32 rings;
    U32 points;
    if (!getGrid(rings, points))
        return;
    // Grids of one row or column read the first pixel of the map.
    const F32 lastPoint = lastIndex(points);
    const F32 lastRing = lastIndex(rings);

    for (U32 s = 0; s < rings; ++s)
    {
        for (U32 t = 0; t < points; ++t)
        {
            const U32 r = reverse ? points - 1 - t : t;
            U32 x = U32(F32(r) / lastPoint * F32(width));
            U32 y = U32(F32(s) / lastRing * F32(height));
            // The sphere's poles are the middle pixels of the first and last
            // rows; the torus joins its last row to its first; round kinds
            // join the right edge to the left.
            if (y == 0 && sphere)
            {
                x = width / 2;
            }
            else if (y == height)
            {
                y = torus ? 0 : height - 1;
                if (sphere)
                    x = width / 2;
            }
            if (x == width)
                x = wrapsRound ? 0 : width - 1;

            const size_t index = (size_t(x) + size_t(y) * width) * size_t(components);
            KZVector4a point =
                KZVector4a(pixels[index], pixels[index + 1], pixels[index + 2], 0.f) * 0.003921569f -
                KZVector4a(0.5f, 0.5f, 0.5f, 0.f);
            if (mirror)
                point = KZVector4a(-point[VX], point[VY], point[VZ], point[VW]);
            mMesh[S64(s) * points + t] = point;
        }
    }
}

F32 KZVolume::sculptGetSurfaceArea() const
{
    U32 rings;
    U32 points;
    if (!getGrid(rings, points))
        return 0.f;
    F32 area = 0.f;
    for (S64 s = 0; s + 1 < S64(rings); ++s)
    {
        for (S64 t = 0; t + 1 < S64(points); ++t)
        {
            const KZVector4a& p1 = mMesh[s * points + t];
            const KZVector4a& p2 = mMesh[(s + 1) * points + t];
            const KZVector4a& p3 = mMesh[s * points + t + 1];
            const KZVector4a& p4 = mMesh[(s + 1) * points + t + 1];
            const F32 first = (p1 - p2).cross3(p1 - p3).getLength3();
            const F32 second = (p4 - p2).cross3(p4 - p3).getLength3();
            area += (first + second) * 0.5f;
        }
    }
    return area;
}

void KZVolume::sculptGenerateSpherePlaceholder()
{
    U32 rings;
    U32 points;
    if (!getGrid(rings, points))
        return;
    const F32 lastPoint = lastIndex(points);
    const F32 lastRing = lastIndex(rings);
    const F64 radius = F64(0.3f);
    for (U32 s = 0; s < rings; ++s)
    {
        for (U32 t = 0; t < points; ++t)
        {
            const F32 u = F32(s) / lastRing;
            const F32 v = F32(t) / lastPoint;
            const F64 ring = 6.2831854820251465 * F64(u);
            const F32 sinV = std::sin(F_PI * v);
            KZVector4a& point = mMesh[S64(s) * points + t];
            point = KZVector4a(F32(F64(sinV) * std::cos(ring) * radius), F32(F64(sinV) * std::sin(ring) * radius),
                               std::cos(F_PI * v) * 0.3f, point[VW]);
        }
    }
}

void KZVolume::sculptGenerateEmptyPlaceholder()
{
    for (KZVector4a& point : mMesh)
        point = KZVector4a(0.f, 0.f, 0.f, point[VW]);
}

namespace
{
    constexpr F32 kQuantum = 65535.f;

    U16 readU16(const U8* bytes)
    {
        return U16(bytes[0] | (U16(bytes[1]) << 8));
    }

    // A domain corner of count reals; false when any is not finite.
    bool readReals(const KZSD& value, size_t count, F32* out)
    {
        for (size_t c = 0; c < count; ++c)
        {
            out[c] = F32(value[c].asReal());
            if (!std::isfinite(out[c]))
                return false;
        }
        return true;
    }

    // Skin weights of up to four influences a vertex, joint plus fraction;
    // vertices past the end of the data get the no-influence value.
    // Returns whether the records matched the vertex count exactly.
    bool decodeWeights(const KZSD::Binary& data, S32 vertices, KZVector4a* weights)
    {
        const KZVector4a noInfluence(0.999f, 0.f, 0.f, 0.f);
        size_t at = 0;
        S32 vertex = 0;
        for (; vertex < vertices && at < data.size(); ++vertex)
        {
            F32 components[4] = {0.f, 0.f, 0.f, 0.f};
            S32 influences = 0;
            while (influences < 4 && at < data.size())
            {
                const U8 joint = data[at++];
                if (joint == 0xff)
                    break;
                if (data.size() - at < 2)
                {
                    at = data.size();
                    break;
                }
                const F32 weight = std::clamp(F32(readU16(&data[at])) / kQuantum, 0.001f, 0.999f);
                at += 2;
                components[influences++] = F32(joint) + weight;
            }
            weights[vertex] = influences > 0 ? KZVector4a(components[0], components[1], components[2], components[3])
                                             : noInfluence;
        }
        const bool exact = vertex == vertices && at == data.size();
        for (; vertex < vertices; ++vertex)
            weights[vertex] = noInfluence;
        return exact;
    }

    // The one-vertex stand-in of a face without geometry.
    bool makePlaceholderFace(KZVolumeFace& face)
    {
        face.freeData();
        if (!face.resizeVertices(1) || !face.resizeIndices(3))
            return false;
        face.mPositions[0].clear();
        face.mNormals[0].clear();
        face.mTexCoords[0].set(0.f, 0.f);
        std::fill(face.mIndices, face.mIndices + 3, U16(0));
        return true;
    }
}

bool KZVolume::unpackVolumeFaces(std::istream& is, S32 size)
{
    KZSD faces;
    const S32 result = KZUZipHelper::unzip_kzsd(faces, is, size);
    if (result != KZUZipHelper::ZR_OK)
    {
        KZ_DEBUGS("MeshStreaming") << "Failed to unzip KZSD blob for LoD with code " << result
                                   << " , will probably fetch from sim again." << KZ_ENDL;
        return false;
    }
    return unpackVolumeFacesInternal(faces);
}

bool KZVolume::unpackVolumeFaces(const U8* data, S32 size)
{
    KZSD faces;
    const S32 result = data && size > 0 ? KZUZipHelper::unzip_kzsd(faces, data, size)
                                        : S32(KZUZipHelper::ZR_DATA_ERROR);
    if (result != KZUZipHelper::ZR_OK)
    {
        KZ_DEBUGS("MeshStreaming") << "Failed to unzip KZSD blob for LoD with code " << result
                                   << " , will probably fetch from sim again." << KZ_ENDL;
        return false;
    }
    return unpackVolumeFacesInternal(faces);
}

bool KZVolume::unpackVolumeFacesInternal(const KZSD& mdl)
{
    const size_t count = mdl.isArray() ? mdl.size() : 0;
    if (count == 0)
    {
        KZ_WARNS() << "found no faces!" << KZ_ENDL;
        return false;
    }
    if (count > kMaxMeshFaces)
    {
        KZ_WARNS() << "Refusing a mesh block of " << count << " faces" << KZ_ENDL;
        return false;
    }
    const U8 sculptType = mParams.getSculptType();
    const bool mirror = sculptType & SCULPT_BIT_MIRROR;
    const bool invert = sculptType & SCULPT_BIT_INVERT;

    // Built aside, so that a bad block leaves the faces as they were.
    std::vector<KZVolumeFace> faces(count);
    for (size_t i = 0; i < count; ++i)
    {
        const KZSD& entry = mdl[i];
        KZVolumeFace& face = faces[i];
        face.mID = S32(i);
        auto refuse = [&](const char* why) {
            KZ_WARNS() << "Refusing mesh block: " << why << " face index: " << i << " Total: " << count << KZ_ENDL;
            return false;
        };
        if (!entry.isMap())
            return refuse("face is not a map");
        if (entry.has("NoGeometry"))
        {
            if (!makePlaceholderFace(face))
                return refuse("no memory");
            continue;
        }

        const KZSD::Binary& triangles = entry["TriangleList"].asBinary();
        size_t n = triangles.size() / 2;
        if (n % 3 != 0)
        {
            KZ_WARNS() << "Incomplete triangle discarded from face! Indices count " << n
                       << " was not divisible by 3. face index: " << i << " Total: " << count << KZ_ENDL;
            n -= n % 3;
        }
        if (n == 0)
        {
            KZ_WARNS() << "Empty face present! Face index: " << i << " Total: " << count << KZ_ENDL;
            continue;
        }
        if (n > size_t(KZVolumeFace::kMaxIndices))
            return refuse("too many indices");

        const KZSD::Binary& position = entry["Position"].asBinary();
        const size_t v = position.size() / 6;
        if (v > size_t(KZVolumeFace::kMaxVertices))
            return refuse("too many vertices");
        const S32 vertices = S32(v);

        F32 posMin[3], posMax[3], tcMin[2], tcMax[2], scale[3] = {1.f, 1.f, 1.f};
        const KZSD& posDomain = entry["PositionDomain"];
        const KZSD& tcDomain = entry["TexCoord0Domain"];
        if (!readReals(posDomain["Min"], 3, posMin) || !readReals(posDomain["Max"], 3, posMax) ||
            !readReals(tcDomain["Min"], 2, tcMin) || !readReals(tcDomain["Max"], 2, tcMax))
            return refuse("domain not finite");
        if (entry.has("NormalizedScale"))
        {
            if (!readReals(entry["NormalizedScale"], 3, scale))
                return refuse("scale not finite");
            for (F32 s : scale)
                if (std::fabs(s) < 1e-12f)
                    return refuse("zero scale");
        }

        if (!face.resizeIndices(S32(n)))
            return refuse("no memory for indices");
        for (size_t k = 0; k < n; ++k)
        {
            face.mIndices[k] = readU16(&triangles[2 * k]);
            if (face.mIndices[k] >= v)
                return refuse("index past the vertices");
        }
        if (!face.resizeVertices(vertices))
            return refuse("no memory for vertices");
        face.mNormalizedScale.set(scale[0], scale[1], scale[2]);

        const KZSD::Binary& normal = entry["Normal"].asBinary();
        const KZSD::Binary& texCoord = entry["TexCoord0"].asBinary();
        // Shorter normal and texture-coordinate arrays leave their missing
        // vertices at zero.
        const size_t normals = std::min(v, normal.size() / 6);
        const size_t texCoords = std::min(v, texCoord.size() / 4);
        for (size_t j = 0; j < v; ++j)
        {
            const U8* q = &position[6 * j];
            F32 p[3];
            for (int c = 0; c < 3; ++c)
                p[c] = F32(readU16(q + 2 * c)) / kQuantum * (posMax[c] - posMin[c]) + posMin[c];
            face.mPositions[j].set(p[0], p[1], p[2], 0.f);
            if (j < normals)
            {
                const U8* qn = &normal[6 * j];
                face.mNormals[j].set(F32(readU16(qn)) / kQuantum * 2.f - 1.f,
                                     F32(readU16(qn + 2)) / kQuantum * 2.f - 1.f,
                                     F32(readU16(qn + 4)) / kQuantum * 2.f - 1.f, 0.f);
            }
            else
            {
                face.mNormals[j].clear();
            }
            if (j < texCoords)
            {
                const U8* qt = &texCoord[4 * j];
                face.mTexCoords[j].set(F32(readU16(qt)) / kQuantum * (tcMax[0] - tcMin[0]) + tcMin[0],
                                       F32(readU16(qt + 2)) / kQuantum * (tcMax[1] - tcMin[1]) + tcMin[1]);
            }
            else
            {
                face.mTexCoords[j].set(0.f, 0.f);
            }
        }

        if (entry.has("Weights"))
        {
            if (!face.allocateWeights(vertices))
                return refuse("no memory for weights");
            if (!decodeWeights(entry["Weights"].asBinary(), vertices, face.mWeights))
                KZ_WARNS() << "Vertex weight count does not match vertex count!" << KZ_ENDL;
        }

        if (mirror || invert)
        {
            for (S32 j = 0; j < vertices; ++j)
            {
                if (mirror)
                    face.mPositions[j] = face.mPositions[j] * -1.f;
                if (mirror != invert)
                    face.mNormals[j] = face.mNormals[j] * -1.f;
            }
            if (mirror != invert)
            {
                for (size_t k = 0; k + 2 < n; k += 3)
                    std::swap(face.mIndices[k + 1], face.mIndices[k + 2]);
            }
        }

        KZVector4a min = face.mPositions[0];
        KZVector4a max = min;
        for (S32 j = 1; j < vertices; ++j)
        {
            min = min4(min, face.mPositions[j]);
            max = max4(max, face.mPositions[j]);
        }
        face.mExtents[0] = min;
        face.mExtents[1] = max;
        face.mExtents[2] = (min + max) * 0.5f;
        KZVector2 tcLow = vertices > 0 ? face.mTexCoords[0] : KZVector2(0.f, 0.f);
        KZVector2 tcHigh = tcLow;
        for (S32 j = 1; j < vertices; ++j)
        {
            for (int c = 0; c < 2; ++c)
            {
                tcLow.mV[c] = std::min(tcLow.mV[c], face.mTexCoords[j].mV[c]);
                tcHigh.mV[c] = std::max(tcHigh.mV[c], face.mTexCoords[j].mV[c]);
            }
        }
        face.mTexCoordExtents[0] = tcLow;
        face.mTexCoordExtents[1] = tcHigh;
    }

    for (KZVolumeFace& face : faces)
    {
        if (!face.cacheOptimize(true))
        {
            KZ_WARNS() << "Failed to optimize!" << KZ_ENDL;
            mVolumeFaces.clear();
            return false;
        }
    }
    mVolumeFaces = std::move(faces);
    mSculptLevel = 0;
    return true;
}

S32 KZVolume::lineSegmentIntersect(const KZVector4a& start, const KZVector4a& end, S32 face,
                                   KZVector4a* intersection, KZVector2* texCoord, KZVector4a* normal,
                                   KZVector4a* tangent)
{
    const S32 faceCount = getNumVolumeFaces();
    S32 first = 0;
    S32 last = faceCount - 1;
    if (face != -1)
    {
        first = face;
        last = std::min(face, faceCount - 1);
    }
    if (first < 0)
        return -1;
    // A non-finite end (a broken camera or transform) would pass every box
    // test and can hit nothing.
    for (int axis = 0; axis < 3; ++axis)
    {
        if (!kz_is_finite(start[axis]) || !kz_is_finite(end[axis]))
        {
            KZ_WARNS_ONCE("KZVOLUME") << "Ignoring a pick segment with a non-finite end" << KZ_ENDL;
            return -1;
        }
    }

    S32 hitFace = -1;
    F32 closestT = 2.f; // above 1: nothing hit yet
    const KZVector4a dir = end - start;
    for (S32 i = first; i <= last; ++i)
    {
        KZVolumeFace& volumeFace = mVolumeFaces[size_t(i)];
        // Twice the face's box: conservative.
        const KZVector4a boxSize = volumeFace.getMax() - volumeFace.getMin();
        if (!KZLineSegmentBoxIntersect(start, end, volumeFace.getCenter(), boxSize))
            continue;
        if (tangent && !volumeFace.mTangents)
            volumeFace.createTangents();

        KZOctreeTriangleRayIntersect intersect(start, dir, &volumeFace, &closestT, intersection, texCoord, normal,
                                               tangent);
        if (mUnique)
        {
            const S32 triangles = volumeFace.mIndices && volumeFace.mPositions ? volumeFace.mNumIndices / 3 : 0;
            for (S32 k = 0; k < triangles; ++k)
            {
                KZVolumeTriangle triangle;
                bool valid = true;
                for (S32 corner = 0; corner < 3 && valid; ++corner)
                {
                    const U16 index = volumeFace.mIndices[3 * k + corner];
                    valid = index < volumeFace.mNumVertices;
                    triangle.mIndex[corner] = index;
                    triangle.mV[corner] = &volumeFace.mPositions[index];
                }
                if (valid && intersect.testTriangle(triangle))
                    hitFace = i;
            }
        }
        else
        {
            volumeFace.createOctree(0.25f, KZVector4a(0.f, 0.f, 0.f), KZVector4a(0.5f, 0.5f, 0.5f));
            intersect.traverse(volumeFace.getOctree());
            if (intersect.mHitFace)
                hitFace = i;
        }
    }
    return hitFace;
}

namespace
{
    KZVector3 transformPosition(const KZVector4a& p, const KZMatrix4& m)
    {
        const KZVector4a r0(m.mMatrix[0][0], m.mMatrix[0][1], m.mMatrix[0][2]);
        const KZVector4a r1(m.mMatrix[1][0], m.mMatrix[1][1], m.mMatrix[1][2]);
        const KZVector4a r2(m.mMatrix[2][0], m.mMatrix[2][1], m.mMatrix[2][2]);
        const KZVector4a r3(m.mMatrix[3][0], m.mMatrix[3][1], m.mMatrix[3][2]);
        const KZVector4a out = r0 * p[VX] + r1 * p[VY] + r2 * p[VZ] + r3;
        return KZVector3(out[VX], out[VY], out[VZ]);
    }

    KZVector3 transformNormal(const KZVector4a& n, const KZMatrix3& m)
    {
        const KZVector4a r0(m.mMatrix[0][0], m.mMatrix[0][1], m.mMatrix[0][2]);
        const KZVector4a r1(m.mMatrix[1][0], m.mMatrix[1][1], m.mMatrix[1][2]);
        const KZVector4a r2(m.mMatrix[2][0], m.mMatrix[2][1], m.mMatrix[2][2]);
        const KZVector4a out = (r0 * n[VX] + r1 * n[VY] + r2 * n[VZ]).normalized3Fast();
        return KZVector3(out[VX], out[VY], out[VZ]);
    }

    enum : U8
    {
        FACING_FRONT = 1,
        FACING_BACK = 2,
        FACING_UNDECIDED = 3
    };
}

void KZVolume::generateSilhouetteVertices(std::vector<KZVector3>& vertices, std::vector<KZVector3>& normals,
                                          const KZVector3& view, const KZMatrix4& mat, const KZMatrix3& normMat,
                                          U32 faceMask)
{
    vertices.clear();
    normals.clear();
    if ((mParams.getSculptType() & SCULPT_KIND_MASK) == SCULPT_KIND_MESH)
        return;

    const KZVector4a viewPoint(view.mV[VX], view.mV[VY], view.mV[VZ]);
    std::vector<S32> edges;
    std::vector<U8> facing;
    for (S32 f = 0; f < getNumVolumeFaces(); ++f)
    {
        const KZVolumeFace& face = mVolumeFaces[size_t(f)];
        if (!(faceMask & (1u << (U32(f) % 32))) || face.mNumIndices == 0)
            continue;
        edges.clear();
        face.generateSilhouetteEdge(this, edges);
        if (edges.empty())
            continue;

        // The edge list and the indices are the same length, and every index
        // and neighbour is checked before use: faces may come from outside.
        const S32 triangles = std::min(S32(edges.size()), face.mNumIndices) / 3;
        if (!face.mIndices || !face.mPositions || !face.mNormals)
            continue;
        auto validIndex = [&](S32 entry) { return face.mIndices[entry] < face.mNumVertices; };
        auto emit = [&](S32 j, S32 k) {
            const S32 a = 3 * j + k;
            const S32 b = 3 * j + (k + 1) % 3;
            if (!validIndex(a) || !validIndex(b))
                return;
            const U16 ia = face.mIndices[a];
            const U16 ib = face.mIndices[b];
            vertices.push_back(transformPosition(face.mPositions[ia], mat));
            vertices.push_back(transformPosition(face.mPositions[ib], mat));
            normals.push_back(transformNormal(face.mNormals[ia], normMat));
            normals.push_back(transformNormal(face.mNormals[ib], normMat));
        };
        auto neighbour = [&](S32 j, S32 k) {
            const S32 other = edges[size_t(3 * j + k)];
            return other >= 0 && other < triangles ? other : -1;
        };

        if (face.mTypeMask & KZVolumeFace::FACE_KIND_CAP)
        {
            if (face.mNumIndices <= 2)
                continue;
            for (S32 j = 0; j < triangles; ++j)
                for (S32 k = 0; k < 3; ++k)
                    if (edges[size_t(3 * j + k)] == -1)
                        emit(j, k);
            continue;
        }
        if (face.mNumIndices < 3)
            continue;

        facing.assign(size_t(triangles), FACING_UNDECIDED);
        for (S32 j = 0; j < triangles; ++j)
        {
            if (!validIndex(3 * j) || !validIndex(3 * j + 1) || !validIndex(3 * j + 2))
                continue;
            const KZVector4a& v0 = face.mPositions[face.mIndices[3 * j]];
            const KZVector4a& v1 = face.mPositions[face.mIndices[3 * j + 1]];
            const KZVector4a& v2 = face.mPositions[face.mIndices[3 * j + 2]];
            const KZVector4a n = (v0 - v1).cross3(v1 - v2);
            if (n.dot3(n)[0] < 1e-8f)
                continue;
            facing[size_t(j)] = (viewPoint - v0).dot3(n)[0] > 0.f ? FACING_FRONT : FACING_BACK;
        }

        for (S32 j = 0; j < triangles; ++j)
        {
            U8& mine = facing[size_t(j)];
            if (mine == FACING_UNDECIDED)
            {
                for (S32 k = 0; k < 3; ++k)
                {
                    const S32 other = neighbour(j, k);
                    if (other != -1)
                    {
                        mine = facing[size_t(other)];
                        break;
                    }
                }
                continue;
            }
            for (S32 k = 0; k < 3; ++k)
            {
                const S32 other = neighbour(j, k);
                if (other == -1)
                {
                    emit(j, k);
                    continue;
                }
                U8& theirs = facing[size_t(other)];
                if (theirs == FACING_UNDECIDED)
                    theirs = mine;
                else if (theirs != mine)
                    emit(j, k);
            }
        }
    }
}
