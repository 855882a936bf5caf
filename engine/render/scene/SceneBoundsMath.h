// The arithmetic the scene objects' UpdateBounds share: placing a local point and turning local
// half extents into world half extents of an axis-aligned box.
//
// Extents and radii are magnitudes: a negative scale (a mirrored placement) flips the shape, it
// does not turn its box inside out, so these take the scale's absolute value.
#pragma once

#include <cmath>

#include "engine/core/math/Matrix3x4.h"
#include "engine/core/math/Transform.h"

namespace qv {

// position + scale x rotate(rotation, p).
inline Vec3 PlaceScenePoint(const ScaledTransform& t, const Vec3& p) {
  return t.position + t.scale * t.rotation.RotateVector(p);
}

// |M| e: component i is |a0[i]| e.x + |a1[i]| e.y + |a2[i]| e.z with a0, a1, a2 the rotation's
// axes (the matrix columns); the half extents of the box that holds the rotated box of half
// extents e.
inline Vec3 RotatedSceneExtents(const Matrix3x4& m, const Vec3& e) {
  const Vec3 a{std::fabs(e.x), std::fabs(e.y), std::fabs(e.z)};
  Vec3 h;
  float* out = &h.x;
  for (int i = 0; i < 3; ++i) {
    out[i] = std::fabs(m.m[i][0]) * a.x + std::fabs(m.m[i][1]) * a.y + std::fabs(m.m[i][2]) * a.z;
  }
  return h;
}

// The third axis of the rotation (its matrix's third column).
inline Vec3 SceneAxis2(const Matrix3x4& m) { return {m.m[0][2], m.m[1][2], m.m[2][2]}; }

}  // namespace qv
