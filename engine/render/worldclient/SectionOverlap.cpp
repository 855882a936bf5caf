/*
 * Tests a box, a sphere or a point against one convex section, rejecting at the first separating
 * face. Each test compares the shape with the section's bounding box, then runs through its
 * planeCount planes. With no planes the box comparison alone decides.
 */
#include "engine/render/worldclient/SectionOverlap.h"

namespace qv {

namespace {

// Positive on the inner side of the plane, zero on it, negative behind it.
float Signed(const SectionPlane& plane, float x, float y, float z) {
  return (plane.normal.x * x + plane.normal.y * y + plane.normal.z * z) - plane.distance;
}

}  // namespace

bool SectionOverlapsBox(const SectionRecord& section, const SectionPlane* planes, const Aabb& box) {
  const Vec3& lo = section.boundsMin;
  const Vec3& hi = section.boundsMax;
  if (box.max.x < lo.x || box.min.x > hi.x || box.max.y < lo.y || box.min.y > hi.y || box.max.z < lo.z ||
      box.min.z > hi.z) {
    return false;
  }
  // Each plane is tried alone, so a box lying outside near an edge where two planes meet can still
  // pass: true means no single face separates them.
  for (uint32_t i = 0; i < section.planeCount; ++i) {
    const SectionPlane& plane = planes[i];
    // The corner table: bit 0 picks max x, bit 1 min y, bit 2 max z.
    const uint32_t k = plane.farCorner;
    // A normal of (0.6, -0.8, 0) has farCorner 7 (1 + 2 + 4, a zero z counting as positive), which
    // picks max x, min y, max z.
    const float x = (k & 1) != 0 ? box.max.x : box.min.x;
    const float y = (k & 2) != 0 ? box.min.y : box.max.y;
    const float z = (k & 4) != 0 ? box.max.z : box.min.z;
    if (Signed(plane, x, y, z) < 0.0f) return false;
  }
  return true;
}

bool SectionOverlapsSphere(const SectionRecord& section, const SectionPlane* planes, const Sphere& sphere) {
  const Vec3& c = sphere.centre;
  const Vec3& lo = section.boundsMin;
  const Vec3& hi = section.boundsMax;
  // An axis on which the centre lies within the box adds nothing. A centre 3 past hi.x and 4 past
  // hi.y gives 9 + 16 = 25, so a radius of 5 still touches.
  float squared = 0.0f;
  if (c.x < lo.x) squared += (lo.x - c.x) * (lo.x - c.x);
  if (c.x > hi.x) squared += (c.x - hi.x) * (c.x - hi.x);
  if (c.y < lo.y) squared += (lo.y - c.y) * (lo.y - c.y);
  if (c.y > hi.y) squared += (c.y - hi.y) * (c.y - hi.y);
  if (c.z < lo.z) squared += (lo.z - c.z) * (lo.z - c.z);
  if (c.z > hi.z) squared += (c.z - hi.z) * (c.z - hi.z);
  if (squared > sphere.radius * sphere.radius) return false;
  for (uint32_t i = 0; i < section.planeCount; ++i) {
    // Comparing with the radius needs unit normals, as only then is the signed value a distance.
    if (Signed(planes[i], c.x, c.y, c.z) < -sphere.radius) return false;
  }
  return true;
}

bool SectionContainsPoint(const SectionRecord& section, const SectionPlane* planes, const Vec3& point) {
  const Aabb box{section.boundsMin, section.boundsMax};
  if (!box.Contains(point)) return false;
  for (uint32_t i = 0; i < section.planeCount; ++i) {
    if (Signed(planes[i], point.x, point.y, point.z) < 0.0f) return false;
  }
  return true;
}

}  // namespace qv
