// The collision-element reader over hostile streams, then ray walks through what it accepted.
// The bytes: a u8 normal count (the normals are unit axes, cycling), then the element stream.
// Beyond never crashing or reading out of bounds: a refused element is reset and leaves the block
// cursors alone; an accepted one fits the blocks, its nodes name real polygons, and ray walks
// through it end (single and double precision).
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/resource/objres/CollisionElement.h"
#include "engine/world/segment/BspRayTest.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

constexpr size_t kBlockBytes = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<qv::Vec3> normals(data[0]);
  for (size_t i = 0; i < normals.size(); ++i) {
    const float sign = (i / 3) % 2 == 0 ? 1.0f : -1.0f;
    normals[i] = qv::Vec3{i % 3 == 0 ? sign : 0.0f, i % 3 == 1 ? sign : 0.0f, i % 3 == 2 ? sign : 0.0f};
  }
  std::vector<uint32_t> polygons(kBlockBytes / 4), nodes(kBlockBytes / 4), vertices(kBlockBytes / 4);
  qv::CollisionBlock polygonBlock{reinterpret_cast<uint8_t*>(polygons.data()), kBlockBytes, 0};
  qv::CollisionBlock nodeBlock{reinterpret_cast<uint8_t*>(nodes.data()), kBlockBytes, 0};
  qv::CollisionBlock vertexBlock{reinterpret_cast<uint8_t*>(vertices.data()), kBlockBytes, 0};

  qv::StreamInPtr stream(qv::CreateMemoryStreamIn(data + 1, static_cast<uint32_t>(size - 1)));
  qv::CollisionElement element;
  const bool read = qv::CollisionElement::Read(element, *stream, normals.data(), static_cast<uint32_t>(normals.size()),
                                               polygonBlock, nodeBlock, vertexBlock);
  if (!read) {
    Check(element.root == nullptr && element.flags == 0 && !element.resource && element.nameValue == 0 &&
          element.nameDistance == 0.0f);
    Check(polygonBlock.used == 0 && nodeBlock.used == 0 && vertexBlock.used == 0);
    return 0;
  }
  Check(polygonBlock.used <= kBlockBytes && nodeBlock.used <= kBlockBytes && vertexBlock.used <= kBlockBytes);
  Check(nodeBlock.used == 8u * element.nodeCount);
  for (uint32_t i = 0; i < element.nodeCount; ++i) {
    const qv::CollisionPolygon& polygon = element.NodePolygon(element.root[i]);
    Check(polygon.vertexCount >= 3 && polygon.normal < element.normalCount);
    for (uint32_t k = 0; k < polygon.vertexCount; ++k) Check(polygon.VertexIndices()[k] < element.vertexCount);
  }
  const qv::Vec3 ends[][2] = {{{-100, 0.5f, 0.25f}, {100, -0.5f, 0.25f}},
                              {{0.3f, 100, 0.1f}, {0.2f, -100, -0.1f}},
                              {{0.1f, 0.2f, -100}, {-0.1f, 0.3f, 100}}};
  for (const auto& segment : ends) {
    qv::Vec3 point;
    qv::BspRayTest(element, segment[0], segment[1], nullptr, &point);
    qv::WorldRayRecord record;
    record.element = &element;
    record.start = segment[0];
    record.end = segment[1];
    qv::RayTestWorldGeometry(&record);
  }
  return 0;
}
