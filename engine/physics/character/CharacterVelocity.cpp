/*
 * Computes the velocity for the next update from the support state, returning a changed copy and
 * leaving the input as it was.
 */
#include "engine/physics/character/CharacterVelocity.h"

#include "engine/physics/character/CharacterProxy.h"

namespace qv {

CharacterVelocityState ApplyCharacterSupport(const CharacterVelocityState& current, CharacterSupport support,
                                             const btVector3& surfaceVelocity, const btVector3& up,
                                             bool gravityEnabled, btScalar verticalAcceleration,
                                             btScalar seconds) {
  CharacterVelocityState next = current;
  if (support == CharacterSupport::kSupported) {
    next.velocity += surfaceVelocity;
    next.wasSupported = true;
    return next;
  }
  // Needs a unit up: (3, 5, 0) with up along y becomes (3, 0, 0). Sliding sets the flag again, so
  // this also runs after each sliding update.
  if (current.wasSupported) next.velocity -= up * next.velocity.dot(up);
  next.wasSupported = support == CharacterSupport::kSliding;
  if (gravityEnabled) next.velocity += up * (verticalAcceleration * seconds);
  return next;
}

}  // namespace qv
