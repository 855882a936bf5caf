// The vehicle's wheels: placing them, the landing probe, the casts, and the drive and suspension
// step on the cast results.
#include <algorithm>
#include <cmath>

#include "engine/physics/body/RigidBody.h"
#include "engine/physics/vehicle/ChassisAttitude.h"
#include "engine/physics/vehicle/HandlingFormulas.h"
#include "engine/physics/vehicle/PhysicsVehicle.h"
#include "engine/physics/world/KitFilterCallbacks.h"
#include "engine/physics/world/PhysicsSimulation.h"

namespace qv {

namespace {

constexpr float kWheelBoxTolerance = 0.1f;
constexpr float kWheelBoxReach = 25.0f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kSkidPerSlip = 10.0f;  // skid value per Bullet unit per second of sideways slip

// A closest-hit ray over the wheel collide's volume: filtered by the ray's info, never the
// chassis, and only objects whose box meets the volume.
class WheelRay final : public CFilteredClosestRayCallback {
 public:
  WheelRay(const CEngineCollisionFilter& filter, uint32_t info, const btVector3& from, const btVector3& to,
           const btCollisionObject& chassis, const btVector3& low, const btVector3& high)
      : CFilteredClosestRayCallback(filter, info, from, to), chassis_(chassis), low_(low), high_(high) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (proxy->m_clientObject == &chassis_) return false;
    if (!TestAabbAgainstAabb2(proxy->m_aabbMin, proxy->m_aabbMax, low_, high_)) return false;
    return CFilteredClosestRayCallback::needsCollision(proxy);
  }

 private:
  const btCollisionObject& chassis_;
  btVector3 low_;
  btVector3 high_;
};

btVector3 BodyVelocityAt(const btCollisionObject* object, const btVector3& point) {
  const btRigidBody* body = btRigidBody::upcast(object);
  if (body == nullptr) return btVector3(0, 0, 0);
  return body->getVelocityInLocalPoint(point - body->getCenterOfMassPosition());
}

void WheelBox(const btRigidBody& body, btVector3& low, btVector3& high) {
  body.getAabb(low, high);
  const btVector3 tolerance(kWheelBoxTolerance, kWheelBoxTolerance, kWheelBoxTolerance);
  low -= tolerance;
  high += tolerance;
  low.setY(low.y() - kWheelBoxReach);
}

}  // namespace

void CPhysicsVehicle::PrepareWheels(float dt) {
  if (dt > 0.0f) {
    const SteeringResult steer = UpdateSteering(handling_, steering_, status_.x, SpeedRatioOf(true), dt);
    maxSteerAngle_ = steer.maxAngle;
    mainSteerAngle_ = steer.mainAngle;
  }
  const btTransform origin = OriginTransform();
  const btMatrix3x3& basis = origin.getBasis();
  for (size_t i = 0; i < wheels_.size(); ++i) {
    const VehicleWheelDesc& d = wheelDescs_[i];
    VehicleWheelState& w = wheels_[i];
    w.steerAngle = d.steers != 0 ? mainSteerAngle_ : 0.0f;
    const btQuaternion turn(btVector3(0, 1, 0), w.steerAngle);
    w.hardPoint = origin * ToKitUnits(d.hardPoint);
    w.direction = (basis * ToKitVector(d.suspensionDirection)).normalized();
    w.axle = basis * quatRotate(turn, btVector3(-1, 0, 0));
    w.forward = basis * quatRotate(turn, btVector3(0, 0, 1));
  }
}

void CPhysicsVehicle::RunLandingProbe(float dt) {
  if (!(desc_.landingProbeLength > 0.0f)) return;
  const int count = WheelCount();
  const float strength =
      UpdateLandingProbe(handling_, WheelsTouching(), count, desc_.landingProbeStrength, dt);
  if (strength == 0.0f) return;  // every impulse would be zero
  btRigidBody& body = Body();
  // The lowest point of the chassis shape below its origin (Bullet's frame is the centre of mass).
  btVector3 shapeLow, shapeHigh;
  body.getCollisionShape()->getAabb(btTransform::getIdentity(), shapeLow, shapeHigh);
  const float bottom = shapeLow.y() + chassis_->GetKitCenterOfMassOffset().y();
  const btVector3 up = UpAxis();
  btVector3 low, high;
  WheelBox(body, low, high);
  for (const VehicleWheelState& w : wheels_) {
    const btVector3 from = w.hardPoint;
    const float downward = -VelocityAt(from).y();
    const btVector3 to = from + up * bottom + btVector3(0, -desc_.landingProbeLength * dt * downward, 0);
    WheelRay ray(simulation_->GetFilter(), 0, from, to, body, low, high);
    simulation_->GetKitWorld().rayTest(from, to, ray);
    if (!ray.hasHit()) continue;
    const float depth = (ray.m_hitPointWorld - to).dot(up) - bottom;
    ImpulseAt(ray.m_hitNormalWorld * (depth * strength / desc_.landingProbeLength) * Mass(), from);
  }
}

