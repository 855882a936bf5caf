#include "engine/world/worldmodel/PlaneQuery.h"

#include <vector>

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
  PlaneQueryWalk(const BspGeometryView& geometry, const PlaneQuery& query, PlaneQuerySink sink, void* user)
      : geometry_(geometry),
        query_(query),
        sink_(sink),
        user_(user),
        nodeSeen_(geometry.nodes.size(), 0),
        polygonSeen_(geometry.polygons.size(), 0) {
    const Quaternion toModel = query.modelToWorld.rotation.Conjugate();
    localPoint_ = toModel.RotateVector(query.point - query.modelToWorld.position);
  }

  int32_t Run() {
    Push(0);
    while (pending_ > 0 && offered_ < kPlaneQueryMaxPolygons) {
      const uint32_t index = stack_[--pending_];
      // A tree reaches each node once; only a hostile node array reaches one again.
      if (nodeSeen_[index] != 0) continue;
      nodeSeen_[index] = 1;
      const BspNode& node = geometry_.nodes[index];
      if (node.polygon >= geometry_.polygons.size()) continue;  // no plane: the subtree is dropped
      const BspPolygon& polygon = geometry_.polygons[node.polygon];

      const bool hasFirst = (node.link & kBspLinkNoFirstChild) == 0;
      const bool hasSecond = (node.link & kBspLinkNoSecondChild) == 0;
      const uint64_t first = uint64_t{index} + 1;
      const uint64_t second = uint64_t{index} + (node.link & kBspLinkDistanceMask);
      const float d = polygon.plane.DistanceTo(localPoint_);
      if (d > query_.radius) {
        if (hasSecond) Push(second);
        continue;
      }
      if (d < -query_.radius) {
        if (hasFirst) Push(first);
        continue;
      }
      const float reach = polygon.sphereRadius + query_.radius;
      if ((localPoint_ - polygon.sphereCentre).LengthSquared() <= reach * reach &&
          polygonSeen_[node.polygon] == 0) {
        polygonSeen_[node.polygon] = 1;
        if (!Offer(polygon)) return kPlaneQueryStopped;
      }
      // The second first, so that the first child is taken next.
      if (hasSecond) Push(second);
      if (hasFirst) Push(first);
    }
    return kPlaneQueryDone;
  }

 private:
  // A child past the array, or one pushed while the stack is full, is dropped with its subtree.
  void Push(uint64_t index) {
    if (index >= geometry_.nodes.size() || pending_ == kPlaneQueryStackSize) return;
    stack_[pending_++] = static_cast<uint32_t>(index);
  }

  bool IsWellFormed(const BspPolygon& polygon) const {
    if (polygon.vertexCount > kPlaneQueryMaxVertices) return false;
    if (uint64_t{polygon.firstIndex} + polygon.vertexCount > geometry_.vertexIndices.size()) return false;
    for (uint32_t i = 0; i < polygon.vertexCount; ++i) {
      if (geometry_.vertexIndices[polygon.firstIndex + i] >= geometry_.vertices.size()) return false;
    }
    return true;
  }

  // False when the sink ended the query.
  bool Offer(const BspPolygon& polygon) {
    if (!IsWellFormed(polygon)) return true;
    ++offered_;
    Vec3* current = bufferA_;
    Vec3* other = bufferB_;
    uint32_t count = polygon.vertexCount;
    for (uint32_t i = 0; i < count; ++i) {
      const Vec3& v = geometry_.vertices[geometry_.vertexIndices[polygon.firstIndex + i]];
      current[i] = query_.modelToWorld.TransformPoint(v);
    }
    for (const Plane& plane : query_.planes) {
      const float distance = plane.DistanceTo(query_.point);
      if (distance < -query_.radius) return true;  // the point lies wholly behind
      if (distance > query_.radius) continue;      // wholly in front: nothing to cut
      count = ClipToFront(current, count, plane, other);
      if (count < 3) return true;
      Vec3* swap = current;
      current = other;
      other = swap;
    }
    if (count < 3) return true;  // a polygon of fewer vertices is no surface
    PlaneQueryPolygon out;
    out.vertexCount = count;
    out.vertices = current;
    out.normal = query_.modelToWorld.rotation.RotateVector(polygon.plane.normal);
    out.polygonId = polygon.id;
    return sink_(out, user_);
  }

  const BspGeometryView& geometry_;
  const PlaneQuery& query_;
  PlaneQuerySink sink_;
  void* user_;
  Vec3 localPoint_;
  std::vector<uint8_t> nodeSeen_;
  std::vector<uint8_t> polygonSeen_;
  uint32_t stack_[kPlaneQueryStackSize] = {};
  uint32_t pending_ = 0;
  uint32_t offered_ = 0;
  Vec3 bufferA_[kPlaneQueryMaxVertices];
  Vec3 bufferB_[kPlaneQueryMaxVertices];
};

}  // namespace

int32_t RunPlaneQuery(const BspGeometryView& geometry, const PlaneQuery& query, PlaneQuerySink sink,
                      void* user) {
  if (sink == nullptr || geometry.nodes.empty()) return kPlaneQueryDone;
  PlaneQueryWalk walk(geometry, query, sink, user);
  return walk.Run();
}

}  // namespace qv
