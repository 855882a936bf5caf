#include "engine/world/segment/BspRayTest.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "engine/core/job/JobDescriptors.h"

namespace qv {
namespace {

template <typename Real>
struct V3 {
  Real x, y, z;
  static V3 From(const Vec3& v) { return V3{Real(v.x), Real(v.y), Real(v.z)}; }
  Vec3 ToVec3() const { return Vec3{float(x), float(y), float(z)}; }
  V3 operator+(const V3& o) const { return V3{x + o.x, y + o.y, z + o.z}; }
  V3 operator-(const V3& o) const { return V3{x - o.x, y - o.y, z - o.z}; }
  V3 operator*(Real s) const { return V3{x * s, y * s, z * s}; }
  Real Dot(const V3& o) const { return x * o.x + y * o.y + z * o.z; }
  V3 Cross(const V3& o) const { return V3{y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
};

template <typename Real>
bool PointInPolygon(const CollisionElement& element, const CollisionPolygon& polygon, const V3<Real>& p) {
  const V3<Real> toCentre = p - V3<Real>::From(polygon.sphereCentre);
  const Real radius = Real(polygon.sphereRadius);
  // Every test here refuses unless its comparison holds, so a point or a plane that is not a
  // number (an infinite normal from a file, a crossing that overflowed single precision) is
  // inside nothing.
  if (!(toCentre.Dot(toCentre) <= radius * radius)) return false;
  const V3<Real> n = V3<Real>::From(element.normals[polygon.normal]);
  const uint32_t* indices = polygon.VertexIndices();
  V3<Real> previous = V3<Real>::From(element.vertices[indices[polygon.vertexCount - 1]]);
  uint32_t edges = 0;
  for (uint32_t i = 0; i < polygon.vertexCount; ++i) {
    const V3<Real> current = V3<Real>::From(element.vertices[indices[i]]);
    const V3<Real> e = current - previous;
    const V3<Real> fromStart = p - previous;
    previous = current;
    const Real length = std::sqrt(e.Dot(e));
    if (!(length > Real(0))) continue;  // a zero-length edge bounds nothing (and would divide by 0)
    ++edges;
    if (!(e.Cross(n).Dot(fromStart) / length >= -Real(kPolygonEdgeTolerance))) return false;
  }
  // A polygon collapsed onto a line or a point has no inside.
  return edges >= 3;
}

// Pending work of the walk: a subtree with its segment, or (polygon check) the polygon of `node`
// at point `start`.
template <typename Real>
struct Task {
  uint32_t node;
  bool polygonCheck;
  V3<Real> start;
  V3<Real> end;
};

template <typename Real>
class TaskStack {
 public:
  void Push(const Task<Real>& task) {
    if (size_ < kInline) {
      inline_[size_] = task;
    } else {
      spill_.push_back(task);
    }
    ++size_;
  }
  Task<Real> Pop() {
    --size_;
    if (size_ < kInline) return inline_[size_];
    Task<Real> task = spill_.back();
    spill_.pop_back();
    return task;
  }
  bool Empty() const { return size_ == 0; }

 private:
  static constexpr uint32_t kInline = 96;
  Task<Real> inline_[kInline];
  std::vector<Task<Real>> spill_;  // only for trees deeper than the inline room
  uint32_t size_ = 0;
};

// Clips [start, end] to the element's vertex bounds grown by kBoundsMargin; false when nothing is
// left. Every polygon point a hit can lie on (within the edge tolerance) is inside.
constexpr double kBoundsMargin = 1.0;

template <typename Real>
bool ClipToVertexBounds(const CollisionElement& element, V3<Real>& start, V3<Real>& end) {
  if (!element.hasVertexBounds) return true;
  const Real lo[3] = {Real(element.vertexMin.x) - Real(kBoundsMargin), Real(element.vertexMin.y) - Real(kBoundsMargin),
                      Real(element.vertexMin.z) - Real(kBoundsMargin)};
  const Real hi[3] = {Real(element.vertexMax.x) + Real(kBoundsMargin), Real(element.vertexMax.y) + Real(kBoundsMargin),
                      Real(element.vertexMax.z) + Real(kBoundsMargin)};
  const Real s[3] = {start.x, start.y, start.z};
  const Real d[3] = {end.x - start.x, end.y - start.y, end.z - start.z};
  Real enter = Real(0);
  Real exit = Real(1);
  for (int axis = 0; axis < 3; ++axis) {
    if (d[axis] == Real(0)) {
      if (s[axis] < lo[axis] || s[axis] > hi[axis]) return false;
      continue;
    }
    Real t0 = (lo[axis] - s[axis]) / d[axis];
    Real t1 = (hi[axis] - s[axis]) / d[axis];
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    exit = std::min(exit, t1);
  }
  if (!(enter <= exit)) return false;
  const V3<Real> from = start;
  const V3<Real> along = end - start;
  if (enter > Real(0)) start = from + along * enter;
  if (exit < Real(1)) end = from + along * exit;
  return true;
}

template <typename Real>
const CollisionNode* Walk(const CollisionElement& element, V3<Real> start, V3<Real> end, const BspPolygonFilter* filter,
                          V3<Real>* hitPoint) {
  if (element.root == nullptr || element.nodeCount == 0) return nullptr;
  if (!ClipToVertexBounds(element, start, end)) return nullptr;
  V3<Real> direction = end - start;
  const Real length = std::sqrt(direction.Dot(direction));
  if (!(length > Real(0))) return nullptr;
  const V3<Real> overlap = direction * (Real(1) / length);
  const CollisionNode* nodes = element.root;
  // Polygons the filter refused, offered once only; a set, as a crafted element can file one ray's
  // crossings many times over.
  std::unordered_set<uint32_t> refused;

  // Work comes off the stack front to back, but a near side's sub-segment reaches a unit past its
  // split, so its hit may lie beyond one the far side or the split polygon still holds: the walk
  // keeps the nearest hit and drops only work that starts at or beyond it.
  const CollisionNode* best = nullptr;
  Real bestAlong = Real(0);
  TaskStack<Real> stack;
  stack.Push(Task<Real>{0, false, start, end});
  while (!stack.Empty()) {
    const Task<Real> task = stack.Pop();
    const Real taskAlong = (task.start - start).Dot(overlap);
    if (best != nullptr && taskAlong >= bestAlong) continue;
    const CollisionNode& node = nodes[task.node];
    const CollisionPolygon& polygon = element.NodePolygon(node);
    if (task.polygonCheck) {
      if (!PointInPolygon(element, polygon, task.start)) continue;
      if (filter != nullptr && filter->filter != nullptr) {
        if (refused.contains(node.polygon)) continue;
        if (!filter->filter(SegmentPolygonInfo{polygon.id, 1}, filter->userDataA, task.start.ToVec3())) {
          refused.insert(node.polygon);
          continue;
        }
      }
      *hitPoint = task.start;
      best = &node;
      bestAlong = taskAlong;
      continue;
    }
    const bool hasFront = (node.link & kCollisionLinkNoFront) == 0;
    const bool hasBack = (node.link & kCollisionLinkNoBack) == 0;
    const uint32_t front = task.node + (node.link & kCollisionLinkDistanceMask);
    const uint32_t back = task.node + 1;
    const V3<Real> n = V3<Real>::From(element.normals[polygon.normal]);
    const Real d = Real(polygon.planeDistance);
    const Real f = n.Dot(task.start) - d;
    const Real g = n.Dot(task.end) - d;
    if (std::min(f, g) > Real(0)) {
      if (hasFront) stack.Push(Task<Real>{front, false, task.start, task.end});
      continue;
    }
    if (std::max(f, g) < Real(0)) {
      if (hasBack) stack.Push(Task<Real>{back, false, task.start, task.end});
      continue;
    }
    Real t = f == g ? Real(0) : f / (f - g);
    t = std::clamp(t, Real(0), Real(1));
    const V3<Real> hit = task.start + (task.end - task.start) * t;
    // The overlap reaches across the split only: never behind the segment's start or past its
    // end, where a polygon filed on both sides of the split would be hit off the segment.
    const Real along = (hit - start).Dot(overlap);
    const V3<Real> farStart = along > Real(1) ? hit - overlap : start;
    const V3<Real> nearEnd = along + Real(1) < length ? hit + overlap : end;
    const bool fromFront = f >= Real(0);
    // Only a segment that goes from the plane's front to its back meets the polygon: one that
    // starts on the plane and rises from it, or lies in it, touches the plane without crossing.
    const bool frontToBack = fromFront && f > g;
    const bool hasNear = fromFront ? hasFront : hasBack;
    const bool hasFar = fromFront ? hasBack : hasFront;
    const uint32_t nearChild = fromFront ? front : back;
    const uint32_t farChild = fromFront ? back : front;
    // Pushed in reverse: the near side first, then this polygon (front hits only), then the far side.
    if (hasFar) stack.Push(Task<Real>{farChild, false, farStart, task.end});
    if (frontToBack) stack.Push(Task<Real>{task.node, true, hit, hit});
    if (hasNear) stack.Push(Task<Real>{nearChild, false, task.start, nearEnd});
  }
  return best;
}

void RunIntersectLineJob(void* argument) { RayTestWorldGeometry(static_cast<WorldRayRecord*>(argument)); }

// Linking the segment queries gives the "IntersectLine" jobs their work.
const bool gIntersectLineInstalled = [] {
  InstallIntersectLineWork(&RunIntersectLineJob);
  return true;
}();

}  // namespace

const CollisionNode* BspRayTest(const CollisionElement& element, const Vec3& start, const Vec3& end,
                                const BspPolygonFilter* filter, Vec3* hitPoint) {
  V3<double> point{};
  const CollisionNode* node = Walk<double>(element, V3<double>::From(start), V3<double>::From(end), filter, &point);
  if (node != nullptr && hitPoint != nullptr) *hitPoint = point.ToVec3();
  return node;
}

const CollisionNode* RayTestWorldGeometry(WorldRayRecord* record) {
  if (record == nullptr || record->element == nullptr) return nullptr;
  V3<float> point{};
  const CollisionElement& element = *record->element;
  const CollisionNode* node =
      Walk<float>(element, V3<float>::From(record->start), V3<float>::From(record->end), nullptr, &point);
  if (node == nullptr) return nullptr;
  const CollisionPolygon& polygon = element.NodePolygon(*node);
  record->hitNode = node;
  record->hitPoint = point.ToVec3();
  record->plane = Plane{element.normals[polygon.normal], polygon.planeDistance};
  return node;
}

}  // namespace qv
