// CPhysicsVehicle: a ray-cast vehicle over one chassis rigid body, run as a Bullet action of the
// side's simulation. Bullet's own ray-cast vehicle has no engine, gearbox or analog driver, so the
// vehicle carries its own components (VehicleDrivetrain.h) and casts its wheels itself; the
// handling assists (HandlingAssists.h, ChassisAttitude.h, TyreGrip.h) answer magnitudes and the
// step turns them into Bullet impulses on the chassis.
//
// Step (updateAction, every substep with the substep's length):
//   0. the chassis contact records follow the chassis manifolds; a sleeping chassis is woken while
//      the boost is not full, otherwise the step is skipped (a sleeping car does nothing);
//   1. assists: handbrake timer, spin assist, launch, wall yaw assist, roll/pitch/air steering,
//      air levelling, collision mass changers;
//   2. the wheels are prepared (steering, hard points and axes in world space);
//   3. the landing probe;
//   4. the wheel casts (Bullet rays on collision layer 7 against the objects in the chassis box,
//      widened by 0.1 and reaching 25 Bullet units below it);
//   5. the vehicle step: suspension springs, the driver input, engine, gearbox and drive;
//   6. the boost;
//   7. the tyre grip impulses of every wheel.
//
// Chassis contacts: a body contact listener on the chassis rejects (disables) new points against a
// fixed or keyframed body whose owner was made by the client, is not static and has an object id.
// After each solve the vehicle walks the chassis manifolds: every point that takes part in the
// solve gets a process-wide id (kept in the point's persistent data beside the solver's marks) and
// a record {id, normal toward the chassis, position, other body's mass}; records of points Bullet
// dropped are removed (the last record takes the free place).
//
// Collision mass changers: Bullet solves every contact with each body's own inverse mass and has
// no per-pair scaling. The vehicle approximates it after the solve: for each flagged body (one the
// swept chassis box overlapped in the previous step), each impulse the solver applied between the
// chassis and that body through their manifold (normal and friction rows) is redone as if the
// chassis had counted with factor × its inverse mass: the pair's impulse becomes
// J × (wc + wo) / (factor × wc + wo) along it (w the inverse mass each body shows at the point), the
// chassis feels factor × that and the other body the rest, so the pair still stops against each
// other and a head-on hit never gains energy. The correction acts on the velocities after this
// substep's integration (the positions follow one substep later).
//
// Made over a chassis, the vehicle moves the chassis's centre of mass to the description's (for
// good: the body keeps it after the vehicle goes) and gives it friction 0.02.
//
// Threads: the side's thread; inputs are set and telemetry read between steps.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "engine/core/math/Transform.h"
#include "engine/physics/vehicle/HandlingAssists.h"
#include "engine/physics/vehicle/VehicleDesc.h"
#include "engine/physics/vehicle/VehicleDrivetrain.h"
#include "engine/physics/world/PhysicsMember.h"

namespace qv {

class CPhysicsContactListener;
class CPhysicsRigidBody;
class CPhysicsSimulation;

inline constexpr uint32_t kVehicleWheelLayer = 7;
inline constexpr int kVehicleChannelCount = 19;
// The user index (property 1) of a vehicle's chassis.
inline constexpr int kVehicleChassisMark = 1;

struct ChassisContactRecord {
  uint32_t id = 0;
  btVector3 normal{0, 1, 0};  // toward the chassis
  btVector3 position{0, 0, 0};
  float otherMass = 0.0f;     // 0 for a fixed or keyframed body
};

// One wheel's state; Bullet units, world space.
struct VehicleWheelState {
  btVector3 hardPoint{0, 0, 0};
  btVector3 direction{0, -1, 0};  // the suspension direction
  btVector3 axle{-1, 0, 0};       // the spin axis, steered
  btVector3 forward{0, 0, 1};
  float steerAngle = 0.0f;
  float spinAngle = 0.0f;
  float spinSpeed = 0.0f;  // rad/s
  float restLength = 0.0f;
  float length = 0.0f;     // current suspension length
  float radius = 0.0f;
  bool touching = false;
  btVector3 contactPoint{0, 0, 0};
  btVector3 contactNormal{0, 1, 0};
  const btCollisionObject* contactBody = nullptr;
  float skid = 0.0f;
  float lateralGrip = 0.0f;
  float longitudinalGrip = 0.0f;
};

class CPhysicsVehicle final : public btActionInterface, public CPhysicsMember {
 public:
  // The description must have passed ValidateVehicleDesc; null when the chassis has no Bullet
  // body in the simulation or already carries a vehicle.
  static CPhysicsVehicle* Create(CPhysicsSimulation& simulation, const VehicleDesc& desc);

