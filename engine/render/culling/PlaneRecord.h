// The plane record: the form in which every plane test of the visibility walks reads a plane.
// Besides the plane itself it carries what four-wide tests want precomputed: a sign mask that picks,
// per axis, the box corner farthest along the normal, and the distance repeated in all four lanes.
//
// Two readings of the same record, fixed by who made the set:
// - view, portal, clip and shadow-volume planes keep the points with normal·p - distance >= 0
//   (the walks' box and sphere tests reject at <= 0, clipping keeps >= 0);
// - an occluder set covers the points with normal·p <= distance for every plane of the set.
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"

namespace qv {

struct PlaneRecord {
  Vec4 plane;                 // normal x, y, z and distance
  uint32_t signMask[4] = {};  // per normal component: all bits set when it is >= 0, else 0; lane 3: 0
  float distance[4] = {};     // the distance in all four lanes
};
static_assert(sizeof(PlaneRecord) == 48);

// A plane that keeps every point and covers none: a zero normal with distance -1 (0 - (-1) > 0).
// Degenerate inputs give it, so that they never cull anything.
inline constexpr Vec4 kOpenPlane{0.0f, 0.0f, 0.0f, -1.0f};

PlaneRecord MakePlaneRecord(const Vec4& plane);
PlaneRecord MakePlaneRecord(const Vec3& normal, float distance);

// normal·p - distance.
float PlaneSide(const PlaneRecord& record, const Vec3& p);

// The corner of the box [min, max] with the largest normal·p, chosen per axis by the sign mask
// (ties go to max).
Vec3 FarthestBoxCorner(const PlaneRecord& record, const Vec3& min, const Vec3& max);

// The plane through `point` whose normal is normalise(d0 × d1): the side planes of a spot's cone
// from two corner directions. Parallel or zero directions give kOpenPlane.
Vec4 PlaneFromCornerDirections(const Vec3& d0, const Vec3& point, const Vec3& d1);

}  // namespace qv
