// CPhysicsVehicleHandle: the counted handle the game module holds for one vehicle (made by the
// engine physics' CreateVehicle). Its virtual operations keep their slot order. Positions and
// velocities cross in engine units.
//
// Threads: the side's thread, between steps.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math/Transform.h"
#include "engine/core/math/Vec.h"
#include "engine/physics/vehicle/VehicleDesc.h"

namespace qv {

class CPhysicsSimulation;
class CPhysicsVehicle;

// Where a wheel meets the ground, refreshed by UpdateWheelData.
struct VehicleWheelPlacement {
  Vec3 normal{0.0f, 1.0f, 0.0f};
  Vec3 point;          // engine units, lifted 0.05 along the normal
  float skid = 0.0f;   // smoothed, 0..255
};

class CPhysicsVehicleHandle {
 public:
  virtual ~CPhysicsVehicleHandle();                                                         // 0
  virtual uint32_t AddRef();                                                                // 1
  virtual uint32_t Release();                                                               // 2
  // x = −steer, y = clamp(brake − throttle, −1, 1); wakes the chassis unless every input is zero.
  virtual void SetInput(float steer, float throttle, float brake, uint8_t handbrake, float boost,
                        float pitch);                                                       // 3
  // Telemetry channels 0-18; any other channel answers 0.
  virtual float GetValue(int32_t channel);                                                  // 4
  // False, with the identity, for an index outside 0..count − 1.
  virtual bool GetWheelTransform(int32_t wheel, RigidTransform* out);                       // 5
  // True when the wheel touches a body; false (out untouched) for an index outside 0..count − 1.
  virtual bool GetWheelContact(int32_t wheel, VehicleWheelPlacement* out);                  // 6
  virtual void UpdateWheelData();                                                           // 7
  virtual void GetChassisVelocity(Vec3* out);                                               // 8
  virtual void GetChassisPosition(Vec3* out);                                               // 9

  // Null when the vehicle cannot be made; the description must have passed ValidateVehicleDesc.
  static CPhysicsVehicleHandle* Create(CPhysicsSimulation& simulation, const VehicleDesc& desc);
  CPhysicsVehicle& Vehicle() const { return *vehicle_; }

 private:
  explicit CPhysicsVehicleHandle(CPhysicsVehicle& vehicle);

  uint32_t refCount_ = 1;
  CPhysicsVehicle* vehicle_;
  std::vector<VehicleWheelPlacement> placements_;
};

}  // namespace qv
