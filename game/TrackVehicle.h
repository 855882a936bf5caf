// The sample game's test-track vehicle: a four-wheeled car on the lane beside the arena, driven by
// a scripted throttle, steering and brake: full throttle down the lane and over the bump, a gentle
// weave, then the brake. It reports where it started and ended, and the top gear and top speed its
// telemetry showed on the way.
//
// Everything reaches the engine through IEnginePhysics.Server: the chassis is a rigid body, the
// vehicle is made from a VehicleDesc around it, and the vehicle is used through its face. When the
// engine makes no vehicle, the run goes on without one (the chassis is given back) and says so in
// a "Game: ..." line.
//
// Threads: main thread only (the server shell).
#pragma once

#include <cstdint>

#include "engine/core/math/Math.h"
#include "engine/physics/enginephysics/EnginePhysics.h"

namespace game {

struct TrackVehicleStats {
  bool started = false;  // Start was called
  bool made = false;     // a vehicle exists
  qv::Vec3 start;
  qv::Vec3 end;          // where the chassis is now
  uint32_t topGear = 0;  // the highest gear the telemetry showed
  float topSpeed = 0.0f; // the highest chassis speed the telemetry showed, engine units per second
};

class CTrackVehicle {
 public:
  static constexpr uint32_t kWheels = 4;
  static constexpr uint32_t kGears = 4;

  // Makes the chassis and the vehicle at the start of the lane; false (with a "Game: ..." line)
  // when the server has no simulation or the engine made no vehicle.
  bool Start();
  // One server frame of the scripted input, and the telemetry read back.
  void Frame();
  // Gives the vehicle, the chassis and its shape back.
  void Stop();
  TrackVehicleStats Stats() const;

 private:
  qv::IPhysicsShape* shape_ = nullptr;         // one reference
  qv::IPhysicsRigidBody* chassis_ = nullptr;   // one reference
  qv::IPhysicsVehicleHandle* vehicle_ = nullptr;  // one reference
  uint32_t topGear_ = 0;
  float topSpeed_ = 0.0f;
  bool started_ = false;
  bool stopping_ = false;  // the script has reached its brake, which holds from then on
};

}  // namespace game
