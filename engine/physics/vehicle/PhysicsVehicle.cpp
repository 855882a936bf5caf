#include "engine/physics/vehicle/PhysicsVehicle.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/body/RigidBody.h"
#include "engine/physics/contact/ContactListener.h"
#include "engine/physics/vehicle/HandlingFormulas.h"
#include "engine/physics/world/CollisionFilterInfo.h"
#include "engine/physics/world/PhysicsSimulation.h"

namespace qv {

namespace {

constexpr float kChassisFriction = 0.02f;
constexpr float kRadiansToDegrees = 57.29578f;

// New points of the chassis against a fixed or keyframed body the client made (and that is neither
// static nor without an id) take no part in the solve: the client's own moving props must not
// stop the car.
bool RejectsChassisContact(CPhysicsMember* member) {
  auto* body = dynamic_cast<CPhysicsRigidBody*>(member);
  if (body == nullptr) return false;
  if (body->GetMotionType() != kMotionFixed && !body->IsKeyframed()) return false;
  const CEngineObject* owner = body->GetOwner();
  return owner != nullptr && owner->HasState(kObjectStateClientMade) && !owner->HasState(kObjectStateStatic) &&
         owner->objectId != 0xFFFF;
}

void OnChassisContact(CPhysicsMember* const* a, CPhysicsMember* const* b, const Vec3*, const Vec3*, float, uint8_t,
                      uint8_t, uint8_t* disable, uint32_t) {
  if (RejectsChassisContact(*a) || (b != nullptr && RejectsChassisContact(*b))) *disable = 1;
}

float DriverValue(float value, float low, float high) {
  return std::isfinite(value) ? std::clamp(value, low, high) : 0.0f;
}

// The chassis face may come from the game module's own making: only a body the engine made is
// recognised (by its dynamic type); anything else reads as null and makes no vehicle.
CPhysicsRigidBody* EngineChassis(const VehicleDesc& desc) { return dynamic_cast<CPhysicsRigidBody*>(desc.chassis); }

bool Finite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

}  // namespace

CPhysicsVehicle* CPhysicsVehicle::Create(CPhysicsSimulation& simulation, const VehicleDesc& desc) {
  CPhysicsRigidBody* chassis = EngineChassis(desc);
  if (chassis == nullptr || chassis->GetKitBody() == nullptr || chassis->GetSimulation() != &simulation) return nullptr;
  // One vehicle per chassis: a second would drive the same body twice, and the first one's release
  // would clear the chassis mark under the second.
  if (chassis->GetKitBody()->getUserIndex() == kVehicleChassisMark) return nullptr;
  auto* vehicle = new CPhysicsVehicle();
  if (!vehicle->Setup(simulation, desc)) {
    vehicle->Release();
    return nullptr;
  }
  return vehicle;
}

bool CPhysicsVehicle::Setup(CPhysicsSimulation& simulation, const VehicleDesc& desc) {
  chassis_ = EngineChassis(desc);
  chassis_->AddRef();
  desc_ = desc;
  desc_.wheels = nullptr;
  desc_.gearRatios = nullptr;
  wheelDescs_.assign(desc.wheels, desc.wheels + desc.wheelCount);
  gravity_ = simulation.GetKitWorld().getGravity();

  steering_ = MakeSteeringSetup(desc);
  engine_ = MakeEngineSetup(desc);
  transmission_ = MakeTransmissionSetup(desc);
  handling_ = MakeHandlingState(desc);

  wheels_.resize(wheelDescs_.size());
  for (size_t i = 0; i < wheels_.size(); ++i) {
    const VehicleWheelDesc& w = wheelDescs_[i];
    VehicleWheelState& s = wheels_[i];
    s.radius = w.radius * 0.01f;
    s.restLength = std::max(w.suspensionLength * 0.01f, 0.0f);
    s.length = s.restLength;
    // The current grips start at their base values.
    s.lateralGrip = w.lateralGrip;
    s.longitudinalGrip = w.longitudinalGrip;
  }

  chassis_->SetCenterOfMass(desc.centreOfMass);
  btRigidBody& body = Body();
  chassis_->SetFriction(kChassisFriction);
  body.setUserIndex(kVehicleChassisMark);
  wheelFilterInfo_ = MakeFilterInfo(false, kVehicleWheelLayer, 0);
  listener_ = CreateBodyContactListener(simulation, body, &OnChassisContact, 0);

  simulation_ = &simulation;
  simulation.RegisterMember(*this);
  SetInput(0, 0, 0, false, 0, 0);
  PrepareWheels(0.0f);
  CastWheels();
  simulation.AddAction(*this);
  return true;
}

CPhysicsVehicle::~CPhysicsVehicle() {
  Leave();
  if (listener_ != nullptr) listener_->Release();
  if (chassis_ != nullptr) {
    if (chassis_->GetKitBody() != nullptr) chassis_->GetKitBody()->setUserIndex(0);
    chassis_->Release();
  }
}

uint32_t CPhysicsVehicle::AddRef() { return refCount_.fetch_add(1, std::memory_order_acq_rel) + 1; }

uint32_t CPhysicsVehicle::Release() {
  const uint32_t left = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    // Bullet walks its action list while stepping: a vehicle released from a callback leaves after.
    if (simulation_ != nullptr && simulation_->IsInStep()) {
      refCount_.store(1, std::memory_order_release);
      simulation_->DeferRelease(*this);
      Release();
      return 0;
    }
    delete this;
  }
  return left;
}

