// The world-model plane query: which collision polygons of a world model lie near a point, each
// clipped to the front of a set of planes. The game module asks it through the engine client
// (IntersectWorldModelPlanes) to find the surfaces a sphere touches, e.g. for decals and footing.
//
// The geometry is the world model's CollisionElement as it lies in the collision data's blocks:
// its 8-byte nodes {polygon word offset, link word}, its polygon records with their vertex
// indices, its vertices and the shared normal table. A node's first child is the next node (the
// element's back child, absent with kCollisionLinkNoBack) and its second child lies the link's
// distance further on (the front child, absent with kCollisionLinkNoFront); a point is in front
// of a polygon's plane when dot(normal, p) - planeDistance > 0.
//
// CollisionElement::Read has already checked every index and that the nodes form one tree, so the
// walk only keeps itself bounded: pending nodes sit on a fixed stack of kPlaneQueryStackSize (a
// node pushed onto a full stack is dropped with its subtree), a polygon of more than
// kPlaneQueryMaxVertices vertices is never offered, and at most kPlaneQueryMaxPolygons polygons
// are offered per query.
//
// Threads: any; the element is read only and the query keeps its state on the stack and in its
// own buffers.
#pragma once

#include <cstdint>
#include <span>

#include "engine/core/math/Math.h"
#include "engine/core/math/Shapes.h"

namespace qv {

struct CollisionElement;

inline constexpr uint32_t kPlaneQueryMaxVertices = 40;
inline constexpr uint32_t kPlaneQueryMaxPolygons = 1024;
inline constexpr uint32_t kPlaneQueryStackSize = 64;

// Query results.
inline constexpr int32_t kPlaneQueryDone = 0;
inline constexpr int32_t kPlaneQueryStopped = 1;  // the callback answered false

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

// Walks the element from its first node (see the contract above): kPlaneQueryDone (also for a
// null element or one without nodes), or kPlaneQueryStopped when the sink answered false. Each
// polygon is offered at most once.
int32_t RunPlaneQuery(const CollisionElement* element, const PlaneQuery& query, PlaneQuerySink sink, void* user);

}  // namespace qv
