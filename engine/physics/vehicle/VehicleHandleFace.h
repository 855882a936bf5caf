// The face of a vehicle handle that other modules (the game module) call: the handle's operations
// in their slot order, free of any physics-kit type. CPhysicsVehicleHandle (PhysicsVehicleHandle.h)
// implements it as its first base. Positions and velocities cross in engine units.
//
// Threads: the side's thread, between steps.
#pragma once

#include <cstdint>

#include "engine/core/math/Transform.h"
#include "engine/core/math/Vec.h"

namespace qv {

// Where a wheel meets the ground, refreshed by UpdateWheelData.
struct VehicleWheelPlacement {
  Vec3 normal{0.0f, 1.0f, 0.0f};
  Vec3 point;          // engine units, lifted 0.05 along the normal
  float skid = 0.0f;   // smoothed, 0..255
};

class IPhysicsVehicleHandle {
 public:
  virtual ~IPhysicsVehicleHandle() = default;                                              // 0
  virtual uint32_t AddRef() = 0;                                                            // 1
  virtual uint32_t Release() = 0;                                                           // 2
  // x = −steer, y = clamp(brake − throttle, −1, 1); wakes the chassis unless every input is zero.
  virtual void SetInput(float steer, float throttle, float brake, uint8_t handbrake, float boost,
                        float pitch) = 0;                                                   // 3
  // Telemetry channels 0-18; any other channel answers 0.
  virtual float GetValue(int32_t channel) = 0;                                              // 4
  // False, with the identity, for an index outside 0..count − 1.
  virtual bool GetWheelTransform(int32_t wheel, RigidTransform* out) = 0;                   // 5
  // True when the wheel touches a body; false (out untouched) for an index outside 0..count − 1.
  virtual bool GetWheelContact(int32_t wheel, VehicleWheelPlacement* out) = 0;              // 6
  virtual void UpdateWheelData() = 0;                                                       // 7
  virtual void GetChassisVelocity(Vec3* out) = 0;                                           // 8
  virtual void GetChassisPosition(Vec3* out) = 0;                                           // 9
};

}  // namespace qv