void CPhysicsVehicle::CastWheels() {
  btRigidBody& body = Body();
  btVector3 low, high;
  WheelBox(body, low, high);
  for (VehicleWheelState& w : wheels_) {
    const float reach = w.restLength + w.radius;
    const btVector3 to = w.hardPoint + w.direction * reach;
    WheelRay ray(simulation_->GetFilter(), wheelFilterInfo_, w.hardPoint, to, body, low, high);
    simulation_->GetKitWorld().rayTest(w.hardPoint, to, ray);
    w.touching = ray.hasHit();
    if (!w.touching) {
      w.length = w.restLength;
      w.contactBody = nullptr;
      w.contactPoint = to;
      w.contactNormal = -w.direction;
      continue;
    }
    w.length = std::clamp(ray.m_closestHitFraction * reach - w.radius, 0.0f, w.restLength);
    w.contactPoint = ray.m_hitPointWorld;
    w.contactNormal = ray.m_hitNormalWorld.normalized();
    w.contactBody = ray.m_collisionObject;
  }
}

void CPhysicsVehicle::StepDrivetrain(float dt) {
  const float mass = Mass();
  pedals_ = UpdateDriverInput(reversing_, status_, Body().getLinearVelocity().dot(ForwardAxis()));

  // Suspension, and how fast each wheel rolls over what it stands on.
  float drivenSpin = 0.0f;
  int drivenCount = 0;
  for (size_t i = 0; i < wheels_.size(); ++i) {
    VehicleWheelState& w = wheels_[i];
    const VehicleWheelDesc& d = wheelDescs_[i];
    if (w.touching) {
      const btVector3 relative = VelocityAt(w.contactPoint) - BodyVelocityAt(w.contactBody, w.contactPoint);
      const float compressionSpeed = relative.dot(w.direction);
      const float compression = w.restLength - w.length;
      const float force = SuspensionForce(d, compression, compressionSpeed, mass);
      // A spring stepped explicitly overshoots once a substep is long against its period (a stalled
      // frame split into few substeps): the push is held to what stops this wheel's share of the
      // chassis and lifts it back to the rest length within the substep, so it never throws the car.
      const float mostImpulse = mass / static_cast<float>(wheels_.size()) *
                                std::max(compressionSpeed + std::max(compression, 0.0f) / dt, 0.0f);
      const float impulse = std::min(force * dt, mostImpulse);
      if (impulse > 0.0f) ImpulseAt(-w.direction * impulse, w.contactPoint);
      if (w.radius > 0.0f) w.spinSpeed = relative.dot(w.forward) / w.radius;
      w.skid = std::fabs(relative.dot(w.axle)) * kSkidPerSlip;
    } else {
      w.skid = 0.0f;
    }
    if (d.torqueShare > 0.0f) {
      drivenSpin += w.spinSpeed;
      ++drivenCount;
    }
  }
  if (drivenCount > 0) drivenSpin /= static_cast<float>(drivenCount);

  rpm_ = EngineRpm(engine_, transmission_, gearbox_, reversing_, drivenSpin);
  UpdateGear(transmission_, gearbox_, rpm_, reversing_, dt);
  torque_ = EngineTorque(engine_, pedals_.accelerator, rpm_);
  const float ratio = TotalRatio(transmission_, gearbox_, reversing_);
  // The engine's resistance brakes the way the wheels turn it, whichever way that is.
  const float engineTorque = torque_ < 0.0f && drivenSpin * ratio < 0.0f ? -torque_ : torque_;
  const float wheelTorque = gearbox_.clutchTimer > 0.0f ? 0.0f : engineTorque * ratio;

  for (size_t i = 0; i < wheels_.size(); ++i) {
    VehicleWheelState& w = wheels_[i];
    const VehicleWheelDesc& d = wheelDescs_[i];
    if (w.touching && d.torqueShare > 0.0f && w.radius > 0.0f && wheelTorque != 0.0f)
      ImpulseAt(w.forward * (wheelTorque * d.torqueShare / w.radius * dt), w.contactPoint);
    w.spinAngle = std::fmod(w.spinAngle + w.spinSpeed * dt, kTwoPi);
  }
}

}  // namespace qv
