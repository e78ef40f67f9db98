// Small geometric tests for picking and distance checks. None allocates,
// logs or keeps state.
//
// The intersection and normal outputs are meaningful only when the result is
// true: several tests write them, partly or wholly, before they know the
// answer.
#pragma once

#include "kzvector3.h"

class KZQuaternion;

// Where the line meets the plane; false (intersection untouched) when the
// line is parallel to it.
bool line_plane(const KZVector3& linePoint, const KZVector3& lineDirection, const KZVector3& planePoint,
                KZVector3 planeNormal, KZVector3& intersection);

// Hits from either side, edges included, at or ahead of the ray point. The
// normal follows the winding p0 -> p1 -> p2 whichever side is hit.
bool ray_triangle(const KZVector3& rayPoint, const KZVector3& rayDirection, const KZVector3& p0, const KZVector3& p1,
                  const KZVector3& p2, KZVector3& intersection, KZVector3& normal);

// rayDirection must be unit length. From inside the sphere the exit point is
// reported.
bool ray_sphere(const KZVector3& rayPoint, const KZVector3& rayDirection, const KZVector3& center, F32 radius,
                KZVector3& intersection, KZVector3& normal);

// The tetrahedron of unit size with its apex up, scaled, rotated and placed
// at center; only faces turned towards the ray are tried, the nearest hit wins.
bool ray_tetrahedron(const KZVector3& rayPoint, const KZVector3& rayDirection, const KZVector3& center,
                     const KZVector3& scale, const KZQuaternion& rotation, KZVector3& intersection,
                     KZVector3& normal);

bool linesegment_sphere(const KZVector3& start, const KZVector3& end, const KZVector3& center, F32 radius,
                        KZVector3& intersection, KZVector3& normal);
bool linesegment_tetrahedron(const KZVector3& start, const KZVector3& end, const KZVector3& center,
                             const KZVector3& scale, const KZQuaternion& rotation, KZVector3& intersection,
                             KZVector3& normal);

// Offset from the box (box[0] minimum, box[1] maximum) to the point; zero inside.
KZVector3 point_to_box_offset(const KZVector3& point, const KZVector3* box);

// All six numbers finite and not all zero.
bool box_valid_and_non_zero(const KZVector3* box);
