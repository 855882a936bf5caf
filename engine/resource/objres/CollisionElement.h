// Collision elements: the in-memory form of one world model's collision geometry, a BSP tree of
// convex polygons in model space, and its reader from the world collision data's stream.
//
// Who calls it: the world collision data loader (and tests, tools and fuzz targets) reads each
// element with CollisionElement::Read into blocks the caller owns; world models and segment
// queries read the element afterwards. The element does not own its blocks: they must outlive it.
//
// In-memory records keep fixed sizes so the loader can size its blocks from the totals alone:
// - a polygon is a 28-byte CollisionPolygon followed by n u32 vertex indices (28 + 4n bytes);
// - a node is 8 bytes {word offset of its polygon in the polygon block, link word}; the link word's
//   bits 0-24 give the distance in nodes to the front child, bit 29 says there is no front child,
//   bit 30 that there is no back child; the back child is always the next node;
// - vertices are Vec3s; polygon normals index the collision data's shared normal table.
//
// The stream is outside input (world files): Read checks every count against what the stream
// still holds and against each block's remaining capacity before writing, every index against
// its array, and that the nodes form one tree (each child lies after its parent and has exactly
// one parent). An element refused in any way is reset and the read answers false; the blocks'
// cursors are then left where they were.
//
// Threads: Read runs on the loader thread (the name registry must be thread-safe); the finished
// element is read-only and may be read from any thread.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "engine/core/math/Vec.h"
#include "engine/resource/core/ResourceHandle.h"

namespace qv {

class IStreamIn;

inline constexpr uint32_t kCollisionLinkDistanceMask = 0x1FFFFFF;
inline constexpr uint32_t kCollisionLinkNoFront = 1u << 29;
inline constexpr uint32_t kCollisionLinkNoBack = 1u << 30;
// Element names are read with the stream's counted string read into this many bytes.
inline constexpr uint32_t kCollisionElementNameCapacity = 260;
// Added to the largest centre-to-vertex distance of each polygon's bounding sphere.
inline constexpr float kCollisionSphereMargin = 0.1f;
// The render index of an element whose name the registry refused: no index names it.
inline constexpr uint16_t kCollisionNoRenderIndex = 0xFFFF;

struct CollisionPolygon {
  uint16_t id;
  uint8_t vertexCount;
  uint8_t surface;  // carried from the file
  Vec3 sphereCentre;
  float sphereRadius;
  float planeDistance;
  uint32_t normal;  // index into the normal table
  // followed by vertexCount u32 vertex indices

  const uint32_t* VertexIndices() const { return reinterpret_cast<const uint32_t*>(this + 1); }
  uint32_t* VertexIndices() { return reinterpret_cast<uint32_t*>(this + 1); }
};
static_assert(sizeof(CollisionPolygon) == 28);

struct CollisionNode {
  uint32_t polygon;  // word offset of the polygon record in the polygon block
  uint32_t link;
};
static_assert(sizeof(CollisionNode) == 8);

// A block the caller owns and the reader fills from its cursor on; the cursor moves past each
// element read. Base must be 4-byte aligned.
struct CollisionBlock {
  uint8_t* base = nullptr;
  size_t capacity = 0;  // bytes
  size_t used = 0;      // bytes
};

// Gives an element's name its render index (the renderer's named-instance table). Called on the
// loader thread.
class ICollisionNameRegistry {
 public:
  // The value's index among the values registered under the name hash, or -1 when the registry
  // refuses it (out of memory, or the name has run out of indices).
  virtual int32_t Register(uint32_t nameHash, uint32_t value) = 0;

 protected:
  ~ICollisionNameRegistry() = default;
};

struct CollisionElement {
  uint16_t flags = 0;  // bit 0: static
  Vec3 halfExtents{0.0f, 0.0f, 0.0f};
  Vec3 boxCenter{0.0f, 0.0f, 0.0f};
  ResourceHandleRef resource;  // the element's name; none without one
  // 0 without a name or a registry; kCollisionNoRenderIndex when the registry refused the name, as
  // 0 would claim the index of another instance of that name.
  uint16_t renderIndex = 0;
  float distanceSquared = FLT_MAX;
  // The name's value and distance as the file gives them (0 without a name): the value goes to the
  // name registry, the distance makes distanceSquared; kept for tools that show the element.
  uint32_t nameValue = 0;
  float nameDistance = 0.0f;
  const CollisionNode* root = nullptr;  // null without nodes
  uint32_t nodeCount = 0;
  const uint32_t* polygons = nullptr;  // the polygon block from this element's first record
  uint32_t polygonCount = 0;
  const Vec3* normals = nullptr;
  uint32_t normalCount = 0;
  const Vec3* vertices = nullptr;
  uint32_t vertexCount = 0;
  // The vertices' bounding box, set by Read when every vertex is finite: segment walks skip what
  // lies outside it. An element made otherwise has none and is walked whole.
  bool hasVertexBounds = false;
  Vec3 vertexMin{0.0f, 0.0f, 0.0f};
  Vec3 vertexMax{0.0f, 0.0f, 0.0f};

  const CollisionPolygon& PolygonAt(uint32_t wordOffset) const {
    return *reinterpret_cast<const CollisionPolygon*>(polygons + wordOffset);
  }
  const CollisionPolygon& NodePolygon(const CollisionNode& node) const { return PolygonAt(node.polygon); }

  // Reads one element (see the contract above). The normal table (normalCount entries) is kept
  // by pointer. registry may be null: the render index then stays 0.
  static bool Read(CollisionElement& element, IStreamIn& stream, const Vec3* normals, uint32_t normalCount,
                   CollisionBlock& polygonBlock, CollisionBlock& nodeBlock, CollisionBlock& vertexBlock,
                   ICollisionNameRegistry* registry = nullptr);
  static void Reset(CollisionElement& element);
};

// Bytes of the polygon block for p polygons holding i vertex indices in all.
constexpr uint64_t CollisionPolygonBytes(uint64_t polygons, uint64_t indices) {
  return sizeof(CollisionPolygon) * polygons + 4 * indices;
}

}  // namespace qv
