// The sample game's walker: a character proxy on the test track beside the arena, moved by a
// scripted input (the walking velocity it wants each server frame, by where it stands): along the
// lane and over the bump across it, a step aside, then standing still. Its up/down motion is the character's own
// (gravity when it leaves the ground, the ground's support when it stands).
//
// Everything reaches the engine through IEnginePhysics.Server; the character is used through its
// face. When the engine makes no character, the run goes on without one and says so in a
// "Game: ..." line.
//
// Threads: main thread only (the server shell).
#pragma once

#include <cstdint>

#include "engine/core/math/Math.h"
#include "engine/physics/enginephysics/EnginePhysics.h"

namespace game {

struct WalkerStats {
  bool started = false;  // Start was called
  bool made = false;     // a character exists
  qv::Vec3 start;
  qv::Vec3 end;          // where it is now
  bool supported = false;
};

class CWalker {
 public:
  // Makes the character at its start on the track; false (with a "Game: ..." line) when the
  // server has no simulation or the engine made no character.
  bool Start();
  // One server frame of the scripted input.
  void Frame();
  // Gives the character and its shape back.
  void Stop();
  WalkerStats Stats() const;

 private:
  qv::IPhysicsShape* shape_ = nullptr;           // one reference
  qv::IPhysicsCharacter* character_ = nullptr;   // one reference
  bool started_ = false;
};

}  // namespace game
