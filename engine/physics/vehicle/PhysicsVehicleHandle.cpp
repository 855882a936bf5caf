/*
 * Passes the game module's calls on to one vehicle and turns the positions, velocities and normals
 * that come back into engine units. The handle keeps the vehicle reference from Create until its
 * destructor releases it. Wheel contacts take a different path from the rest: UpdateWheelData
 * copies them into placements_, and GetWheelContact reads that copy, so its point, normal and skid
 * are as old as the last update, while its touching result comes straight from the vehicle.
 */
#include "engine/physics/vehicle/PhysicsVehicleHandle.h"

#include <algorithm>

#include "engine/physics/system/PhysicsUnits.h"
#include "engine/physics/vehicle/PhysicsVehicle.h"

namespace qv {

CPhysicsVehicleHandle* CPhysicsVehicleHandle::Create(CPhysicsSimulation& simulation, const VehicleDesc& desc) {
  CPhysicsVehicle* vehicle = CPhysicsVehicle::Create(simulation, desc);
  if (vehicle == nullptr) return nullptr;
  auto* handle = new CPhysicsVehicleHandle(*vehicle);
  // Fills the placements once, so a contact read before the first regular update does not return
  // default values.
  handle->UpdateWheelData();
  return handle;
}

CPhysicsVehicleHandle::CPhysicsVehicleHandle(CPhysicsVehicle& vehicle)
    : vehicle_(&vehicle), placements_(static_cast<size_t>(vehicle.WheelCount())) {}

CPhysicsVehicleHandle::~CPhysicsVehicleHandle() { vehicle_->Release(); }

uint32_t CPhysicsVehicleHandle::AddRef() { return ++refCount_; }

uint32_t CPhysicsVehicleHandle::Release() {
  if (--refCount_ != 0) return refCount_;
  delete this;
  return 0;
}

void CPhysicsVehicleHandle::SetInput(float steer, float throttle, float brake, uint8_t handbrake, float boost,
                                     float pitch) {
  vehicle_->SetInput(steer, throttle, brake, handbrake != 0, boost, pitch);
}

float CPhysicsVehicleHandle::GetValue(int32_t channel) { return vehicle_->GetValue(channel); }

bool CPhysicsVehicleHandle::GetWheelTransform(int32_t wheel, RigidTransform* out) {
  if (out == nullptr) return false;
  if (wheel < 0 || wheel >= vehicle_->WheelCount()) {
    *out = RigidTransform();
    return false;
  }
  const btTransform t = vehicle_->WheelTransform(wheel);
  const btQuaternion r = t.getRotation();
  *out = RigidTransform(FromKitUnits(t.getOrigin()), Quaternion{r.x(), r.y(), r.z(), r.w()});
  return true;
}

bool CPhysicsVehicleHandle::GetWheelContact(int32_t wheel, VehicleWheelPlacement* out) {
  if (out == nullptr || wheel < 0 || wheel >= vehicle_->WheelCount()) return false;
  *out = placements_[static_cast<size_t>(wheel)];
  return vehicle_->Wheel(wheel).touching;
}

void CPhysicsVehicleHandle::UpdateWheelData() {
  for (int i = 0; i < vehicle_->WheelCount(); ++i) {
    const VehicleWheelState& w = vehicle_->Wheel(i);
    VehicleWheelPlacement& p = placements_[static_cast<size_t>(i)];
    // The comparison is false for a NaN too, so such a skid becomes 0 and cannot stick in the
    // running average.
    const float skid = w.skid > 0.0f ? std::min(w.skid, 255.0f) : 0.0f;
    // Smooths per call, not per second: a steady skid of 100 reads 20, 36, then 48.8.
    p.skid = 0.8f * p.skid + 0.2f * skid;
    p.point = FromKitUnits(w.contactPoint + w.contactNormal * 0.05f);
    p.normal = FromKitVector(w.contactNormal);
  }
}

void CPhysicsVehicleHandle::GetChassisVelocity(Vec3* out) {
  if (out != nullptr) *out = FromKitUnits(vehicle_->ChassisVelocity());
}

void CPhysicsVehicleHandle::GetChassisPosition(Vec3* out) {
  if (out != nullptr) *out = FromKitUnits(vehicle_->ChassisPosition());
}

}  // namespace qv
