// Placements: RigidTransform (position and rotation) and ScaledTransform (position, rotation and a
// uniform scale). A point p maps to position + scale × rotate(rotation, p).
#pragma once

#include "engine/core/math/Quaternion.h"
#include "engine/core/math/Vec.h"

namespace qv {

struct RigidTransform {
  Vec3 position;
  Quaternion rotation;

  RigidTransform() = default;  // identity
  RigidTransform(const Vec3& p, const Quaternion& r) : position(p), rotation(r) {}

  void Set(const Vec3& p, const Quaternion& r) {
    position = p;
    rotation = r;
  }
  void Assign(const RigidTransform& other) { *this = other; }

  // rotate(rotation, p) + position.
  Vec3 TransformPoint(const Vec3& p) const;

  // Replaces this placement by its inverse: the rotation by its conjugate, the position by the
  // negated position rotated by that conjugate.
  void Invert();

  // b placed inside a: rotation a.rotation × b.rotation, position a.position + rotate(a.rotation,
  // b.position).
  static RigidTransform Compose(const RigidTransform& a, const RigidTransform& b);
};

struct ScaledTransform {
  Vec3 position;
  Quaternion rotation;
  float scale = 1.0f;

  ScaledTransform() = default;  // identity
  ScaledTransform(const Vec3& p, const Quaternion& r, float s) : position(p), rotation(r), scale(s) {}

  void Assign(const ScaledTransform& other) { *this = other; }
  void Set(const Vec3& p, const Quaternion& r, float s) {
    position = p;
    rotation = r;
    scale = s;
  }
  void SetIdentity() { *this = ScaledTransform(); }

  // b placed inside a: rotation a.rotation × b.rotation, position a.position + a.scale ×
  // rotate(a.rotation, b.position), scale b.scale × a.scale.
  static ScaledTransform Multiply(const ScaledTransform& a, const ScaledTransform& b);

  // As Multiply with a rigid outer placement: the scale is b's.
  static ScaledTransform MultiplyRigid(const RigidTransform& a, const ScaledTransform& b);

  // As Multiply with a rigid inner placement: the scale is a's.
  static ScaledTransform Compose(const ScaledTransform& a, const RigidTransform& b);

  // Replaces this placement by its inverse. A zero scale has no inverse: the inverse scale is taken
  // as 0 (so the position becomes 0) rather than infinity.
  void Invert();
};

}  // namespace qv
