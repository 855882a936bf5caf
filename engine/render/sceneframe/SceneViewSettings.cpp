/*
 * Derives the geometry of a view from its camera, size pair, offset pair and depth range. Build
 * copies its inputs into the settings and then calls BuildFrustumCorners and BuildFrustumPlanes
 * with the same values, so corners and planes describe one volume. Both work in view space first
 * and move the result into the world by the camera. MakeGatherView later repackages the finished
 * settings for the gathering and adds the pixel and level-of-detail scales.
 */
#include "engine/render/sceneframe/SceneViewSettings.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A view-space plane (normal, distance) moved into the world by the camera, normalised.
Vec4 ToWorldPlane(const RigidTransform& camera, Vec3 normal, float distance) {
  // The side normals are not of unit length. Normal and distance are divided by the same length,
  // which leaves the plane where it was: (0, 0, 2) with 6 becomes (0, 0, 1) with 3.
  const float length = std::sqrt(normal.LengthSquared());
  if (length > 0.0f) {
    normal = normal.Divide(length);
    distance /= length;
  }
  const Vec3 n = camera.rotation.RotateVector(normal);
  // Moving the plane with the camera adds n·position to its distance. For an unrotated camera at z
  // = 10, a near distance of 1 becomes 11, and a point at z = 12 lies 1 inside.
  return {n.x, n.y, n.z, distance + Dot(n, camera.position)};
}

// View-space corner at `depth` on the side (sx, sy) of the rectangle: the projection's shear moves
// the rectangle's centre by the offset pair per unit of depth.
Vec3 ViewCorner(const ViewPair& size, const ViewPair& offset, float depth, float sx, float sy,
                bool orthographic) {
  // In the orthographic case the size does not grow with depth. With size 0.5, no offset and depth
  // 10, x is ±0.5 here and ±5 in perspective.
  if (orthographic) return {offset.x * depth + sx * size.x, offset.y * depth + sy * size.y, depth};
  return {(offset.x + sx * size.x) * depth, (offset.y + sy * size.y) * depth, depth};
}

}  // namespace

void BuildFrustumCorners(const RigidTransform& camera, const ViewPair& size, const ViewPair& offset,
                         float nearZ, float farZ, bool orthographic, Vec3 corners[kFrustumCornerCount],
                         Aabb* box, float* nearCornerRadius) {
  static constexpr float kSides[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}};
  float radiusSquared = 0.0f;
  uint32_t index = 0;
  for (const float depth : {nearZ, farZ}) {
    for (const auto& side : kSides) {
      const Vec3 local = ViewCorner(size, offset, depth, side[0], side[1], orthographic);
      // The first four corners are the near ones. They are measured before the transform, where
      // the eye is the origin, so the length is the distance from the eye.
      if (index < 4) radiusSquared = std::max(radiusSquared, local.LengthSquared());
      corners[index++] = camera.TransformPoint(local);
    }
  }
  Vec3 lo = corners[0];
  Vec3 hi = corners[0];
  for (uint32_t i = 1; i < kFrustumCornerCount; ++i) {
    lo = {std::min(lo.x, corners[i].x), std::min(lo.y, corners[i].y), std::min(lo.z, corners[i].z)};
    hi = {std::max(hi.x, corners[i].x), std::max(hi.y, corners[i].y), std::max(hi.z, corners[i].z)};
  }
  // Either output may be null when the caller does not need it.
  if (box != nullptr) *box = {lo, hi};
  if (nearCornerRadius != nullptr) *nearCornerRadius = std::sqrt(radiusSquared);
}

