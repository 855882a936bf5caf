// The world-model plane query over collision elements read from hostile streams. The bytes, little-
// endian (missing header bytes read as zero): a u8 normal count and the normals (3 x f32 each); the
// query point, radius, a u8 plane count (mod 9) and the planes (normal, distance), the model's
// position and rotation; then the element stream, read by CollisionElement::Read. An element the
// reader accepts is queried; each polygon's surface byte 0xFF marks one whose offer the sink stops.
// Beyond never crashing or reading out of bounds: the walk ends, each polygon reaches the sink at
// most once, at most 1,024 of them, each with 3 to 40 vertices, and the answer says whether the
// sink stopped it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/resource/objres/CollisionElement.h"
#include "engine/world/worldmodel/PlaneQuery.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

constexpr size_t kBlockBytes = 1 << 16;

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
  size_t Position() const { return pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

struct SinkState {
  std::vector<uint8_t> stopMarks;  // by polygon id, which the target makes the polygon's ordinal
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
  std::vector<qv::Vec3> normals(in.Read<uint8_t>());
  for (qv::Vec3& normal : normals) normal = in.ReadVec3();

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
  if (in.Position() >= size) return 0;

  std::vector<uint32_t> polygonWords(kBlockBytes / 4), nodeWords(kBlockBytes / 4), vertexWords(kBlockBytes / 4);
  qv::CollisionBlock polygonBlock{reinterpret_cast<uint8_t*>(polygonWords.data()), kBlockBytes, 0};
  qv::CollisionBlock nodeBlock{reinterpret_cast<uint8_t*>(nodeWords.data()), kBlockBytes, 0};
  qv::CollisionBlock vertexBlock{reinterpret_cast<uint8_t*>(vertexWords.data()), kBlockBytes, 0};
  qv::StreamInPtr stream(
      qv::CreateMemoryStreamIn(data + in.Position(), static_cast<uint32_t>(size - in.Position())));
  qv::CollisionElement element;
  if (!qv::CollisionElement::Read(element, *stream, normals.data(), static_cast<uint32_t>(normals.size()),
                                  polygonBlock, nodeBlock, vertexBlock)) {
    return 0;
  }

  // Ids from the file may repeat; renumbered, they tell the sink which polygon it was given (the
  // blocks hold far fewer than 65,536 polygons).
  SinkState state;
  state.stopMarks.resize(element.polygonCount);
  state.seen.resize(element.polygonCount);
  auto* words = reinterpret_cast<uint32_t*>(polygonBlock.base);
  uint32_t offset = 0;
  for (uint32_t p = 0; p < element.polygonCount; ++p) {
    auto* polygon = reinterpret_cast<qv::CollisionPolygon*>(words + offset);
    polygon->id = static_cast<uint16_t>(p);
    state.stopMarks[p] = polygon->surface;
    offset += sizeof(qv::CollisionPolygon) / 4 + polygon->vertexCount;
  }

  const int32_t result = qv::RunPlaneQuery(&element, query, &Sink, &state);
  Check(state.calls <= qv::kPlaneQueryMaxPolygons);
  Check(result == (state.stopped ? qv::kPlaneQueryStopped : qv::kPlaneQueryDone));
  return 0;
}
