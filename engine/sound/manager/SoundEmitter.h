// CSoundEmitter: the game object that sounds are attached to. The game module derives its objects
// from it; the sound manager reads and writes the members below and calls the four operations.
// Main thread only. Destroying an emitter resets every reference to it (cookies of events still
// playing and its instance's owner link), so nothing reaches it afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/math/Vec.h"
#include "engine/core/ref/ObjectRef.h"

namespace qv {

class CSoundInstance;

class CSoundEmitter : public CRefTarget {
 public:
  // The position and front vector of the object now (both arrive zeroed); false when it has
  // no position now.
  virtual bool GetSoundTransform(Vec3* position, Vec3* front) = 0;
  // The name the kit registers the emitter under, and a flag the instance keeps.
  virtual void GetSoundName(bool* flag, const char** name) = 0;
  virtual void OnSoundMarker(uint32_t eventId, uint32_t playingId, const char* label) = 0;
  virtual void OnSoundEnd(uint32_t eventId, uint32_t playingId) = 0;

  // Normally from ISoundMgr::NewEmitterId; may change while events play (their notifications
  // then no longer reach this emitter).
  uint32_t soundEmitterId = 0;
  // The id is registered with the kit (set by the manager).
  bool soundRegistered = false;
  // The current instance, null when none (set by the manager).
  CSoundInstance* soundInstance = nullptr;
  // Answered by CSoundInstance::GetOwnerName.
  std::string soundOwnerName;
};

}  // namespace qv
