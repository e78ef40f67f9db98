#include "kzmikktdata.h"

#include "kzvolumeface.h"

#include <cmath>
#include <map>
#include <tuple>

namespace
{
    using Vec3 = std::array<F32, 3>;

    Vec3 sub(const Vec3& a, const Vec3& b)
    {
        return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    }

    F32 dot(const Vec3& a, const Vec3& b)
    {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    }

    Vec3 cross(const Vec3& a, const Vec3& b)
    {
        return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    }

    // A unit vector orthogonal to n (any unit vector when n is zero).
    Vec3 anyOrthogonal(const Vec3& n)
    {
        const Vec3 axis = std::fabs(n[0]) < 0.9f ? Vec3{1.f, 0.f, 0.f} : Vec3{0.f, 1.f, 0.f};
        Vec3 g = sub(axis, {n[0] * dot(n, axis), n[1] * dot(n, axis), n[2] * dot(n, axis)});
        const F32 length = std::sqrt(dot(g, g));
        return {g[0] / length, g[1] / length, g[2] / length};
    }

    // Corners with equal attributes share one accumulated direction.
    using CornerKey = std::tuple<F32, F32, F32, F32, F32, F32, F32, F32>;
}

KZMikktData::KZMikktData(const KZVolumeFace& face)
{
    const size_t corners = size_t(face.mNumIndices);
    mPositions.resize(corners);
    mNormals.resize(corners);
    mTexCoords.resize(corners);
    mTangents.resize(corners);
    if (face.mWeights)
        mWeights.resize(corners);
    const KZVector3& scale = face.mNormalizedScale;
    for (size_t k = 0; k < corners; ++k)
    {
        const U16 v = face.mIndices[k];
        const KZVector4a& p = face.mPositions[v];
        mPositions[k] = {p[VX] * scale.mV[VX], p[VY] * scale.mV[VY], p[VZ] * scale.mV[VZ]};
        const KZVector4a& n = face.mNormals[v];
        Vec3 normal{n[VX] / scale.mV[VX], n[VY] / scale.mV[VY], n[VZ] / scale.mV[VZ]};
        const F32 length = std::sqrt(dot(normal, normal));
        mNormals[k] = length > 1e-7f ? Vec3{normal[0] / length, normal[1] / length, normal[2] / length}
                                     : Vec3{0.f, 0.f, 0.f};
        mTexCoords[k] = {face.mTexCoords[v].mV[VX], face.mTexCoords[v].mV[VY]};
        if (face.mWeights)
        {
            const KZVector4a& w = face.mWeights[v];
            mWeights[k] = {w[VX], w[VY], w[VZ], w[VW]};
        }
    }
}

bool KZMikktData::genTangSpace()
{
    const size_t triangles = mPositions.size() / 3;
    if (triangles == 0)
        return false;
    struct Accumulated
    {
        Vec3 s{0.f, 0.f, 0.f};
        Vec3 t{0.f, 0.f, 0.f};
    };
    std::map<CornerKey, Accumulated> shared;
    auto keyOf = [this](size_t k) {
        return CornerKey{mPositions[k][0], mPositions[k][1], mPositions[k][2], mNormals[k][0],
                         mNormals[k][1],   mNormals[k][2],   mTexCoords[k][0], mTexCoords[k][1]};
    };
    for (size_t triangle = 0; triangle < triangles; ++triangle)
    {
        const size_t k = triangle * 3;
        const Vec3 e1 = sub(mPositions[k + 1], mPositions[k]);
        const Vec3 e2 = sub(mPositions[k + 2], mPositions[k]);
        const F32 s1 = mTexCoords[k + 1][0] - mTexCoords[k][0];
        const F32 s2 = mTexCoords[k + 2][0] - mTexCoords[k][0];
        const F32 t1 = mTexCoords[k + 1][1] - mTexCoords[k][1];
        const F32 t2 = mTexCoords[k + 2][1] - mTexCoords[k][1];
        const F32 d = s1 * t2 - s2 * t1;
        if (d == 0.f || !std::isfinite(d))
            continue;
        const F32 r = 1.f / d;
        const Vec3 sdir{(e1[0] * t2 - e2[0] * t1) * r, (e1[1] * t2 - e2[1] * t1) * r, (e1[2] * t2 - e2[2] * t1) * r};
        const Vec3 tdir{(e2[0] * s1 - e1[0] * s2) * r, (e2[1] * s1 - e1[1] * s2) * r, (e2[2] * s1 - e1[2] * s2) * r};
        for (size_t c = 0; c < 3; ++c)
        {
            Accumulated& sum = shared[keyOf(k + c)];
            for (int i = 0; i < 3; ++i)
            {
                sum.s[i] += sdir[i];
                sum.t[i] += tdir[i];
            }
        }
    }
    for (size_t k = 0; k < triangles * 3; ++k)
    {
        const Vec3& n = mNormals[k];
        const auto found = shared.find(keyOf(k));
        const Accumulated sum = found != shared.end() ? found->second : Accumulated{};
        const F32 along = dot(n, sum.s);
        const Vec3 g = sub(sum.s, {n[0] * along, n[1] * along, n[2] * along});
        const F32 length = std::sqrt(dot(g, g));
        const Vec3 tangent = length > 1e-6f && std::isfinite(length)
                                 ? Vec3{g[0] / length, g[1] / length, g[2] / length}
                                 : anyOrthogonal(n);
        const F32 handedness = dot(cross(n, tangent), sum.t) < 0.f ? -1.f : 1.f;
        mTangents[k] = {tangent[0], tangent[1], tangent[2], handedness};
    }
    return true;
}
