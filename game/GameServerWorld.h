// The sample game's server world: what the server shell runs once the engine server has loaded
// its world. It keeps a few dozen objects of the sample classes moving every frame (orbiters
// through plain moves, which go out as unreliable movement; drifters through placement changes
// and turns), and every so often removes the oldest drifters and makes new ones. Three riders sit
// attached above the first orbiters (the second on the first rider), and follow them.
//
// Everything reaches the engine through IEngineServer; engine objects are opaque here.
//
// Threads: main thread only (the engine calls the server shell there).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/server/EngineServerInterface.h"
#include "game/GameObjects.h"

namespace game {

// The engine server, once the engine handed the module its registry; null before.
qv::IEngineServer* EngineServer();

// The sample state kept in a server object's game instance; null for anything else.
SampleObjectState* ServerObjectState(qv::CEngineObject* object);

struct ServerWorldStats {
  uint32_t live = 0;      // objects the server world holds now
  uint32_t created = 0;   // objects created so far
  uint32_t removed = 0;   // removals asked for so far
  uint32_t attached = 0;  // riders attached to their parents
};

class CServerWorld {
 public:
  static constexpr uint32_t kOrbiters = 16;
  static constexpr uint32_t kDrifters = 16;
  // Every this many server frames the oldest kRespawnCount drifters are replaced.
  static constexpr uint64_t kRespawnFrames = 30;
  static constexpr uint32_t kRespawnCount = 4;
  static constexpr uint32_t kRiders = 3;

  // Creates the objects; false when the engine has no such classes or cannot create them.
  bool Start();
  // Takes the orbiters, drifters and riders among a restore's objects (their attachments came
  // back with them) instead of making new ones; false when the restore brought none.
  bool Adopt(const std::vector<qv::CEngineObject*>& restored);
  void Frame(uint64_t frame);
  // Until Thaw, Frame changes nothing, so clients can catch up with a world that stands still.
  void Freeze() { frozen_ = true; }
  void Thaw() { frozen_ = false; }
  bool IsFrozen() const { return frozen_; }
  // One line for every object the server world holds (ObjectReport.h).
  void Report() const;
  // Forgets the objects (the engine removes them with the world).
  void Stop();
  ServerWorldStats Stats() const;

 private:
  // Named "<prefix>_<number>", numbered on from every object made or restored before, so every
  // object has a name of its own; a restore finds the class by that name.
  qv::CEngineObject* CreateObject(const char* className, const char* prefix, const qv::Vec3& position,
                                  SampleRole role, uint32_t slot);
  qv::CEngineObject* CreateDrifter(uint32_t slot);
  // Creates the riders and attaches each above its parent.
  void AttachRiders();

  qv::CEngineObject* orbiters_[kOrbiters] = {};
  qv::CEngineObject* drifters_[kDrifters] = {};
  qv::CEngineObject* riders_[kRiders] = {};
  uint32_t attached_ = 0;
  uint32_t nextDrifter_ = 0;
  uint32_t created_ = 0;
  uint32_t nextNumber_ = 0;  // the number in the next object's name
  uint32_t removed_ = 0;
  bool started_ = false;
  bool frozen_ = false;
};

}  // namespace game
