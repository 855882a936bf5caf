/*
 * Reads one collision element from a stream into three caller-owned blocks and derives its
 * bounding volumes. Read takes the header and counts, tests them against the stream and the
 * blocks, then reads the polygon vertex counts, polygon records, nodes and vertices in that order.
 * ValidLinks checks the finished node array; ComputeSpheres and ComputeVertexBounds run last,
 * since they need the vertices. The element's fields and the block cursors are set only after the
 * last check that can refuse, so a refused element leaves nothing behind but unclaimed bytes past
 * the cursors.
 */
#include "engine/resource/objres/CollisionElement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "engine/resource/core/HandleTable.h"

namespace qv {
namespace {

constexpr uint32_t kVertexCountChunk = 1024;
// File bytes per polygon before its vertex indices, per vertex index, per node and per vertex.
constexpr uint64_t kFilePolygonBytes = 1 + 12;
constexpr uint64_t kFileIndexBytes = 4;
constexpr uint64_t kFileNodeBytes = 8;
constexpr uint64_t kFileVertexBytes = 12;

// The value starts at zero, and a failed read is not reported here: callers must ask the stream's
// HasError before they rely on it.
template <typename T>
T ReadValue(IStreamIn& stream) {
  T value{};
  stream.Read(&value, sizeof(value));
  return value;
}

Vec3 ReadVec3(IStreamIn& stream) {
  float v[3] = {};
  stream.Read(v, sizeof(v));
  return Vec3{v[0], v[1], v[2]};
}

// used is compared with capacity first so that the subtraction cannot wrap. A block without a base
// passes only when nothing is to be stored, which is why the null pointers formed in Read are
// never written through.
bool HasRoom(const CollisionBlock& block, uint64_t bytes) {
  return block.base != nullptr ? block.used <= block.capacity && bytes <= block.capacity - block.used : bytes == 0;
}

// Each child lies after its parent inside the node array, and every node but the first has
// exactly one parent: the nodes form one tree, so every walk from the root ends.
bool ValidLinks(const CollisionNode* nodes, uint32_t count) {
  std::vector<uint8_t> parents(count, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t link = nodes[i].link;
    if ((link & kCollisionLinkNoFront) == 0) {
      const uint32_t distance = link & kCollisionLinkDistanceMask;
      // Keeps the front child inside the array: with 4 nodes, node 1 may reach at most 4 - 1 - 1 =
      // 2 nodes ahead, which is node 3. A distance of 0 would make the node its own child.
      if (distance < 1 || distance > count - 1 - i) return false;
      if (++parents[i + distance] > 1) return false;
    }
    if ((link & kCollisionLinkNoBack) == 0) {
      if (i + 1 >= count) return false;
      // Also catches a node whose front distance is 1 and which has a back child too: both links
      // would lead to node i + 1.
      if (++parents[i + 1] > 1) return false;
    }
  }
  // The root needs no test, since links only lead forward. With one earlier parent each, the other
  // nodes all trace back to node 0.
  for (uint32_t i = 1; i < count; ++i) {
    if (parents[i] != 1) return false;
  }
  return true;
}

// Centres each sphere on the polygon's bounding box, then takes the farthest vertex. For (0,0,0),
// (2,0,0), (0,2,0) the centre is (1,1,0), the largest squared distance 2 and the radius about
// 1.414 + 0.1. Needs at least one vertex per polygon and indices within the vertex array; Read has
// checked both.
void ComputeSpheres(CollisionElement& element, uint8_t* polygonBase) {
  uint32_t offset = 0;
  auto* words = reinterpret_cast<uint32_t*>(polygonBase);
  for (uint32_t p = 0; p < element.polygonCount; ++p) {
    auto* polygon = reinterpret_cast<CollisionPolygon*>(words + offset);
    const uint32_t* indices = polygon->VertexIndices();
    Vec3 lo = element.vertices[indices[0]];
    Vec3 hi = lo;
    for (uint32_t k = 1; k < polygon->vertexCount; ++k) {
      const Vec3& v = element.vertices[indices[k]];
      lo = Vec3{std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
      hi = Vec3{std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    const Vec3 centre{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    float largest = 0.0f;
    for (uint32_t k = 0; k < polygon->vertexCount; ++k) {
      const Vec3& v = element.vertices[indices[k]];
      const Vec3 d{v.x - centre.x, v.y - centre.y, v.z - centre.z};
      largest = std::max(largest, d.LengthSquared());
    }
    polygon->sphereCentre = centre;
    polygon->sphereRadius = std::sqrt(largest) + kCollisionSphereMargin;
    // Counted in 4-byte words: 28 / 4 = 7 for the record plus one per index, so a triangle takes
    // 10. Must match the step used in Read.
    offset += sizeof(CollisionPolygon) / 4 + polygon->vertexCount;
  }
}

void ComputeVertexBounds(CollisionElement& element) {
  if (element.vertexCount == 0) return;
  Vec3 lo = element.vertices[0];
  Vec3 hi = lo;
  for (uint32_t v = 0; v < element.vertexCount; ++v) {
    const Vec3& p = element.vertices[v];
    // One infinite or NaN coordinate leaves the element without bounds, because a box from such
    // values could wrongly exclude geometry.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
    lo = Vec3{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = Vec3{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  element.hasVertexBounds = true;
  element.vertexMin = lo;
  element.vertexMax = hi;
}

}  // namespace

void CollisionElement::Reset(CollisionElement& element) {
  element.resource.Reset();
  element.renderIndex = 0;
  element.flags = 0;
  element.distanceSquared = FLT_MAX;
  element.nameValue = 0;
  element.nameDistance = 0.0f;
  element.root = nullptr;
  element.nodeCount = 0;
  element.polygons = nullptr;
  element.polygonCount = 0;
  element.normals = nullptr;
  element.normalCount = 0;
  element.vertices = nullptr;
  element.vertexCount = 0;
  element.hasVertexBounds = false;
  element.vertexMin = Vec3{};
  element.vertexMax = Vec3{};
  element.halfExtents = Vec3{};
  element.boxCenter = Vec3{};
}

bool CollisionElement::Read(CollisionElement& element, IStreamIn& stream, const Vec3* normals, uint32_t normalCount,
                            CollisionBlock& polygonBlock, CollisionBlock& nodeBlock, CollisionBlock& vertexBlock,
                            ICollisionNameRegistry* registry) {
  Reset(element);
  const auto refuse = [&element] {
    Reset(element);
    return false;
  };
  // Makes a missing normal table an empty one, so that any polygon is refused by the normal index
  // check below.
  if (normals == nullptr) normalCount = 0;

  const uint32_t flags = ReadValue<uint32_t>(stream);
  const uint32_t vertexCount = ReadValue<uint32_t>(stream);
  const uint32_t polygonCount = ReadValue<uint32_t>(stream);
  const uint32_t indexCount = ReadValue<uint32_t>(stream);
  const uint32_t nodeCount = ReadValue<uint32_t>(stream);

  char name[kCollisionElementNameCapacity];
  name[0] = '\0';
  const uint32_t nameLength = stream.ReadString16(name, sizeof(name));
  if (nameLength + 1 > sizeof(name)) return refuse();
  uint32_t nameValue = 0;
  float nameDistance = 0.0f;
  // These two values are in the stream only behind a non-empty name; reading them without one
  // would shift everything after.
  if (nameLength > 0) {
    nameValue = ReadValue<uint32_t>(stream);
    nameDistance = ReadValue<float>(stream);
  }
  const Vec3 halfExtents = ReadVec3(stream);
  const Vec3 boxCenter = ReadVec3(stream);
  if (stream.HasError()) return refuse();

  // Counts from the file: bounded by what the stream still holds before anything is sized from
  // them, then by each block's remaining room.
  if (indexCount < 3ull * polygonCount || indexCount > 255ull * polygonCount) return refuse();
  // The farthest link runs from node 0 to the last node, so the last index must fit the link's
  // distance bits.
  if (nodeCount > kCollisionLinkDistanceMask + 1ull) return refuse();
  const uint64_t position = stream.Tell();
  const uint64_t size = stream.Size();
  // One triangle with one node and three vertices needs 13 + 12 + 8 + 36 = 69 bytes. The sum is
  // 64-bit, so large 32-bit counts do not wrap it.
  const uint64_t needed = kFilePolygonBytes * polygonCount + kFileIndexBytes * indexCount +
                          kFileNodeBytes * nodeCount + kFileVertexBytes * vertexCount;
  if (position > size || needed > size - position) return refuse();
  const uint64_t polygonBytes = CollisionPolygonBytes(polygonCount, indexCount);
  const uint64_t nodeBytes = sizeof(CollisionNode) * uint64_t{nodeCount};
  const uint64_t vertexBytes = sizeof(Vec3) * uint64_t{vertexCount};
  if (!HasRoom(polygonBlock, polygonBytes) || !HasRoom(nodeBlock, nodeBytes) || !HasRoom(vertexBlock, vertexBytes)) {
    return refuse();
  }

  // Vertex counts: each polygon at least a triangle, together exactly the index count.
  std::vector<uint8_t> counts(polygonCount);
  for (uint32_t done = 0; done < polygonCount;) {
    const uint32_t chunk = std::min(kVertexCountChunk, polygonCount - done);
    stream.Read(counts.data() + done, chunk);
    done += chunk;
  }
  if (stream.HasError()) return refuse();
  uint64_t countSum = 0;
  for (uint8_t n : counts) {
    if (n < 3) return refuse();
    countSum += n;
  }
  // The block's room was tested with indexCount, while the records below are laid out by the
  // single counts. Only when both agree do the records fill exactly polygonBytes: counts 3 and 4
  // give 2 * 28 + 4 * 7 = 84 bytes.
  if (countSum != indexCount) return refuse();

  uint8_t* polygonBase = polygonBlock.base != nullptr ? polygonBlock.base + polygonBlock.used : nullptr;
  auto* polygonWords = reinterpret_cast<uint32_t*>(polygonBase);
  // The file's nodes name polygons by index, the nodes in memory by word offset; this table
  // translates. After a first triangle, polygon 1 lies at offset 10.
  std::vector<uint32_t> polygonOffsets(polygonCount);
  uint32_t offset = 0;
  for (uint32_t p = 0; p < polygonCount; ++p) {
    const uint8_t surface = ReadValue<uint8_t>(stream);
    ReadValue<uint8_t>(stream);  // reserved
    const uint16_t id = ReadValue<uint16_t>(stream);
    const uint32_t normal = ReadValue<uint32_t>(stream);
    const float planeDistance = ReadValue<float>(stream);
    if (stream.HasError() || normal >= normalCount) return refuse();
    // The sphere stays zero for now, because the vertices come later in the stream.
    auto* polygon = new (polygonWords + offset) CollisionPolygon{id, counts[p], surface, Vec3{}, 0.0f, planeDistance, normal};
    uint32_t* indices = polygon->VertexIndices();
    stream.Read(indices, 4u * counts[p]);
    if (stream.HasError()) return refuse();
    for (uint32_t k = 0; k < counts[p]; ++k) {
      if (indices[k] >= vertexCount) return refuse();
    }
    polygonOffsets[p] = offset;
    offset += sizeof(CollisionPolygon) / 4 + counts[p];
  }

  auto* nodes = nodeBlock.base != nullptr ? reinterpret_cast<CollisionNode*>(nodeBlock.base + nodeBlock.used) : nullptr;
  for (uint32_t i = 0; i < nodeCount; ++i) {
    const uint32_t polygonIndex = ReadValue<uint32_t>(stream);
    const uint32_t link = ReadValue<uint32_t>(stream);
    if (stream.HasError() || polygonIndex >= polygonCount) return refuse();
    nodes[i] = CollisionNode{polygonOffsets[polygonIndex], link};
  }
  // Runs on the complete array, as links point forward to nodes that must have been read.
  if (nodeCount > 0 && !ValidLinks(nodes, nodeCount)) return refuse();

  auto* vertices = vertexBlock.base != nullptr ? reinterpret_cast<Vec3*>(vertexBlock.base + vertexBlock.used) : nullptr;
  for (uint32_t v = 0; v < vertexCount; ++v) vertices[v] = ReadVec3(stream);
  if (stream.HasError()) return refuse();

  // Keeps the low 16 bits of the file's 32-bit flags. No check follows that could still refuse the
  // element.
  element.flags = static_cast<uint16_t>(flags);
  element.halfExtents = halfExtents;
  element.boxCenter = boxCenter;
  element.root = nodeCount > 0 ? nodes : nullptr;
  element.nodeCount = nodeCount;
  element.polygons = polygonCount > 0 ? polygonWords : nullptr;
  element.polygonCount = polygonCount;
  element.normals = normalCount > 0 ? normals : nullptr;
  element.normalCount = normalCount;
  element.vertices = vertexCount > 0 ? vertices : nullptr;
  element.vertexCount = vertexCount;
  // Reads element.vertices, so it must come after the assignments above.
  ComputeSpheres(element, polygonBase);
  ComputeVertexBounds(element);

  if (nameLength > 0) {
    GetResourceHandle(name, element.resource);
    if (registry != nullptr) {
      const int32_t index = registry->Register(ComputeNameHash(name, 0), nameValue);
      // Indices 0 to 65534 are kept. A refusal (-1), or an index that would collide with the
      // marker or not fit 16 bits, becomes kCollisionNoRenderIndex.
      element.renderIndex = index >= 0 && index < kCollisionNoRenderIndex ? static_cast<uint16_t>(index)
                                                                            : kCollisionNoRenderIndex;
    }
    // Zero, negative and NaN distances leave distanceSquared at FLT_MAX; a distance of 50 gives
    // 2500.
    if (nameDistance > 0.0f) element.distanceSquared = nameDistance * nameDistance;
    element.nameValue = nameValue;
    element.nameDistance = nameDistance;
  }
  // Claims the bytes written above, so that the next element starts behind this one.
  polygonBlock.used += polygonBytes;
  nodeBlock.used += nodeBytes;
  vertexBlock.used += vertexBytes;
  return true;
}

}  // namespace qv
