// The few three-component operations the culling code needs beyond Vec3's own, kept in one place
// so every file evaluates them in the same order (the build never contracts into FMA).
#pragma once

#include <cmath>

#include "engine/core/math/Vec.h"

namespace qv {

inline float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// a × b (right-handed).
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline Vec3 XYZ(const Vec4& v) { return {v.x, v.y, v.z}; }

// v divided by its length into `out`; false (out untouched) when the length is zero or not finite,
// so a degenerate direction is never turned into NaNs silently.
inline bool NormalizeTo(const Vec3& v, Vec3& out) {
  const float length = std::sqrt(Dot(v, v));
  if (!(length > 0.0f) || !std::isfinite(length)) return false;
  out = {v.x / length, v.y / length, v.z / length};
  return true;
}

}  // namespace qv
