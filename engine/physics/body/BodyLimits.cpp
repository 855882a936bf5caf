/*
 * Holds body friction, restitution, mass, inertia and centre of mass to shared limits. The
 * clamping functions replace NaN with a number, while the range checks answer false for it.
 */
#include "engine/physics/body/BodyLimits.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/system/PhysicsUnits.h"

namespace qv {
namespace {

// value held to minimum..maximum; NaN gives the minimum.
float Clamp(float value, float minimum, float maximum) {
  // The negated test catches NaN, for which every comparison is false; `value <= minimum` would
  // let it through.
  if (!(value > minimum)) return minimum;
  return value > maximum ? maximum : value;
}

float Clamp(float value, float maximum) { return Clamp(value, 0.0f, maximum); }

bool InRange(float value, float maximum) { return value >= 0.0f && value <= maximum; }  // false for NaN

}  // namespace

float ClampFriction(float friction) { return Clamp(friction, kBodyMaxFriction); }
float ClampRestitution(float restitution) { return Clamp(restitution, kBodyMaxRestitution); }
bool IsFrictionInRange(float friction) { return InRange(friction, kBodyMaxFriction); }
bool IsRestitutionInRange(float restitution) { return InRange(restitution, kBodyMaxRestitution); }

// Zero, negative and NaN masses become 0, not the minimum; only a positive mass is raised to
// kMinBodyMass.
float BoundBodyMass(float mass) { return mass > 0.0f ? Clamp(mass, kMinBodyMass, kMaxBodyMass) : 0.0f; }

btVector3 BoundBodyInertia(const btVector3& diagonal, float mass) {
  const float least = mass * kMinInertiaPerMass;
  return btVector3(Clamp(diagonal.x(), least, kMaxBodyInertia), Clamp(diagonal.y(), least, kMaxBodyInertia),
                   Clamp(diagonal.z(), least, kMaxBodyInertia));
}

btVector3 BoundCenterOfMass(const btVector3& center) {
  btVector3 out(0, 0, 0);
  for (int axis = 0; axis < 3; ++axis) {
    // std::clamp would pass NaN on, so such an axis keeps the 0 from `out`.
    if (!std::isnan(center[axis])) out[axis] = std::clamp(center[axis], -kMaxKitCoordinate, kMaxKitCoordinate);
  }
  return out;
}

}  // namespace qv
