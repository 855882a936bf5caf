// Four-wide plane tests on plane records (PlaneRecord.h): the inner loops of every visibility
// walk. One plane is tested per step with all four lanes of a vector (x, y, z and a zero lane);
// a box is tested at the one corner the record's sign mask picks.
//
// Signs, as everywhere in the walks: view, portal and clip planes keep the points with
// normal·p - distance > 0; an occluder set covers the points with normal·p <= distance for every
// plane of the set. Pure functions, any thread.
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"
#include "engine/render/culling/PlaneRecord.h"

namespace qv {

// True when some plane has the box's farthest corner at normal·p <= distance (the box lies
// wholly on the discarded side of it).
bool BoxOutsideSomePlane(const PlaneRecord* planes, uint32_t count, const Vec3& min, const Vec3& max);
// True when for every plane the box's farthest corner has normal·p <= distance: the set covers
// the whole box. An empty set covers nothing.
bool BoxInsideAllPlanes(const PlaneRecord* planes, uint32_t count, const Vec3& min, const Vec3& max);
// True when for every plane the box's nearest corner has normal·p > distance: the set cannot
// cover any part of the box. An empty set covers nothing.
bool BoxOutsideAnyPlaneOfSet(const PlaneRecord* planes, uint32_t count, const Vec3& min, const Vec3& max);
// True when some plane has normal·centre <= distance - radius.
bool SphereOutsideSomePlane(const PlaneRecord* planes, uint32_t count, const Vec3& centre, float radius);
// True when every plane has normal·centre <= distance - radius (an empty set covers nothing).
bool SphereInsideAllPlanes(const PlaneRecord* planes, uint32_t count, const Vec3& centre, float radius);
// True when every point has normal·p <= distance for every plane (an empty set or no points:
// false). Points are 4-float records; their w is ignored.
bool PointsInsideAllPlanes(const PlaneRecord* planes, uint32_t count, const Vec4* points, uint32_t pointCount);

}  // namespace qv
