/*
 * Cuts convex or other polygons down to the part inside a set of planes. ClipPolygonByPlanes first
 * tries the portal's bounding sphere against each plane and calls ClipPolygonByPlane only where
 * the sphere straddles it. Each cut reads the current polygon and writes the scratch polygon not
 * in use, so input and output never overlap.
 */
#include "engine/render/culling/PolygonClipping.h"

#include "engine/render/culling/VectorOps.h"

namespace qv {
namespace {

float Side(const Vec4& plane, const Vec4& p) { return plane.x * p.x + plane.y * p.y + plane.z * p.z - plane.w; }

// e + (l - e) × t, all four components.
Vec4 Crossing(const Vec4& e, const Vec4& l, float t) {
  return {e.x + (l.x - e.x) * t, e.y + (l.y - e.y) * t, e.z + (l.z - e.z) * t, e.w + (l.w - e.w) * t};
}

}  // namespace

uint32_t ClipPolygonByPlane(uint32_t count, const Vec4* points, const Vec4& plane, Vec4* out, uint32_t outCapacity) {
  if (count == 0) return 0;
  uint32_t written = 0;
  // Counts every point but stores only those that fit, so the caller can tell an overflow from the
  // answer.
  const auto emit = [&](const Vec4& p) {
    if (written < outCapacity) out[written] = p;
    ++written;
  };
  // Starting from the last point makes the closing edge the first one tested.
  const Vec4* last = &points[count - 1];
  float hLast = Side(plane, *last);
  for (uint32_t i = 0; i < count; ++i) {
    const Vec4& e = points[i];
    const float hE = Side(plane, e);
    const bool eInside = hE >= 0.0f;
    const bool lastInside = hLast >= 0.0f;
    if (eInside != lastInside && (eInside ? hE : hLast) > 0.0f) {
      // The ends lie strictly on opposite sides, so the divisor is never zero. With hE = 3 and
      // hLast = -1, t is 0.75, three quarters of the way from e to the last point.
      emit(Crossing(e, *last, hE / (hE - hLast)));
    }
    // The crossing is emitted before e, which keeps the points in walking order.
    if (eInside) emit(e);
    last = &e;
    hLast = hE;
  }
  return written;
}

bool ClipPolygonByPlanes(const SectionPortal& portal, const PlaneRecord* planes, uint32_t planeCount,
                         CullingScratch& scratch, const Vec4*& outPoints, uint32_t& outCount) {
  outPoints = nullptr;
  outCount = 0;
  const uint32_t pointCount = portal.pointCount;
  if (pointCount < 3) return false;
  const uint32_t planeLimit = pointCount < kClipScratchPoints ? kClipScratchPoints - pointCount : 0;
  const uint32_t applied = planeCount < planeLimit ? planeCount : planeLimit;

  const Vec3 centre = XYZ(portal.centre);
  const float radius = portal.radius;
  const Vec4* current = portal.Points();
  uint32_t currentCount = pointCount;
  uint32_t target = 0;
  for (uint32_t i = 0; i < applied; ++i) {
    const Vec4& plane = planes[i].plane;
    const float centreSide = Dot(XYZ(plane), centre) - plane.w;
    if (centreSide < -radius) return false;
    if (centreSide > radius) continue;
    const uint32_t clipped =
        ClipPolygonByPlane(currentCount, current, plane, scratch.polygons[target], kClipScratchPoints);
    // Neither current nor target has changed yet, so the polygon from before this plane is intact
    // and the next cut overwrites the partial one.
    if (clipped > kClipScratchPoints) continue;
    if (clipped < 3) return false;
    current = scratch.polygons[target];
    currentCount = clipped;
    target ^= 1u;
  }
  outPoints = current;
  outCount = currentCount;
  return true;
}

}  // namespace qv
