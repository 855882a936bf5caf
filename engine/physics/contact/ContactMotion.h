// How a contact point moves: the speed, rolling and sliding the contact callback receives, worked
// out from both bodies' velocities in Bullet units. A pure function so the thresholds can be
// checked without a world.
#pragma once

#include <cstdint>

#include <LinearMath/btVector3.h>

namespace qv {

// Bit 0 of a point's property flags skips the rolling and sliding analysis. Bullet's points carry
// no such flag, so the listeners always pass 0; the bit stays an input for the day a point does.
inline constexpr uint32_t kContactSkipMotionFlag = 1;

struct ContactMotionInput {
  btVector3 velocityA;        // body A's velocity at the contact point
  btVector3 velocityB;        // body B's velocity at the contact point
  btVector3 linearVelocityA;  // body A's linear velocity
  btVector3 linearVelocityB;
  btVector3 normal;           // unit contact normal
  btScalar separatingVelocity = 0;
  uint32_t propertyFlags = 0;
};

struct ContactMotion {
  float speed = 0;  // engine units per second
  bool rolling = false;
  bool sliding = false;
};

ContactMotion ComputeContactMotion(const ContactMotionInput& in);

}  // namespace qv
