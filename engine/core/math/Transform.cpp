/*
 * Applies, chains and inverts placements, with all rotation done by Quaternion. The products take
 * the outer placement first, so transforming a point by the result equals transforming it by b,
 * then by a. Rotations must have unit length, because the inverses use the conjugate.
 */
#include "engine/core/math/Transform.h"

#include <cstdio>

namespace qv {

Vec3 RigidTransform::TransformPoint(const Vec3& p) const { return rotation.RotateVector(p) + position; }

void RigidTransform::Invert() {
  // The position must be rotated by the conjugate, so the rotation is replaced first.
  rotation = rotation.Conjugate();
  position = -rotation.RotateVector(position);
}

RigidTransform RigidTransform::Compose(const RigidTransform& a, const RigidTransform& b) {
  return {a.TransformPoint(b.position), Quaternion::Multiply(a.rotation, b.rotation)};
}

ScaledTransform ScaledTransform::Multiply(const ScaledTransform& a, const ScaledTransform& b) {
  return {a.position + a.scale * a.rotation.RotateVector(b.position),
          Quaternion::Multiply(a.rotation, b.rotation), b.scale * a.scale};
}

ScaledTransform ScaledTransform::MultiplyRigid(const RigidTransform& a, const ScaledTransform& b) {
  return {a.position + a.rotation.RotateVector(b.position), Quaternion::Multiply(a.rotation, b.rotation),
          b.scale};
}

ScaledTransform ScaledTransform::Compose(const ScaledTransform& a, const RigidTransform& b) {
  return {a.position + a.scale * a.rotation.RotateVector(b.position),
          Quaternion::Multiply(a.rotation, b.rotation), a.scale};
}

// Position (4, 0, 0) with scale 2 and no rotation inverts to position (-2, 0, 0) with scale 0.5:
// point 1 on x maps to 6, and back to 3 - 2 = 1.
void ScaledTransform::Invert() {
  float inverseScale = 0.0f;
  if (scale != 0.0f) {
    inverseScale = 1.0f / scale;
  } else {
#ifndef NDEBUG
    std::fprintf(stderr, "ScaledTransform::Invert: scale 0 has no inverse; using inverse scale 0\n");
#endif
  }
  rotation = rotation.Conjugate();
  // The same bits as position.Divide(scale) for every scale that has an inverse.
  const Vec3 unscaled{position.x * inverseScale, position.y * inverseScale, position.z * inverseScale};
  position = -rotation.RotateVector(unscaled);
  scale = inverseScale;
}

}  // namespace qv
