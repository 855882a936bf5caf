/*
 * Vec3 arithmetic that needs a square root, a reciprocal or a temporary.
 */
#include "engine/core/math/Vec.h"

#include <cmath>

namespace qv {

void Vec3::Normalize() {
  const float length = std::sqrt(LengthSquared());
  // Also taken when tiny components such as 1e-30 square to zero; dividing would give infinities.
  if (length == 0.0f) return;
  x = x / length;
  y = y / length;
  z = z / length;
}

void Vec3::DivideScalar(float s) {
  const float inverse = 1.0f / s;
  x = x * inverse;
  y = y * inverse;
  z = z * inverse;
}

Vec3 Vec3::Divide(float s) const {
  const float inverse = 1.0f / s;
  return {x * inverse, y * inverse, z * inverse};
}

float Vec3::Distance(const Vec3& other) const {
  const float dx = x - other.x;
  const float dy = y - other.y;
  const float dz = z - other.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void Vec3::CrossTo(Vec3& out, const Vec3& other) const {
  // Computed whole before the write, so an aliased operand is read unchanged. this = (1, 0, 0) and
  // other = (0, 1, 0) give (0, 0, -1).
  const Vec3 result{other.y * z - other.z * y, other.z * x - other.x * z, other.x * y - other.y * x};
  out = result;
}

}  // namespace qv
