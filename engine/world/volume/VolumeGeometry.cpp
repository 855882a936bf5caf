#include "engine/world/volume/VolumeGeometry.h"

#include <cmath>

#include "engine/world/volume/VolumeTables.h"

namespace qv {
namespace {

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool Overlap(const Vec3& aMin, const Vec3& aMax, const Vec3& bMin, const Vec3& bMax) {
  return aMin.x <= bMax.x && aMax.x >= bMin.x && aMin.y <= bMax.y && aMax.y >= bMin.y &&
         aMin.z <= bMax.z && aMax.z >= bMin.z;
}

bool Holds(const Vec3& outerMin, const Vec3& outerMax, const Vec3& innerMin, const Vec3& innerMax) {
  return outerMin.x <= innerMin.x && outerMax.x >= innerMax.x && outerMin.y <= innerMin.y &&
         outerMax.y >= innerMax.y && outerMin.z <= innerMin.z && outerMax.z >= innerMax.z;
}

Vec3 Half(const Vec3& v) { return 0.5f * v; }

}  // namespace

Placement Placement::Compose(const Placement& outer, const Placement& inner) {
  Placement result;
  result.position = outer.position + outer.scale * outer.rotation.RotateVector(inner.position);
  result.rotation = Quaternion::Multiply(outer.rotation, inner.rotation);
  result.scale = outer.scale * inner.scale;
  return result;
}

Placement Placement::Normalised() const {
  Placement result = *this;
  const Quaternion& q = rotation;
  // In double: components near the float limit still have a length.
  const double length = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
  if (!IsUsableRotation(q)) return result;  // nothing to turn by; callers refuse such rotations
  result.rotation = Quaternion{float(q.x / length), float(q.y / length), float(q.z / length), float(q.w / length)};
  return result;
}

BrushSpaceMap BrushSpaceMap::InverseOf(const Placement& placement) {
  BrushSpaceMap map;
  map.rotation = placement.rotation.Conjugate();
  map.position = -map.rotation.RotateVector(placement.position);
  map.scale = placement.scale;
  return map;
}

uint32_t ConvexShape::VertexCount() const {
  uint32_t total = 0;
  if (faceVertexCounts == nullptr) return 0;
  for (uint32_t i = 0; i < planeCount; ++i) total += faceVertexCounts[i];
  return total;
}

namespace {

bool ReachesEveryPlane(const BrushRecord& record, const ConvexShape* shape, const VolumeQueryShape& query) {
  if (shape == nullptr || shape->planes == nullptr) return false;

  const BrushSpaceMap& map = record.toBrushSpace;
  const Vec3 extraCentre{query.extra.x, query.extra.y, query.extra.z};
  Vec3 centre;
  Vec3 half;
  float radius = 0.0f;
  switch (query.kind) {
    case QueryKind::Point:
      centre = map.Map(query.boundsMin);
      break;
    case QueryKind::Box:
      centre = map.Map(Half(query.boundsMin + query.boundsMax));
      half = Half(query.boundsMax - query.boundsMin);
      break;
    case QueryKind::Sphere:
      centre = map.Map(extraCentre);
      radius = query.extra.w;
      break;
    case QueryKind::Cylinder:
      centre = map.Map(extraCentre);
      radius = query.extra.w;
      half.y = 0.5f * (query.boundsMax.y - query.boundsMin.y);
      break;
    default:
      return false;
  }

  // The box's half extents and the cylinder's upright axis are the world's, while the planes are
  // the brush's: a plane's reach needs its normal turned into world axes first.
  const Quaternion toWorld = map.rotation.Conjugate();
  for (uint32_t i = 0; i < shape->planeCount; ++i) {
    const Vec3& n = shape->planes[i].normal;
    float reach = Dot(n, centre) - shape->planes[i].d * map.scale;
    switch (query.kind) {
      case QueryKind::Box: {
        const Vec3 m = toWorld.RotateVector(n);
        reach += std::fabs(m.x) * half.x + std::fabs(m.y) * half.y + std::fabs(m.z) * half.z;
        break;
      }
      case QueryKind::Sphere:
        // Times the normal's length, as the box's and the cylinder's reach are: a database's
        // planes carry normals of any length, and a unit radius against a longer normal shrinks
        // the sphere (a shorter one swells it).
        reach += radius * std::sqrt(Dot(n, n));
        break;
      case QueryKind::Cylinder: {
        const Vec3 m = toWorld.RotateVector(n);
        // The cylinder's own support along m: its rim reaches radius × the horizontal length of
        // m, its caps half its height × |m.y|. Squares of the components in place of these
        // fall short on every tilted face and lose brushes the cylinder overlaps.
        reach += radius * std::sqrt(m.x * m.x + m.z * m.z) + half.y * std::fabs(m.y);
        break;
      }
      default:
        break;
    }
    if (!(reach > 0.0f)) return false;
  }
  return true;
}

}  // namespace

bool TestBrushRecord(const BrushRecord& record, const VolumeQueryShape& query) {
  if (!Overlap(query.boundsMin, query.boundsMax, record.boundsMin, record.boundsMax)) return false;
  if (Holds(query.boundsMin, query.boundsMax, record.boundsMin, record.boundsMax)) return true;
  return ReachesEveryPlane(record, ShapeTable::Get().Find(record.shapeId), query);
}

bool TestBrushShape(const BrushRecord& record, const ConvexShape* shape, const VolumeQueryShape& query) {
  if (!Overlap(query.boundsMin, query.boundsMax, record.boundsMin, record.boundsMax)) return false;
  if (Holds(query.boundsMin, query.boundsMax, record.boundsMin, record.boundsMax)) return true;
  return ReachesEveryPlane(record, shape, query);
}

}  // namespace qv
