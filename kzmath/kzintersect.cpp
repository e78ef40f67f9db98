#include "kzintersect.h"

#include "kzquaternion.h"

#include <cmath>

namespace
{
    // Tetrahedron of unit size around its centroid: apex, then the base.
    const KZVector3 kTetraVertices[4] = {
        {0.f, 0.f, 0.75f},
        {0.7071067f, 0.f, -0.25f},
        {-0.3535534f, 0.6123724f, -0.25f},
        {-0.3535534f, -0.6123724f, -0.25f},
    };
    // Faces as corner indices, in the order they are tried.
    constexpr int kTetraFaces[4][3] = {{1, 2, 0}, {2, 3, 0}, {3, 1, 0}, {3, 2, 1}};

    constexpr F32 kFarAway = 1e12f;

    // Runs a ray test along the segment; only hits within its length count.
    template <typename RayTest>
    bool alongSegment(const KZVector3& start, const KZVector3& end, KZVector3& intersection, RayTest rayTest)
    {
        KZVector3 direction = end - start;
        const F32 length = direction.normVec();
        return rayTest(direction) && (start - intersection).length() <= length;
    }
}

bool line_plane(const KZVector3& linePoint, const KZVector3& lineDirection, const KZVector3& planePoint,
                KZVector3 planeNormal, KZVector3& intersection)
{
    const F32 den = dot(planeNormal, lineDirection);
    if (den == 0.f)
        return false;
    const F32 t = (dot(planeNormal, linePoint) - dot(planeNormal, planePoint)) / den;
    intersection = linePoint - lineDirection * t;
    return true;
}

bool ray_triangle(const KZVector3& rayPoint, const KZVector3& rayDirection, const KZVector3& p0, const KZVector3& p1,
                  const KZVector3& p2, KZVector3& intersection, KZVector3& normal)
{
    normal = cross(p1 - p0, p2 - p1);
    normal.normVec();
    const F32 den = dot(normal, rayDirection);
    if (den == 0.f)
        return false;
    const F32 t = -(dot(normal, rayPoint) - dot(normal, p0)) / den;
    if (t < 0.f)
        return false;
    intersection = rayPoint + rayDirection * t;
    return dot(cross(p1 - p0, intersection - p0), normal) >= 0.f &&
           dot(cross(p2 - p1, intersection - p1), normal) >= 0.f &&
           dot(cross(p0 - p2, intersection - p2), normal) >= 0.f;
}

bool ray_sphere(const KZVector3& rayPoint, const KZVector3& rayDirection, const KZVector3& center, F32 radius,
                KZVector3& intersection, KZVector3& normal)
{
    const KZVector3 toCenter = center - rayPoint;
    const F32 along = dot(toCenter, rayDirection);
    const KZVector3 offset = rayDirection * along - toCenter; // centre to the closest point of the line
    const F32 distanceSquared = offset.lengthSquared();
    const F32 radiusSquared = radius * radius;
    if (distanceSquared > radiusSquared)
        return false;

    const F32 halfChord = std::sqrt(radiusSquared - distanceSquared);
    const KZVector3 closest = center + offset;
    intersection = closest + rayDirection * halfChord;
    if (dot(intersection - rayPoint, rayDirection) < 0.f)
        return false;
    const KZVector3 entry = closest - rayDirection * halfChord;
    if (dot(entry - rayPoint, rayDirection) > 0.f)
        intersection = entry;
    normal = radius > 0.f ? (intersection - center) / radius : KZVector3();
    return true;
}

bool ray_tetrahedron(const KZVector3& rayPoint, const KZVector3& rayDirection, const KZVector3& center,
                     const KZVector3& scale, const KZQuaternion& rotation, KZVector3& intersection,
                     KZVector3& normal)
{
    KZVector3 corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = kTetraVertices[i].scaledVec(scale) * rotation + center;

    bool hit = false;
    bool firstTried = true;
    F32 bestDistanceSquared = kFarAway;
    for (const auto& face : kTetraFaces)
    {
        const KZVector3& p0 = corners[face[0]];
        const KZVector3& p1 = corners[face[1]];
        const KZVector3& p2 = corners[face[2]];
        if (dot(cross(p1 - p0, p2 - p0), rayDirection) >= 0.f)
            continue; // turned away from the ray
        if (firstTried)
        {
            firstTried = false;
            if (ray_triangle(rayPoint, rayDirection, p0, p1, p2, intersection, normal))
            {
                hit = true;
                bestDistanceSquared = (intersection - rayPoint).lengthSquared();
            }
            continue;
        }
        KZVector3 faceIntersection;
        KZVector3 faceNormal;
        if (ray_triangle(rayPoint, rayDirection, p0, p1, p2, faceIntersection, faceNormal))
        {
            const F32 distanceSquared = (faceIntersection - rayPoint).lengthSquared();
            if (!hit || distanceSquared < bestDistanceSquared)
            {
                hit = true;
                intersection = faceIntersection;
                normal = faceNormal;
                bestDistanceSquared = distanceSquared;
            }
        }
    }
    return hit;
}

bool linesegment_sphere(const KZVector3& start, const KZVector3& end, const KZVector3& center, F32 radius,
                        KZVector3& intersection, KZVector3& normal)
{
    return alongSegment(start, end, intersection, [&](const KZVector3& direction) {
        return ray_sphere(start, direction, center, radius, intersection, normal);
    });
}

bool linesegment_tetrahedron(const KZVector3& start, const KZVector3& end, const KZVector3& center,
                             const KZVector3& scale, const KZQuaternion& rotation, KZVector3& intersection,
                             KZVector3& normal)
{
    return alongSegment(start, end, intersection, [&](const KZVector3& direction) {
        return ray_tetrahedron(start, direction, center, scale, rotation, intersection, normal);
    });
}

KZVector3 point_to_box_offset(const KZVector3& point, const KZVector3* box)
{
    KZVector3 offset;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (point.mV[axis] < box[0].mV[axis])
            offset.mV[axis] = point.mV[axis] - box[0].mV[axis];
        else if (point.mV[axis] > box[1].mV[axis])
            offset.mV[axis] = point.mV[axis] - box[1].mV[axis];
    }
    return offset;
}

bool box_valid_and_non_zero(const KZVector3* box)
{
    if (!box[0].isFinite() || !box[1].isFinite())
        return false;
    return !(box[0].isExactlyZero() && box[1].isExactlyZero());
}
