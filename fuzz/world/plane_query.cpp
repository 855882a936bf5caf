// The world-model plane query over hostile node arrays. The bytes give, field by field and
// little-endian (missing bytes read as zero): u16 node, polygon, vertex-index and vertex counts;
// the query point, radius, up to 8 planes and the model's placement; then the nodes {u32
// polygon, u32 link}, the polygons {u8 vertex count, u8 stop mark, f32 sphere centre and radius,
// plane normal and distance, u32 first index}, the vertex indices (u32) and vertices.
// Beyond never crashing or reading out of bounds: the walk ends, each polygon reaches the sink at
// most once, at most 1,024 of them, each with 3 to 40 vertices, and the answer says whether the
// sink stopped it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/world/worldmodel/PlaneQuery.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  template <typename T>
  T Read() {
    T value{};
    uint8_t bytes[sizeof(T)] = {};
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = pos_ < size_ ? data_[pos_++] : 0;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }
  qv::Vec3 ReadVec3() {
    const float x = Read<float>();
    const float y = Read<float>();
    const float z = Read<float>();
    return {x, y, z};
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

struct SinkState {
  std::vector<uint8_t> stopMarks;
  std::vector<uint8_t> seen;
  uint32_t calls = 0;
  bool stopped = false;
};

bool Sink(const qv::PlaneQueryPolygon& polygon, void* user) {
  auto* state = static_cast<SinkState*>(user);
  Check(!state->stopped);
  Check(polygon.vertexCount >= 3 && polygon.vertexCount <= qv::kPlaneQueryMaxVertices);
  Check(polygon.vertices != nullptr);
  Check(polygon.polygonId < state->seen.size());
  Check(state->seen[polygon.polygonId] == 0);
  state->seen[polygon.polygonId] = 1;
  ++state->calls;
  state->stopped = state->stopMarks[polygon.polygonId] == 0xFF;
  return !state->stopped;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  const uint32_t nodeCount = in.Read<uint16_t>() % 4096;
  const uint32_t polygonCount = in.Read<uint16_t>() % 4096;
  const uint32_t indexCount = in.Read<uint16_t>() % 8192;
  const uint32_t vertexCount = in.Read<uint16_t>() % 4096;

  qv::PlaneQuery query;
  query.point = in.ReadVec3();
  query.radius = in.Read<float>();
  std::vector<qv::Plane> planes(in.Read<uint8_t>() % 9);
  for (qv::Plane& plane : planes) {
    plane.normal = in.ReadVec3();
    plane.d = in.Read<float>();
  }
  query.planes = planes;
  query.modelToWorld.position = in.ReadVec3();
  query.modelToWorld.rotation = {in.Read<float>(), in.Read<float>(), in.Read<float>(), in.Read<float>()};

  std::vector<qv::BspNode> nodes(nodeCount);
  for (qv::BspNode& node : nodes) {
    node.polygon = in.Read<uint32_t>();
    node.link = in.Read<uint32_t>();
  }
  SinkState state;
  state.stopMarks.resize(polygonCount);
  state.seen.resize(polygonCount);
  std::vector<qv::BspPolygon> polygons(polygonCount);
  for (uint32_t i = 0; i < polygonCount; ++i) {
    qv::BspPolygon& polygon = polygons[i];
    polygon.id = static_cast<uint16_t>(i);  // the sink tells polygons apart by it
    polygon.vertexCount = in.Read<uint8_t>();
    state.stopMarks[i] = in.Read<uint8_t>();
    polygon.sphereCentre = in.ReadVec3();
    polygon.sphereRadius = in.Read<float>();
    polygon.plane.normal = in.ReadVec3();
    polygon.plane.d = in.Read<float>();
    polygon.firstIndex = in.Read<uint32_t>();
  }
  std::vector<uint32_t> indices(indexCount);
  for (uint32_t& index : indices) index = in.Read<uint32_t>();
  std::vector<qv::Vec3> vertices(vertexCount);
  for (qv::Vec3& vertex : vertices) vertex = in.ReadVec3();

  const qv::BspGeometryView view{nodes, polygons, indices, vertices};
  const int32_t result = qv::RunPlaneQuery(view, query, &Sink, &state);
  Check(state.calls <= qv::kPlaneQueryMaxPolygons);
  Check(result == (state.stopped ? qv::kPlaneQueryStopped : qv::kPlaneQueryDone));
  return 0;
}
