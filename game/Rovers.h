// The sample game's rovers: a few server objects that find their way over the arena's world
// geometry by segment casts alone. Each starts above the ground and casts a segment down every
// frame, falling until one hits; it then stands on the hit point (its half height above it). From
// then on it walks forward, casting a short segment ahead each frame, and turns a quarter turn
// left whenever that segment hits a wall.
//
// The casts see only static objects (the world models of the arena's collision data), so the
// rovers pass through the pillars, the tumblers and one another.
//
// Everything reaches the engine through IEngineServer.
//
// Threads: main thread only (the engine calls the server shell there).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/server/EngineServerInterface.h"

namespace game {

struct RoverStats {
  uint32_t rovers = 0;     // rovers made
  uint32_t landed = 0;     // of them, the ones standing on the ground
  uint32_t wallTurns = 0;  // turns at walls, all rovers together
};

class CRovers {
 public:
  static constexpr uint32_t kRovers = 4;

  // Creates the rovers; false when the engine has no "Rover" class or cannot create them.
  bool Start();
  // Takes the rovers among a restore's objects, each with the state it saved (standing or
  // falling, its heading), instead of making new ones; false when the restore brought none.
  bool Adopt(const std::vector<qv::CEngineObject*>& restored);
  void Frame();
  // Forgets the rovers (the engine removes them with the world).
  void Stop();
  RoverStats Stats() const;

 private:
  struct Rover {
    qv::CEngineObject* object = nullptr;
    qv::Vec3 heading{1.0f, 0.0f, 0.0f};
    bool landed = false;
  };

  void Fall(qv::IEngineServer& engine, Rover& rover, const qv::Vec3& position);
  void Walk(qv::IEngineServer& engine, Rover& rover, const qv::Vec3& position);

  Rover rovers_[kRovers];
  uint32_t made_ = 0;
  uint32_t wallTurns_ = 0;
};

}  // namespace game
