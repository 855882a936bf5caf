// The records queries fill in arrays the caller gives.
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"

namespace qv {

class CEngineObject;

// One hit of a body's linear cast, a collector's cast or a penetration query, engine units: the
// owner of the body hit, the caster's position at the hit, the hit's fraction along the cast (a
// penetration query stores the point's distance in Bullet units there), a word the fillers leave
// as the caller set it, and the contact point and normal. The game module reads these records in
// this field order.
struct PhysicsHitRecord {
  CEngineObject* owner = nullptr;
  Vec3 position;
  float fraction = 0;
  uint32_t untouched = 0;
  Vec3 contactPoint;
  Vec3 contactNormal;
};

// A point as x, y, z and a zero word.
struct PhysicsPoint4 {
  float x = 0, y = 0, z = 0;
  uint32_t zero = 0;
};
static_assert(sizeof(PhysicsPoint4) == 16);

}  // namespace qv
