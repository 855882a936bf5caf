/*
 * Builds a complete perspective view from an eye, a direction and the half-angle tangents. An
 * orthonormal frame is made first; the planes, the frustum corners and the enclosing box are then
 * derived from it. The planes exist in two forms that must agree: the section walks read the raw
 * planes and the prefab child test reads the records.
 */
#include "engine/render/gather/GatherView.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 Normalised(Vec3 v) {
  v.Normalize();
  return v;
}

// The plane through `point` with normal `normal` (normalised), keeping its positive side.
Vec4 PlaneThrough(const Vec3& normal, const Vec3& point) {
  const Vec3 n = Normalised(normal);
  // The distance is taken with the normalised normal, so normal·p - distance is a true distance in
  // world units and is 0 at `point`.
  return {n.x, n.y, n.z, Dot(n, point)};
}

}  // namespace

void GatherViewSettings::UpdatePlaneRecords() {
  // The records are copies, so call this again after changing a plane.
  for (uint32_t i = 0; i < kGatherViewPlaneCount; ++i) planeRecords[i] = MakePlaneRecord(planes[i]);
}

GatherViewSettings MakePerspectiveGatherView(const Vec3& eye, const Vec3& axis, const Vec3& up,
                                             float halfTanX, float halfTanY, float nearDistance,
                                             float farDistance, float widthPixels) {
  GatherViewSettings view;
  const Vec3 forward = Normalised(axis);
  // `up` must not be parallel to the axis, since their cross product would then be zero and leave
  // no right direction.
  const Vec3 right = Normalised(Cross(up, forward));
  const Vec3 upward = Cross(forward, right);
  view.eye = eye;
  view.axis = forward;
  view.farDistance = farDistance;
  view.planes[0] = PlaneThrough(forward, eye + nearDistance * forward);
  view.planes[1] = PlaneThrough(-forward, eye + farDistance * forward);
  // Side planes through the eye, each facing into the frustum.
  view.planes[2] = PlaneThrough(forward + (1.0f / halfTanX) * right, eye);   // left edge
  // A point on the right edge is eye + depth x (forward + halfTanX x right). Its dot product with
  // this normal is depth x (1 - 1) = 0, and points further left come out positive.
  view.planes[3] = PlaneThrough(forward - (1.0f / halfTanX) * right, eye);   // right edge
  view.planes[4] = PlaneThrough(forward + (1.0f / halfTanY) * upward, eye);  // bottom edge
  view.planes[5] = PlaneThrough(forward - (1.0f / halfTanY) * upward, eye);  // top edge
  view.UpdatePlaneRecords();
  // Starting from the eye makes the box enclose the eye as well as the eight corners.
  Vec3 lo = eye, hi = eye;
  for (float depth : {nearDistance, farDistance}) {
    for (float sx : {-1.0f, 1.0f}) {
      for (float sy : {-1.0f, 1.0f}) {
        const Vec3 corner = eye + depth * (forward + (sx * halfTanX) * right + (sy * halfTanY) * upward);
        lo = {std::min(lo.x, corner.x), std::min(lo.y, corner.y), std::min(lo.z, corner.z)};
        hi = {std::max(hi.x, corner.x), std::max(hi.y, corner.y), std::max(hi.z, corner.z)};
      }
    }
  }
  view.viewBox = {lo, hi};
  // A width of 1920 pixels with halfTanX = 1 gives 960. A result of 0 makes GatherSceneObjects
  // leave area culling out.
  view.pixelsPerUnit = halfTanX > 0.0f ? 0.5f * widthPixels / halfTanX : 0.0f;
  return view;
}

}  // namespace qv
