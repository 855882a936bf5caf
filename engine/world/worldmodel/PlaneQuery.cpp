#include "engine/world/worldmodel/PlaneQuery.h"

#include <algorithm>
#include <vector>

#include "engine/resource/objres/CollisionElement.h"

namespace qv {

namespace {

// Sutherland-Hodgman against one plane, keeping the front side (points on the plane stay). Writes
// at most kPlaneQueryMaxVertices vertices; answers how many.
uint32_t ClipToFront(const Vec3* in, uint32_t count, const Plane& plane, Vec3* out) {
  uint32_t written = 0;
  auto emit = [&](const Vec3& v) {
    if (written < kPlaneQueryMaxVertices) out[written++] = v;
  };
  for (uint32_t i = 0; i < count; ++i) {
    const Vec3& current = in[i];
    const Vec3& previous = in[i == 0 ? count - 1 : i - 1];
    const float dc = plane.DistanceTo(current);
    const float dp = plane.DistanceTo(previous);
    // Only an edge from one strict side to the other makes a new vertex: a vertex on the plane is
    // kept as it is, and never twice.
    if ((dp > 0.0f && dc < 0.0f) || (dp < 0.0f && dc > 0.0f)) {
      const float t = dp / (dp - dc);
      emit(previous + t * (current - previous));
    }
    if (dc >= 0.0f) emit(current);
  }
  return written;
}

class PlaneQueryWalk {
 public:
  PlaneQueryWalk(const CollisionElement& element, const PlaneQuery& query, PlaneQuerySink sink, void* user)
      : element_(element), query_(query), sink_(sink), user_(user) {
    const Quaternion toModel = query.modelToWorld.rotation.Conjugate();
    localPoint_ = toModel.RotateVector(query.point - query.modelToWorld.position);
  }

  int32_t Run() {
    Push(0);
    while (pending_ > 0 && offered_ < kPlaneQueryMaxPolygons) {
      const uint32_t index = stack_[--pending_];
      const CollisionNode& node = element_.root[index];
      const CollisionPolygon& polygon = element_.NodePolygon(node);

      const bool hasFirst = (node.link & kCollisionLinkNoBack) == 0;
      const bool hasSecond = (node.link & kCollisionLinkNoFront) == 0;
      const uint64_t first = uint64_t{index} + 1;
      const uint64_t second = uint64_t{index} + (node.link & kCollisionLinkDistanceMask);
      const Plane plane{element_.normals[polygon.normal], polygon.planeDistance};
      const float d = plane.DistanceTo(localPoint_);
      if (d > query_.radius) {
        if (hasSecond) Push(second);
        continue;
      }
      if (d < -query_.radius) {
        if (hasFirst) Push(first);
        continue;
      }
      const float reach = polygon.sphereRadius + query_.radius;
      if ((localPoint_ - polygon.sphereCentre).LengthSquared() <= reach * reach && FirstVisit(node.polygon)) {
        if (!Offer(polygon, plane.normal)) return kPlaneQueryStopped;
      }
      // The second first, so that the first child is taken next.
      if (hasSecond) Push(second);
      if (hasFirst) Push(first);
    }
    return kPlaneQueryDone;
  }

 private:
  // A child pushed while the stack is full is dropped with its subtree. The reader keeps children
  // inside the node array; the check costs nothing and keeps the walk in bounds regardless.
  void Push(uint64_t index) {
    if (index >= element_.nodeCount || pending_ == kPlaneQueryStackSize) return;
    stack_[pending_++] = static_cast<uint32_t>(index);
  }

  // Nodes may share a polygon (the BSP builder files a polygon straddling a split on both
  // sides); each is offered once. The set stays small: it holds only polygons near the point.
  bool FirstVisit(uint32_t polygonOffset) {
    const auto at = std::lower_bound(seen_.begin(), seen_.end(), polygonOffset);
    if (at != seen_.end() && *at == polygonOffset) return false;
    seen_.insert(at, polygonOffset);
    return true;
  }

  // False when the sink ended the query.
  bool Offer(const CollisionPolygon& polygon, const Vec3& modelNormal) {
    if (polygon.vertexCount > kPlaneQueryMaxVertices) return true;
    ++offered_;
    Vec3* current = bufferA_;
    Vec3* other = bufferB_;
    uint32_t count = polygon.vertexCount;
    const uint32_t* indices = polygon.VertexIndices();
    for (uint32_t i = 0; i < count; ++i) current[i] = query_.modelToWorld.TransformPoint(element_.vertices[indices[i]]);
    for (const Plane& plane : query_.planes) {
      const float distance = plane.DistanceTo(query_.point);
      if (distance < -query_.radius) return true;  // the point lies wholly behind
      if (distance > query_.radius) continue;      // wholly in front: nothing to cut
      count = ClipToFront(current, count, plane, other);
      if (count < 3) return true;
      std::swap(current, other);
    }
    if (count < 3) return true;  // a polygon of fewer vertices is no surface
    PlaneQueryPolygon out;
    out.vertexCount = count;
    out.vertices = current;
    out.normal = query_.modelToWorld.rotation.RotateVector(modelNormal);
    out.polygonId = polygon.id;
    return sink_(out, user_);
  }

  const CollisionElement& element_;
  const PlaneQuery& query_;
  PlaneQuerySink sink_;
  void* user_;
  Vec3 localPoint_;
  std::vector<uint32_t> seen_;  // polygon word offsets, sorted
  uint32_t stack_[kPlaneQueryStackSize] = {};
  uint32_t pending_ = 0;
  uint32_t offered_ = 0;
  Vec3 bufferA_[kPlaneQueryMaxVertices];
  Vec3 bufferB_[kPlaneQueryMaxVertices];
};

}  // namespace

int32_t RunPlaneQuery(const CollisionElement* element, const PlaneQuery& query, PlaneQuerySink sink, void* user) {
  if (sink == nullptr || element == nullptr || element->root == nullptr || element->nodeCount == 0) {
    return kPlaneQueryDone;
  }
  PlaneQueryWalk walk(*element, query, sink, user);
  return walk.Run();
}

}  // namespace qv
