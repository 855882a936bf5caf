// The records queries fill in arrays the caller gives.
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"

namespace qv {

class CEngineObject;

// One hit of a cast or a penetration query, engine units: the owner of the body hit (the
// caller's word for a linear cast), the caster's position at the hit, the contact point and
// normal, and the hit's fraction along the cast (a penetration query stores the point's distance
// in Bullet units there).
struct PhysicsHitRecord {
  CEngineObject* owner = nullptr;
  Vec3 position;
  Vec3 point;
  Vec3 normal;
  float fraction = 0;
};

// A point as x, y, z and a zero word.
struct PhysicsPoint4 {
  float x = 0, y = 0, z = 0;
  uint32_t zero = 0;
};
static_assert(sizeof(PhysicsPoint4) == 16);

}  // namespace qv