void BuildFrustumPlanes(const RigidTransform& camera, const ViewPair& size, const ViewPair& offset,
                        float nearZ, float farZ, bool orthographic, Vec4 planes[kFrustumPlaneCount],
                        PlaneRecord records[kFrustumPlaneCount]) {
  // The far normal points back at the eye, hence the negated distance. With near 1 and far 100, a
  // point at depth 40 gives 39 and 60, both inside.
  planes[kFrustumNear] = ToWorldPlane(camera, {0.0f, 0.0f, 1.0f}, nearZ);
  planes[kFrustumFar] = ToWorldPlane(camera, {0.0f, 0.0f, -1.0f}, -farZ);
  if (orthographic) {
    // x - ox·z >= -sx and -(x - ox·z) >= -sx; the same for y.
    planes[kFrustumLeft] = ToWorldPlane(camera, {1.0f, 0.0f, -offset.x}, -size.x);
    planes[kFrustumRight] = ToWorldPlane(camera, {-1.0f, 0.0f, offset.x}, -size.x);
    planes[kFrustumBottom] = ToWorldPlane(camera, {0.0f, 1.0f, -offset.y}, -size.y);
    planes[kFrustumTop] = ToWorldPlane(camera, {0.0f, -1.0f, offset.y}, -size.y);
  } else {
    // Through the eye: (ox - sx)·z <= x <= (ox + sx)·z, and the same for y.
    planes[kFrustumLeft] = ToWorldPlane(camera, {1.0f, 0.0f, size.x - offset.x}, 0.0f);
    // With size 0.5 and offset 0.1, depth 10 spans x from -4 to 6: the left plane tests x + 4 >= 0
    // and this one -x + 6 >= 0.
    planes[kFrustumRight] = ToWorldPlane(camera, {-1.0f, 0.0f, size.x + offset.x}, 0.0f);
    planes[kFrustumBottom] = ToWorldPlane(camera, {0.0f, 1.0f, size.y - offset.y}, 0.0f);
    planes[kFrustumTop] = ToWorldPlane(camera, {0.0f, -1.0f, size.y + offset.y}, 0.0f);
  }
  // Made from the finished world planes; code that changes a plane later must remake its record
  // too.
  for (uint32_t i = 0; i < kFrustumPlaneCount; ++i) records[i] = MakePlaneRecord(planes[i]);
}

void SceneViewSettings::Build(SceneViewSettings& settings, uint8_t subView, const SceneViewParams& viewParams,
                              const RenderSceneParams& scene, const CViewState& view,
                              const BoundTargetRecord& target) {
  // Build assigns every field, so a reused record keeps nothing of its former view. The object
  // list is copied as a pointer, and its array must outlive the settings.
  settings.view = view;
  settings.orthographic = view.mode == ViewMode::kOrthographic ? 1 : 0;
  settings.rect[0] = static_cast<float>(view.rect.left);
  settings.rect[1] = static_cast<float>(view.rect.top);
  settings.rect[2] = static_cast<float>(view.rect.right);
  settings.rect[3] = static_cast<float>(view.rect.bottom);
  settings.axisX = view.camera.rotation.RotateVector({1.0f, 0.0f, 0.0f});
  settings.axisY = view.camera.rotation.RotateVector({0.0f, 1.0f, 0.0f});
  settings.axisZ = view.camera.rotation.RotateVector({0.0f, 0.0f, 1.0f});
  settings.subView = subView;
  settings.viewParams = viewParams;
  settings.scene = scene;
  settings.target = target;
  const bool ortho = settings.orthographic != 0;
  BuildFrustumCorners(view.camera, view.size, view.offset, view.nearZ, view.farZ, ortho, settings.corners,
                      &settings.cornerBox, &settings.nearCornerRadius);
  BuildFrustumPlanes(view.camera, view.size, view.offset, view.nearZ, view.farZ, ortho, settings.planes,
                     settings.planeRecords);
}

GatherViewSettings MakeGatherView(const SceneViewSettings& settings, const GatherSwitches& switches) {
  GatherViewSettings out;
  out.eye = settings.viewParams.viewPoint;
  out.axis = settings.axisZ;
  out.farDistance = settings.view.farZ;
  out.viewBox = settings.cornerBox;
  for (uint32_t i = 0; i < kFrustumPlaneCount; ++i) {
    out.planes[i] = settings.planes[i];
    out.planeRecords[i] = settings.planeRecords[i];
  }
  out.orthographic = settings.orthographic != 0;
  out.subView = settings.subView != 0;
  if (settings.viewParams.explicitList != 0) {
    out.explicitObjects = settings.viewParams.objects;
    out.explicitObjectCount = settings.viewParams.objectCount;
  }
  const float halfWidth = 0.5f * (settings.rect[2] - settings.rect[0]);
  // Half the width in pixels over the half width in view units: 960 / 0.5 gives 1920. A zero or
  // negative size gives 0, and so does a quotient that overflows.
  const float pixels = settings.view.size.x > 0.0f ? halfWidth / settings.view.size.x : 0.0f;
  out.pixelsPerUnit = std::isfinite(pixels) ? pixels : 0.0f;
  const float lodScale = settings.scene.values[2];
  // A scale of 0, a negative or a non-finite one becomes 1, while 0.5 is kept.
  out.lodScale = std::isfinite(lodScale) && lodScale > 0.0f ? lodScale : 1.0f;
  out.switches = switches;
  return out;
}

}  // namespace qv
