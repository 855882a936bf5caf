// The ray walk through a collision element's BSP: the first front-facing polygon a segment
// crosses, in model space. Double precision for segment queries; single precision for the
// "IntersectLine" job record.
//
// The walk keeps its pending work on an explicit stack (no recursion), so a deep tree cannot
// overflow the thread's stack; CollisionElement::Read only admits node arrays that form one tree,
// so every walk ends. A polygon is hit only by a segment going from its plane's front to its back
// (f >= 0 and f > g for the plane distances f of the start and g of the end: starting on the plane
// and rising from it, or lying in it, is no hit), nearest first; each split plane's sub-segments
// overlap by `overlap` (the unit direction) so hits on the plane are not lost, within the segment
// only; the nearest hit wins, also over one found a unit past a split. Only the part of the
// segment within a unit of the element's vertex bounds is walked. A point counts as inside a polygon within kPolygonEdgeTolerance of its edges; zero-length edges
// are skipped; a point or plane that is not a number is inside nothing, so no hit is ever NaN.
//
// Threads: any; the element is read only.
#pragma once

#include <cstdint>

#include "engine/app/gamemodule/SegmentQuery.h"
#include "engine/core/math/Shapes.h"
#include "engine/core/math/Vec.h"
#include "engine/resource/objres/CollisionElement.h"

namespace qv {

inline constexpr double kPolygonEdgeTolerance = 0.01;

struct BspPolygonFilter {
  SegmentPolygonFilter filter = nullptr;
  uint32_t userDataA = 0;
};

// The hit node (its polygon is the one hit) and the model-space point, or null. With a filter,
// a polygon it refuses is passed through and never offered again in this walk.
const CollisionNode* BspRayTest(const CollisionElement& element, const Vec3& start, const Vec3& end,
                                const BspPolygonFilter* filter, Vec3* hitPoint);

// The job record of "IntersectLine": the caller sets element, start and end.
struct WorldRayRecord {
  const CollisionElement* element = nullptr;
  Vec3 start;
  Vec3 end;
  const CollisionNode* hitNode = nullptr;
  Vec3 hitPoint;
  Plane plane;  // the hit polygon's, in model space
};

// Single-precision walk, no polygon filter: fills the last three fields and returns the hit node,
// or null (the fields then keep their values).
const CollisionNode* RayTestWorldGeometry(WorldRayRecord* record);

}  // namespace qv