void CPhysicsVehicle::Leave() {
  if (simulation_ == nullptr) return;
  simulation_->RemoveAction(*this);
  simulation_->UnregisterMember(*this);
  simulation_ = nullptr;
}

void CPhysicsVehicle::OnSimulationDestroyed() { Leave(); }

void CPhysicsVehicle::SetInput(float steer, float throttle, float brake, bool handbrake, float boost, float pitch) {
  // The driver's values come from the game module each frame: a value that is not a number counts
  // as no input, and each is held to its travel. A NaN or infinity kept here would reach the steering
  // state, the engine and the impulses, and the smoothed steering would never recover from it.
  steer = DriverValue(steer, -1.0f, 1.0f);
  throttle = DriverValue(throttle, 0.0f, 1.0f);
  brake = DriverValue(brake, 0.0f, 1.0f);
  boost = DriverValue(boost, 0.0f, 1.0f);
  pitch = DriverValue(pitch, -1.0f, 1.0f);
  status_.x = -steer;
  status_.y = std::clamp(brake - throttle, -1.0f, 1.0f);
  status_.handbrake = handbrake;
  status_.reversePressed = status_.y > 0.0f;
  inputs_.boost = boost;
  inputs_.brake = brake;
  inputs_.throttle = throttle;
  inputs_.pitch = pitch;
  inputs_.handbrake = handbrake;
  inputs_.steerX = status_.x;
  const bool idle = steer == 0.0f && !(throttle > 0.0f) && !(brake > 0.0f) && !(boost > 0.0f) && !handbrake;
  if (idle || chassis_->GetKitBody() == nullptr) return;
  if (!Body().isActive()) Body().activate();
}

float CPhysicsVehicle::GetValue(int channel) const {
  if (chassis_->GetKitBody() == nullptr) return 0.0f;
  const btVector3 v = Body().getLinearVelocity();
  switch (channel) {
    case 0: return torque_;
    case 1: return v.length() * 100.0f;
    case 2: return v.dot(ForwardAxis()) * 100.0f;
    case 3: return rpm_;
    case 4: return static_cast<float>(gearbox_.gear);
    case 5: return mainSteerAngle_ * kRadiansToDegrees;
    case 8: return reversing_ ? 1.0f : 0.0f;
    case 9: return std::max(reversing_ ? inputs_.throttle : inputs_.brake, inputs_.handbrake ? 1.0f : 0.0f);
    case 10: return handling_.boostCharge >= BoostTotalCharge(desc_.boost) ? 1.0f : 0.0f;
    case 11: return handling_.boostActive ? 1.0f : 0.0f;
    case 12: return maxSteerAngle_;
    case 13: return Body().getAngularVelocity().dot(UpAxis());
    case 14:
    case 15:
    case 16:
    case 17: {
      const auto wheel = static_cast<size_t>(channel - 14);
      if (wheel >= wheels_.size() || !(wheels_[wheel].restLength > 0.0f)) return 0.0f;
      return wheels_[wheel].length / wheels_[wheel].restLength * 100.0f;
    }
    case 18: return v.y() * 100.0f;
    default: return 0.0f;
  }
}

