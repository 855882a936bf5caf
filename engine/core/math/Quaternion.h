// Quaternion rotations. A rotation is applied to a vector as q v q*; its forward direction is the
// rotated +z axis, and y is up.
#pragma once

#include "engine/core/math/Vec.h"

namespace qv {

struct Matrix3x4;

struct Quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  // The Hamilton product a × b (b applied first, then a).
  static Quaternion Multiply(const Quaternion& a, const Quaternion& b);

  Quaternion Conjugate() const { return {-x, -y, -z, w}; }

  // q v q* for a unit quaternion.
  Vec3 RotateVector(const Vec3& v) const;

  // The rotation matrix (translation column 0); a non-unit quaternion is normalised on the way.
  Matrix3x4 ToMatrix3x4() const;

  // Sets this quaternion from the rotation part of `m`. Returns the branch taken: 0 for the trace
  // branch, else i * 4 + k where i is the index of the largest diagonal element and k = (i + 2) % 3
  // (2, 4 or 9).
  int FromMatrix3x4(const Matrix3x4& m);

  // The rotated +z axis.
  Vec3 GetForward() const;
  // The rotated +x and +y axes of a unit quaternion: (1 - 2(y² + z²), 2(xy + wz), 2(xz - wy)) and
  // (2(xy - wz), 1 - 2(z² + x²), 2(yz + wx)).
  Vec3 GetAxisX() const;
  Vec3 GetAxisY() const;

  // Sets this quaternion from angles in radians about x (a), y (b) and z (c): the rotation about y,
  // times the rotation about x, times the rotation about z. Uses SinCosApprox.
  void FromEuler(float a, float b, float c);
};

}  // namespace qv