  uint32_t AddRef() override;
  uint32_t Release() override;
  void OnSimulationDestroyed() override;

  void updateAction(btCollisionWorld* world, btScalar deltaTimeStep) override;
  void debugDraw(btIDebugDraw*) override {}

  // The driver: see CPhysicsVehicleHandle::SetInput.
  void SetInput(float steer, float throttle, float brake, bool handbrake, float boost, float pitch);
  float GetValue(int channel) const;
  int WheelCount() const { return static_cast<int>(wheels_.size()); }
  const VehicleWheelState& Wheel(int index) const { return wheels_[static_cast<size_t>(index)]; }
  // The wheel's placement: at the end of its suspension, turned by its steering and spin; kit units.
  btTransform WheelTransform(int index) const;
  btVector3 ChassisVelocity() const;
  btVector3 ChassisPosition() const;

  const AnalogStatus& Status() const { return status_; }
  const HandlingState& Handling() const { return handling_; }
  const VehicleInputs& Inputs() const { return inputs_; }
  const TransmissionState& Gearbox() const { return gearbox_; }
  const TransmissionSetup& GearboxSetup() const { return transmission_; }
  float Rpm() const { return rpm_; }
  CPhysicsRigidBody& Chassis() const { return *chassis_; }

  // The chassis contact records (see the file comment).
  const std::vector<ChassisContactRecord>& ChassisContacts() const { return contacts_; }
  void AddChassisContact(const ChassisContactRecord& record) { contacts_.push_back(record); }
  // Removes the record of that id, if any; the last record takes its place.
  void RemoveChassisContact(uint32_t id);
  // The bodies the collision mass changers act on this step.
  const std::vector<const btRigidBody*>& MassChangedBodies() const { return massChanged_; }

 private:
  CPhysicsVehicle() = default;
  ~CPhysicsVehicle() override;
  bool Setup(CPhysicsSimulation& simulation, const VehicleDesc& desc);
  void Leave();

  // The step's parts, in their order.
  void FollowChassisContacts();
  bool WakeOrSleep();
  void RunAssists(float dt);
  void ApplyMassChangers();
  void FindMassChangedBodies(float dt);
  void PrepareWheels(float dt);
  void RunLandingProbe(float dt);
  void CastWheels();
  void StepDrivetrain(float dt);
  void RunBoost(float dt);
  void ApplyGrip(float dt);

  // Chassis frame and motion (Bullet units).
  btRigidBody& Body() const;
  btTransform OriginTransform() const;
  btVector3 SideAxis() const;
  btVector3 UpAxis() const;
  btVector3 ForwardAxis() const;
  float Mass() const;
  btVector3 VelocityAt(const btVector3& point) const;
  bool KeepsMotionFinite(const btVector3& linearImpulse, const btVector3& angularImpulse) const;
  void ImpulseAt(const btVector3& impulse, const btVector3& point);
  void CentralImpulse(const btVector3& impulse);
  void AngularImpulse(const btVector3& impulse);
  int WheelsTouching() const;
  float SpeedRatioOf(bool clamped) const;

  std::atomic<uint32_t> refCount_{1};
  CPhysicsSimulation* simulation_ = nullptr;
  CPhysicsRigidBody* chassis_ = nullptr;
  CPhysicsContactListener* listener_ = nullptr;

  VehicleDesc desc_;  // the copied values; the array pointers are not kept
  std::vector<VehicleWheelDesc> wheelDescs_;
  std::vector<VehicleWheelState> wheels_;
  SteeringSetup steering_;
  EngineSetup engine_;
  TransmissionSetup transmission_;
  TransmissionState gearbox_;
  HandlingState handling_;
  VehicleInputs inputs_;
  AnalogStatus status_;
  DriverPedals pedals_;
  bool reversing_ = false;
  float rpm_ = 0.0f;
  float torque_ = 0.0f;
  float maxSteerAngle_ = 0.0f;
  float mainSteerAngle_ = 0.0f;
  btVector3 gravity_{0, -9.8f, 0};
  uint32_t wheelFilterInfo_ = 0;

  std::vector<ChassisContactRecord> contacts_;
  std::vector<const btRigidBody*> massChanged_;
};

}  // namespace qv
