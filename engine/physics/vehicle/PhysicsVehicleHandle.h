// CPhysicsVehicleHandle: the counted handle the game module holds for one vehicle (made by the
// engine physics' CreateVehicle), through its face (VehicleHandleFace.h), which tells what each
// operation does. Positions and velocities cross in engine units.
//
// Threads: the side's thread, between steps.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/physics/vehicle/VehicleDesc.h"
#include "engine/physics/vehicle/VehicleHandleFace.h"

namespace qv {

class CPhysicsSimulation;
class CPhysicsVehicle;

class CPhysicsVehicleHandle final : public IPhysicsVehicleHandle {
 public:
  ~CPhysicsVehicleHandle() override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  void SetInput(float steer, float throttle, float brake, uint8_t handbrake, float boost, float pitch) override;
  float GetValue(int32_t channel) override;
  bool GetWheelTransform(int32_t wheel, RigidTransform* out) override;
  bool GetWheelContact(int32_t wheel, VehicleWheelPlacement* out) override;
  void UpdateWheelData() override;
  void GetChassisVelocity(Vec3* out) override;
  void GetChassisPosition(Vec3* out) override;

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
