/*
 * Prepares planes for repeated box and point tests. The sign mask is worked out once, when the
 * record is made, and FarthestBoxCorner then only reads it, so a plane changed later needs a new
 * record.
 */
#include "engine/render/culling/PlaneRecord.h"

#include "engine/render/culling/VectorOps.h"

namespace qv {

PlaneRecord MakePlaneRecord(const Vec4& plane) {
  PlaneRecord record;
  record.plane = plane;
  // Zero, negative zero included, counts as positive; a NaN component gives 0.
  record.signMask[0] = plane.x >= 0.0f ? 0xFFFFFFFFu : 0u;
  record.signMask[1] = plane.y >= 0.0f ? 0xFFFFFFFFu : 0u;
  record.signMask[2] = plane.z >= 0.0f ? 0xFFFFFFFFu : 0u;
  record.signMask[3] = 0u;
  for (float& d : record.distance) d = plane.w;
  return record;
}

PlaneRecord MakePlaneRecord(const Vec3& normal, float distance) {
  return MakePlaneRecord(Vec4{normal.x, normal.y, normal.z, distance});
}

float PlaneSide(const PlaneRecord& record, const Vec3& p) { return Dot(XYZ(record.plane), p) - record.plane.w; }

Vec3 FarthestBoxCorner(const PlaneRecord& record, const Vec3& min, const Vec3& max) {
  // A normal of (1, -2, 0) picks (max.x, min.y, max.z). If even this corner is behind the plane,
  // the whole box is.
  return {record.signMask[0] != 0 ? max.x : min.x, record.signMask[1] != 0 ? max.y : min.y,
          record.signMask[2] != 0 ? max.z : min.z};
}

Vec4 PlaneFromCornerDirections(const Vec3& d0, const Vec3& point, const Vec3& d1) {
  Vec3 normal;
  if (!NormalizeTo(Cross(d0, d1), normal)) return kOpenPlane;
  return {normal.x, normal.y, normal.z, Dot(normal, point)};
}

}  // namespace qv
