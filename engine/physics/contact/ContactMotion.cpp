/*
 * Classifies a contact as sliding, rolling or neither, and picks the matching speed from the
 * bodies' relative velocities.
 */
#include "engine/physics/contact/ContactMotion.h"

#include "engine/physics/system/PhysicsUnits.h"

namespace qv {

namespace {

constexpr btScalar kRestingNormalSpeed = 0.01f;  // |d| below this: the bodies neither meet nor part
constexpr btScalar kSlidingSpeed = 0.5f;
constexpr btScalar kStillSpeedSquared = 0.01f;  // |v| < 0.1
constexpr btScalar kRollingSpeedSquared = 0.25f;

}  // namespace

ContactMotion ComputeContactMotion(const ContactMotionInput& in) {
  ContactMotion out;
  // Signed; sliding and rolling replace it with a magnitude.
  out.speed = in.separatingVelocity * kEngineUnitsPerKitUnit;
  if ((in.propertyFlags & kContactSkipMotionFlag) != 0) return out;

  const btVector3 v = in.velocityB - in.velocityA;
  const btScalar d = v.dot(in.normal);
  const btScalar t = (v - d * in.normal).length();
  // With normal (0, 1, 0) and v = (0.6, 0, 0), d is 0 and t is 0.6: sliding.
  if (btFabs(d) < kRestingNormalSpeed && t > kSlidingSpeed) {
    out.sliding = true;
    out.speed = t * kEngineUnitsPerKitUnit;
  } else if (v.length2() < kStillSpeedSquared) {
    // A wheel's contact point can stand still while its centre moves: w = (2, 0, 0) along the
    // surface gives 4 > 0.25, so it rolls at 2.
    const btVector3 w = in.linearVelocityB - in.linearVelocityA;
    const btVector3 tangential = w - w.dot(in.normal) * in.normal;
    if (tangential.length2() > kRollingSpeedSquared) {
      out.rolling = true;
      out.speed = tangential.length() * kEngineUnitsPerKitUnit;
    }
  }
  return out;
}

}  // namespace qv
