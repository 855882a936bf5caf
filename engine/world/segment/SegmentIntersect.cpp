/*
 * Answers segment queries by keeping the nearest accepted hit in one QueryState that lives on the
 * stack for the query. SetUp derives the unit direction and the starting distance limit,
 * TestObject then judges the objects reported by the tree walk, or the single object given, and
 * Finish copies the winner out. TestObject runs its tests in a fixed order: flags, bounding
 * sphere, object filter, box or polygon test, distance, hit filter.
 */
#include "engine/world/segment/SegmentIntersect.h"

#include <cmath>

#include "engine/world/object/EngineObject.h"
#include "engine/world/quadtree/QuadTree.h"
#include "engine/world/segment/BspRayTest.h"
#include "engine/world/worldmodel/WorldModel.h"

namespace qv {
namespace {

constexpr uint32_t kInTreeFlags = 0x10 | 0x20;

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Sub(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
// The unit of t follows the direction: BoxTest passes the whole segment with a fraction,
// TestObject a unit vector with a distance.
Vec3 Along(const Vec3& start, const Vec3& direction, float t) {
  return Vec3{start.x + direction.x * t, start.y + direction.y * t, start.z + direction.z * t};
}

// Filled afresh for each object tested and copied to the state only on acceptance, so a refused
// object cannot disturb the best hit.
struct Candidate {
  Vec3 point;
  Plane plane;
  uint32_t info = kSegmentNoPolygon;
  uint32_t polygonId = 0;
};

struct QueryState {
  const SegmentQuery& query;
  Vec3 direction{};
  float length = 0;
  float startProjection = 0;
  float bestSquared = 0;
  bool found = false;
  CEngineObject* object = nullptr;
  Candidate hit{};
};

float Axis(const Vec3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// Box faces crossed from outside, x then y then z; then, when asked, a start inside the box.
bool BoxTest(const SegmentQuery& query, const Aabb& box, Candidate& out) {
  const Vec3& s = query.start;
  const Vec3& e = query.end;
  for (int axis = 0; axis < 3; ++axis) {
    const float s0 = Axis(s, axis);
    const float e0 = Axis(e, axis);
    float face = 0;
    float sign = 0;
    if (s0 < Axis(box.min, axis)) {
      face = Axis(box.min, axis);
      // Both ends lie beyond this face, so the segment cannot reach the box. Past this check e0
      // differs from s0, which keeps the division below from being by zero.
      if (e0 < face) return false;
      sign = -1;
    } else if (s0 > Axis(box.max, axis)) {
      face = Axis(box.max, axis);
      if (e0 > face) return false;
      sign = 1;
    } else {
      continue;
    }
    // With a face at 2, s0 = 0 and e0 = 8, t is 2 / 8 = 0.25 of the segment.
    const float t = (face - s0) / (e0 - s0);
    const Vec3 point = Along(s, Sub(e, s), t);
    const int a1 = (axis + 1) % 3;
    const int a2 = (axis + 2) % 3;
    // The comparisons are strict: a crossing exactly on the face's edge does not count.
    if (Axis(point, a1) > Axis(box.min, a1) && Axis(point, a1) < Axis(box.max, a1) &&
        Axis(point, a2) > Axis(box.min, a2) && Axis(point, a2) < Axis(box.max, a2)) {
      Vec3 normal{};
      (axis == 0 ? normal.x : (axis == 1 ? normal.y : normal.z)) = sign;
      out.point = point;
      // The plane distance is normal times point: a minimum face at 2 has normal -1 and distance
      // -2.
      out.plane = Plane{normal, sign * face};
      out.info = kSegmentNoPolygon;
      out.polygonId = 0;
      return true;
    }
  }
  if ((query.flags & kSegmentStartInside) != 0 && box.Contains(s)) {
    // The hit is the start itself, at distance 0, with a plane facing back along the segment.
    // SetUp has already refused zero length, so the division holds.
    Vec3 back = Sub(s, e);
    const float length = std::sqrt(Dot(back, back));
    back = Vec3{back.x / length, back.y / length, back.z / length};
    out.point = s;
    out.plane = Plane{back, Dot(back, s)};
    out.info = kSegmentNoPolygon;
    out.polygonId = 0;
    return true;
  }
  return false;
}

bool WorldModelTest(const SegmentQuery& query, const CWorldModel& model, Candidate& out) {
  const CollisionElement* element = model.GetElement();
  if (element == nullptr || element->root == nullptr) return false;
  const Matrix3x4& inverse = model.GetInverseMatrix();
  const Matrix3x4& placement = model.GetPlacementMatrix();
  const Vec3 start = inverse.TransformPoint(query.start);
  const Vec3 end = inverse.TransformPoint(query.end);
  const bool polygonMode = (query.flags & kSegmentPolygonMode) != 0;
  const BspPolygonFilter filter{query.polygonFilter, query.userDataA};
  Vec3 point;
  // The filter applies in polygon mode only; otherwise the nearest front-facing polygon wins. The
  // returned point is in model space.
  const CollisionNode* node = BspRayTest(*element, start, end, polygonMode ? &filter : nullptr, &point);
  if (node == nullptr) return false;
  const CollisionPolygon& polygon = element->NodePolygon(*node);
  const Vec3 normal = placement.TransformVector(element->normals[polygon.normal]);
  const Vec3 translation{placement.m[0][3], placement.m[1][3], placement.m[2][3]};
  out.point = placement.TransformPoint(point);
  // Moving the plane adds the translation's share along the normal: distance 5 with normal
  // (0,1,0), moved up by 100, gives 105. This relies on the placement's linear part being a pure
  // rotation.
  out.plane = Plane{normal, polygon.planeDistance + Dot(normal, translation)};
  out.info = polygonMode ? (kSegmentPolygonHit | polygon.id) : kSegmentNoPolygon;
  out.polygonId = polygon.id;
  return true;
}

void TestObject(CEngineObject* object, void* user) {
  QueryState& state = *static_cast<QueryState*>(user);
  const SegmentQuery& query = state.query;
  const bool inTree = (object->GetEngineFlags() & kInTreeFlags) != 0;
  if (!(inTree || (query.flags & kSegmentTreeOnly) == 0)) return;
  if (!((query.flags & kSegmentAllObjects) != 0 || object->HasState(kObjectStateStatic))) return;

  const float radius = object->GetBoundingRadius();
  const Vec3& centre = object->GetPosition();
  // Signed distance along the segment to the point nearest the centre: start x = 10, direction +x
  // and centre x = 13 give 3.
  const float t = Dot(state.direction, centre) - state.startProjection;
  if (t < -radius || t > state.length + radius) return;
  const Vec3 nearest = Sub(centre, Along(query.start, state.direction, t));
  // Strict, so an object with radius 0 is never hit.
  if (!(Dot(nearest, nearest) < radius * radius)) return;
  // Runs before the exact test, so the filter may be asked about objects the segment misses.
  if (query.objectFilter != nullptr && !query.objectFilter(object, query.userDataA)) return;

  Candidate candidate;
  const bool hit = object->GetKind() == kObjectKindWorldModel
                       ? WorldModelTest(query, static_cast<const CWorldModel&>(*object), candidate)
                       : BoxTest(query, object->GetBounds(), candidate);
  if (!hit) return;
  const Vec3 offset = Sub(candidate.point, query.start);
  const float distanceSquared = Dot(offset, offset);
  if (!(distanceSquared < state.bestSquared)) return;
  // Asked only about a hit that would become the best. A refusal leaves bestSquared alone, so a
  // farther object can still win.
  if (query.hitFilter != nullptr && !query.hitFilter(object, query.userDataB)) return;
  state.found = true;
  state.object = object;
  state.hit = candidate;
  state.bestSquared = distanceSquared;
}

// False for a zero-length segment.
bool SetUp(QueryState& state) {
  const Vec3 segment = Sub(state.query.end, state.query.start);
  state.length = std::sqrt(Dot(segment, segment));
  if (!(state.length > 0)) return false;
  state.direction = Vec3{segment.x / state.length, segment.y / state.length, segment.z / state.length};
  state.startProjection = Dot(state.direction, state.query.start);
  // A hit must be strictly nearer than the segment's end: at length 10 the limit is 100, and a hit
  // exactly at the end is refused.
  state.bestSquared = state.length * state.length;
  return true;
}

bool Finish(const QueryState& state, SegmentHit& hit) {
  if (!state.found) return false;
  hit.point = state.hit.point;
  hit.plane = state.hit.plane;
  hit.object = state.object;
  hit.info = state.hit.info;
  hit.polygonId = state.hit.polygonId;
  return true;
}

}  // namespace

bool IntersectSegment(const SegmentQuery& query, SegmentHit& hit, const CQuadTree& tree) {
  QueryState state{.query = query};
  if (!SetUp(state)) return false;
  tree.WalkSegment(query.start, query.end, &TestObject, &state);
  return Finish(state, hit);
}

// Bypasses the tree but not TestObject's flag checks, so kSegmentTreeOnly still refuses an object
// with neither in-tree flag.
bool IntersectSegmentWithObject(const SegmentQuery& query, SegmentHit& hit, CEngineObject* object) {
  if (object == nullptr) return false;
  QueryState state{.query = query};
  if (!SetUp(state)) return false;
  TestObject(object, &state);
  return Finish(state, hit);
}

}  // namespace qv
