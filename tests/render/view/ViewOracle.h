// Plain formulas for the view tests, written from the view's definition and sharing no code with
// the renderer: a rotation by a unit quaternion, the camera's inverse applied to a point, and the
// projections' normalised device coordinates and pixels.
#pragma once

#include <cmath>

#include "engine/core/math/Quaternion.h"
#include "engine/core/math/Vec.h"

namespace qv::test {

struct Ndc {
  double x, y, depth;
};

// v + 2w (q x v) + 2 q x (q x v), for a unit q.
inline Vec3 Rotate(const Quaternion& q, const Vec3& v) {
  const double qx = q.x, qy = q.y, qz = q.z, qw = q.w;
  const double tx = 2.0 * (qy * v.z - qz * v.y);
  const double ty = 2.0 * (qz * v.x - qx * v.z);
  const double tz = 2.0 * (qx * v.y - qy * v.x);
  return {static_cast<float>(v.x + qw * tx + (qy * tz - qz * ty)),
          static_cast<float>(v.y + qw * ty + (qz * tx - qx * tz)),
          static_cast<float>(v.z + qw * tz + (qx * ty - qy * tx))};
}

// The world point in the camera's frame: the conjugate rotation of (p - position).
inline Vec3 ToView(const Vec3& position, const Quaternion& rotation, const Vec3& p) {
  return Rotate(Quaternion{-rotation.x, -rotation.y, -rotation.z, rotation.w},
                Vec3{p.x - position.x, p.y - position.y, p.z - position.z});
}

// Perspective with an infinite far plane: the point's direction at distance 1, off-centre by the
// offset, in units of the half-angle tangents; depth 1 - near / z.
inline Ndc Perspective(const Vec3& v, double sx, double sy, double ox, double oy, double n) {
  return {(v.x / v.z - ox) / sx, (v.y / v.z - oy) / sy, 1.0 - n / v.z};
}

// Orthographic: the offset shears by depth as the perspective one does; depth (z - n) / (f - n).
inline Ndc Orthographic(const Vec3& v, double sx, double sy, double ox, double oy, double n, double f) {
  return {(v.x - ox * v.z) / sx, (v.y - oy * v.z) / sy, (v.z - n) / (f - n)};
}

// Normalised device coordinates to pixels of the target: x from the rectangle's left edge
// rightwards, y from its top edge downwards.
inline void ToPixel(const Ndc& ndc, double left, double top, double right, double bottom, double* px,
                    double* py) {
  *px = left + (ndc.x + 1.0) * (right - left) / 2.0;
  *py = top + (1.0 - ndc.y) * (bottom - top) / 2.0;
}

}  // namespace qv::test
