// The world-model plane query: which collision polygons of a world model lie near a point, each
// clipped to the front of a set of planes. The game module asks it through the engine client
// (IntersectWorldModelPlanes) to find the surfaces a sphere touches, e.g. for decals and footing.
//
// The geometry is a collision element's BSP in its in-memory form, seen through plain arrays
// that the collision-element loader fills:
// - nodes: {polygon index, link word}; the link word's low 25 bits give the distance (in nodes)
//   to the node's second child, bit 29 set means there is no second child, bit 30 set that there
//   is no first child; the first child is always the next node;
// - polygons: {id, vertex count, bounding sphere, plane, first entry in the vertex-index array};
//   a point p is in front of the plane when dot(normal, p) - d > 0;
// - vertex indices into the vertex array, and the vertices, all in model space.
//
// The arrays come from files, so nothing in them is trusted: a child, polygon or vertex index
// past its array, and a polygon of more than kPlaneQueryMaxVertices vertices, are skipped (a bad
// child with its subtree), and a node reached a second time is not walked again, so a hostile
// node array can neither read out of bounds nor make the walk loop or blow up.
//
// Threads: any; the query keeps its state on the stack and in its own buffers.
#pragma once

#include <cstdint>
#include <span>

#include "engine/core/math/Math.h"
#include "engine/core/math/Shapes.h"

namespace qv {

inline constexpr uint32_t kPlaneQueryMaxVertices = 40;
inline constexpr uint32_t kPlaneQueryMaxPolygons = 1024;
inline constexpr uint32_t kPlaneQueryStackSize = 64;

inline constexpr uint32_t kBspLinkDistanceMask = 0x1FFFFFF;
inline constexpr uint32_t kBspLinkNoSecondChild = 1u << 29;
inline constexpr uint32_t kBspLinkNoFirstChild = 1u << 30;

// Query results.
inline constexpr int32_t kPlaneQueryDone = 0;
inline constexpr int32_t kPlaneQueryStopped = 1;  // the callback answered false

struct BspNode {
  uint32_t polygon = 0;
  uint32_t link = 0;
};

struct BspPolygon {
  uint16_t id = 0;
  uint8_t vertexCount = 0;
  uint8_t surface = 0;
  Vec3 sphereCentre;
  float sphereRadius = 0.0f;
  Plane plane;
  uint32_t firstIndex = 0;  // into the vertex-index array
};

// A collision element's BSP as arrays; empty arrays are a world model without one.
struct BspGeometryView {
  std::span<const BspNode> nodes;
  std::span<const BspPolygon> polygons;
  std::span<const uint32_t> vertexIndices;
  std::span<const Vec3> vertices;
};

// What each surviving polygon is handed to: its clipped vertices and normal in world space, the
// polygon's id; false ends the query.
struct PlaneQueryPolygon {
  uint32_t vertexCount = 0;
  const Vec3* vertices = nullptr;
  Vec3 normal;
  uint16_t polygonId = 0;
};
using PlaneQuerySink = bool (*)(const PlaneQueryPolygon& polygon, void* user);

struct PlaneQuery {
  Vec3 point;  // world space
  float radius = 0.0f;
  std::span<const Plane> planes;  // world space, applied in order
  RigidTransform modelToWorld;    // the world model's model origin and rotation
};

// Walks the geometry from its first node (see the contract above): kPlaneQueryDone, or
// kPlaneQueryStopped when the sink answered false. Each polygon is offered at most once, at most
// kPlaneQueryMaxPolygons polygons per query.
int32_t RunPlaneQuery(const BspGeometryView& geometry, const PlaneQuery& query, PlaneQuerySink sink,
                      void* user);

}  // namespace qv
