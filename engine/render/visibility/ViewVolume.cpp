/*
 * Builds the three kinds of volume as plain values; fields a kind does not set keep their
 * defaults, such as a zero far distance for a sphere.
 */
#include "engine/render/visibility/ViewVolume.h"

#include "engine/render/culling/VectorOps.h"

namespace qv {

ViewVolume ViewVolume::InitPoint(const Vec3& eye) {
  ViewVolume volume;
  volume.kind = ViewVolumeKind::kPoint;
  volume.eye = eye;
  return volume;
}

ViewVolume ViewVolume::InitView(const Vec3& eye, const Vec3& axis, float farDistance) {
  ViewVolume volume;
  volume.kind = ViewVolumeKind::kView;
  volume.eye = eye;
  volume.axis = Vec3{0.0f, 0.0f, 1.0f};
  // The fallback axis must be in place before this call, and the near plane below needs the
  // normalised result.
  NormalizeTo(axis, volume.axis);
  volume.farDistance = farDistance;
  volume.farSquared = farDistance * farDistance;
  // For eye (0, 0, 5) and axis (0, 0, 1) this is (0, 0, 1, 5); a point at z = 7 gives 7 - 5 = 2,
  // in front.
  volume.nearPlane = Vec4{volume.axis.x, volume.axis.y, volume.axis.z, Dot(volume.axis, eye)};
  return volume;
}

ViewVolume ViewVolume::InitSphere(const Vec3& centre, const Vec3& direction, float radius) {
  ViewVolume volume;
  volume.kind = ViewVolumeKind::kSphere;
  volume.eye = centre;
  volume.axis = direction;
  volume.radius = radius;
  volume.sphere.centre = centre;
  volume.sphere.radius = radius;
  return volume;
}

}  // namespace qv
