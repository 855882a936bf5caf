// The velocity rule of a character's update, before the proxy integrates (kit units): a
// supported character moves with what it stands on; one that has just left support loses its
// up component once; an unsupported one falls with its vertical acceleration when gravity is on.
#pragma once

#include <LinearMath/btVector3.h>

namespace qv {

enum class CharacterSupport;

struct CharacterVelocityState {
  btVector3 velocity;
  bool wasSupported;
};

CharacterVelocityState ApplyCharacterSupport(const CharacterVelocityState& current, CharacterSupport support,
                                             const btVector3& surfaceVelocity, const btVector3& up,
                                             bool gravityEnabled, btScalar verticalAcceleration,
                                             btScalar seconds);

}  // namespace qv