btTransform CPhysicsVehicle::WheelTransform(int index) const {
  const VehicleWheelState& w = wheels_[static_cast<size_t>(index)];
  const btTransform chassis = OriginTransform();
  btQuaternion rotation = chassis.getRotation();
  // Steering turns the wheel about the chassis up axis, spin about its own axle (chassis −x).
  rotation *= btQuaternion(btVector3(0, 1, 0), w.steerAngle);
  rotation *= btQuaternion(btVector3(-1, 0, 0), w.spinAngle);
  return btTransform(rotation, w.hardPoint + w.direction * w.length);
}

btVector3 CPhysicsVehicle::ChassisVelocity() const { return Body().getLinearVelocity(); }
btVector3 CPhysicsVehicle::ChassisPosition() const { return OriginTransform().getOrigin(); }

void CPhysicsVehicle::RemoveChassisContact(uint32_t id) {
  for (size_t i = 0; i < contacts_.size(); ++i) {
    if (contacts_[i].id != id) continue;
    contacts_[i] = contacts_.back();
    contacts_.pop_back();
    return;
  }
}

btRigidBody& CPhysicsVehicle::Body() const { return *chassis_->GetKitBody(); }

btTransform CPhysicsVehicle::OriginTransform() const {
  // Bullet's frame is the centre of mass; the description speaks of the body's origin.
  return Body().getCenterOfMassTransform() * btTransform(btQuaternion::getIdentity(), -chassis_->GetKitCenterOfMassOffset());
}

btVector3 CPhysicsVehicle::SideAxis() const { return Body().getWorldTransform().getBasis().getColumn(0); }
btVector3 CPhysicsVehicle::UpAxis() const { return Body().getWorldTransform().getBasis().getColumn(1); }
btVector3 CPhysicsVehicle::ForwardAxis() const { return Body().getWorldTransform().getBasis().getColumn(2); }

float CPhysicsVehicle::Mass() const {
  const float inverse = Body().getInvMass();
  return inverse > 0.0f ? 1.0f / inverse : 0.0f;
}

btVector3 CPhysicsVehicle::VelocityAt(const btVector3& point) const {
  return Body().getVelocityInLocalPoint(point - Body().getCenterOfMassPosition());
}

bool CPhysicsVehicle::KeepsMotionFinite(const btVector3& linearImpulse, const btVector3& angularImpulse) const {
  // The assists multiply description figures (gains, grips, strengths, ratios) with the chassis mass
  // and speed; figures that are finite alone can still overflow together. The chassis never takes
  // an impulse that would leave its velocities where Bullet cannot square them (it integrates the
  // rotation through the angular speed's length): that impulse is dropped.
  const btRigidBody& body = Body();
  if (!Finite(linearImpulse) || !Finite(angularImpulse)) return false;
  const btVector3 linear = body.getLinearVelocity() + linearImpulse * body.getLinearFactor() * body.getInvMass();
  const btVector3 angular =
      body.getAngularVelocity() + body.getInvInertiaTensorWorld() * angularImpulse * body.getAngularFactor();
  return std::isfinite(linear.length2()) && std::isfinite(angular.length2());
}

void CPhysicsVehicle::ImpulseAt(const btVector3& impulse, const btVector3& point) {
  const btVector3 arm = point - Body().getCenterOfMassPosition();
  if (!Finite(arm) || !KeepsMotionFinite(impulse, arm.cross(impulse))) return;
  if (!Body().isActive()) Body().activate();
  Body().applyImpulse(impulse, arm);
}

void CPhysicsVehicle::CentralImpulse(const btVector3& impulse) {
  if (!KeepsMotionFinite(impulse, btVector3(0, 0, 0))) return;
  if (!Body().isActive()) Body().activate();
  Body().applyCentralImpulse(impulse);
}

void CPhysicsVehicle::AngularImpulse(const btVector3& impulse) {
  if (!KeepsMotionFinite(btVector3(0, 0, 0), impulse)) return;
  if (!Body().isActive()) Body().activate();
  Body().applyTorqueImpulse(impulse);
}

int CPhysicsVehicle::WheelsTouching() const {
  return static_cast<int>(std::count_if(wheels_.begin(), wheels_.end(), [](const auto& w) { return w.touching; }));
}

float CPhysicsVehicle::SpeedRatioOf(bool clamped) const {
  const float speed = Body().getLinearVelocity().length();
  return clamped ? SpeedRatioClamped(speed, desc_.topSpeedMph) : SpeedRatio(speed, desc_.topSpeedMph);
}

}  // namespace qv
