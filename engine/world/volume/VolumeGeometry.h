// Geometry of volume brushes: placements, convex shapes, volumes, the per-manager brush record and
// the query shapes, with the exact test of one brush record against a query (TestBrushRecord).
//
// Conventions
// - A convex shape's planes face inwards: p is inside when dot(normal, p) - d > 0 for every plane
//   (a point on a plane is outside). A shape has one face per plane; the faces' vertices follow one
//   another in `vertices`, face i having faceVertexCounts[i] of them.
// - Ids below 0x10000 name run-time entries of the process-wide tables (VolumeTables.h); larger
//   ids name entries of loaded volume databases: slot = (id - 0x10000) >> 16, index = id & 0xFFFF.
//
// Threads: plain data and pure functions, except TestBrushRecord, which looks the shape up in the
// process-wide shape table (main thread).
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/core/math/Math.h"

namespace qv {

inline constexpr uint32_t kFirstDatabaseId = 0x10000;

// A scale places a shape only when it is a finite number above 0: scaled by 0 or less a shape has
// no inside, so no query could ever find it, and an infinite scale gives it no bounds.
inline bool IsUsableScale(float scale) { return scale > 0.0f && std::isfinite(scale); }

// A rotation turns a shape as its unit quaternion does, whatever its length (q v q* would also
// scale by the squared length, and the map back into the brush's space by it again, so the
// brush's inside and its bounds would part): brushes are placed with rotations normalised. One
// of no length (every component 0, or too small for its square to be a number) has no turn.
inline bool IsUsableRotation(const Quaternion& q) {
  const double squared = double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w;
  return squared > 1e-30 && std::isfinite(squared);
}

// position + scale × rotate(rotation, v).
struct Placement {
  Vec3 position;
  float scale = 1.0f;
  Quaternion rotation;

  Vec3 Apply(const Vec3& v) const { return position + scale * rotation.RotateVector(v); }
  // The same placement with its rotation of unit length (unchanged when IsUsableRotation fails).
  Placement Normalised() const;
  // `inner` applied first, then `outer`.
  static Placement Compose(const Placement& outer, const Placement& inner);
};

// The way from world space into a brush's (scaled) space: rotation and translation only. The
// brush's scale is kept beside them and applied to the shape's plane distances instead, so
// lengths of the query shape (half extents, radius) need no scaling.
struct BrushSpaceMap {
  Quaternion rotation;
  Vec3 position;
  float scale = 1.0f;

  Vec3 Map(const Vec3& p) const { return position + rotation.RotateVector(p); }
  static BrushSpaceMap InverseOf(const Placement& placement);
};

struct ConvexShape {
  Vec3 boundsMin;
  Vec3 boundsMax;
  Vec3 centre;
  uint32_t planeCount = 0;
  const Plane* planes = nullptr;
  const uint32_t* faceVertexCounts = nullptr;  // planeCount entries
  const Vec3* vertices = nullptr;
  uint32_t id = 0;
  // 1: the shape owns its arrays (a run-time shape); 0: they point into a database's storage.
  uint8_t owned = 0;

  // Sum of the face vertex counts.
  uint32_t VertexCount() const;
};

// What GetShapeGeometry hands out; all zero for an unknown shape.
struct ShapeGeometry {
  uint32_t planeCount = 0;
  const Plane* planes = nullptr;
  const uint32_t* faceVertexCounts = nullptr;
  const Vec3* vertices = nullptr;
};

struct Volume {
  Placement placement;
  uint32_t typeId = 0;
  uint32_t id = 0;
  uint32_t shapeId = 0;
  uint32_t databaseRecordId = 0;
  uint32_t linkNumber = 0;  // used by volume databases; 0 for run-time volumes
};

class VolumeBrush;

struct BrushRecord {
  BrushSpaceMap toBrushSpace;
  Vec3 boundsMin;
  Vec3 boundsMax;
  uint32_t volumeId = 0;
  uint32_t shapeId = 0;
  VolumeBrush* brush = nullptr;
};

enum class QueryKind : uint32_t { Point = 0, Box = 1, Sphere = 2, Cylinder = 3 };

// Point: min = max = the point. Box: an axis-aligned box. Sphere: extra = (centre, radius),
// bounds = centre ± radius. Vertical cylinder: extra = (centre, radius), half height from the
// bounds, bounds = centre ± (radius, half height, radius).
struct VolumeQueryShape {
  Vec3 boundsMin;
  Vec3 boundsMax;
  Vec4 extra;
  QueryKind kind = QueryKind::Point;
  uint32_t value = 0;

  // Inline: the game module makes its shapes without the engine's code.
  static VolumeQueryShape MakePoint(const Vec3& p) {
    VolumeQueryShape shape;
    shape.boundsMin = shape.boundsMax = p;
    shape.kind = QueryKind::Point;
    return shape;
  }
  static VolumeQueryShape MakeBox(const Vec3& min, const Vec3& max) {
    VolumeQueryShape shape;
    shape.boundsMin = min;
    shape.boundsMax = max;
    shape.kind = QueryKind::Box;
    return shape;
  }
  static VolumeQueryShape MakeSphere(const Vec3& centre, float radius) {
    return MakeRound(centre, Vec3{radius, radius, radius}, radius, QueryKind::Sphere);
  }
  static VolumeQueryShape MakeCylinder(const Vec3& centre, float radius, float halfHeight) {
    return MakeRound(centre, Vec3{radius, halfHeight, radius}, radius, QueryKind::Cylinder);
  }

 private:
  static VolumeQueryShape MakeRound(const Vec3& centre, const Vec3& reach, float radius, QueryKind kind) {
    VolumeQueryShape shape;
    shape.boundsMin = Vec3{centre.x - reach.x, centre.y - reach.y, centre.z - reach.z};
    shape.boundsMax = Vec3{centre.x + reach.x, centre.y + reach.y, centre.z + reach.z};
    shape.extra = Vec4{centre.x, centre.y, centre.z, radius};
    shape.kind = kind;
    return shape;
  }
};

// The exact test: bounds overlap (touching counts); a query box holding the record's bounds
// accepts at once (even when the shape is unknown); otherwise every plane of the shape must see
// the query's reach strictly above 0. The query's centre is mapped into the brush's space, but its
// extents stay the world's: each plane normal n is turned into world axes (m = R·n, R the brush's
// rotation) before the box's reach Σ|m_i|·h_i and the cylinder's a·√(mx² + mz²) + b·|my| (radius a,
// half height b) are taken; a sphere's is its radius times |n|. Normals need not be of unit length
// (a database's planes are as its file gives them): every reach scales with |n| as n·c - d does.
bool TestBrushRecord(const BrushRecord& record, const VolumeQueryShape& query);

// The same test against a shape already looked up (null: unknown).
bool TestBrushShape(const BrushRecord& record, const ConvexShape* shape, const VolumeQueryShape& query);

}  // namespace qv
