// Plane, axis-aligned box and sphere.
#pragma once

#include "engine/core/math/Vec.h"

namespace qv {

// Points p with normal·p = d lie on the plane.
struct Plane {
  Vec3 normal;
  float d = 0.0f;

  // normal·p - d: positive on the side the normal points to.
  float DistanceTo(const Vec3& p) const { return (normal.x * p.x + normal.y * p.y + normal.z * p.z) - d; }
};

struct Aabb {
  Vec3 min;
  Vec3 max;

  // min ≤ p ≤ max on all three axes; points on a face are inside.
  bool Contains(const Vec3& p) const {
    return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z && p.z <= max.z;
  }
};

struct Sphere {
  Vec3 centre;
  float radius = 0.0f;
};

}  // namespace qv
