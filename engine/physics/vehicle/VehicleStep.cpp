// The vehicle's step: its order, the chassis contact records, waking and the collision mass
// changers.
#include <algorithm>
#include <cmath>
#include <atomic>

#include "engine/physics/body/RigidBody.h"
#include "engine/physics/vehicle/HandlingFormulas.h"
#include "engine/physics/vehicle/PhysicsVehicle.h"
#include "engine/physics/world/KitContactSolver.h"
#include "engine/physics/world/PhysicsSimulation.h"

namespace qv {

namespace {

// Record ids live in a point's persistent data above the solver's two mark bits.
constexpr int kIdShift = 2;

uint32_t NextContactId() {
  // Process-wide, so two vehicles touching each other agree on the id of their shared points.
  static std::atomic<uint32_t> next{1};
  uint32_t id = next.fetch_add(1, std::memory_order_relaxed) & 0x3FFFFFFFu;
  if (id == 0) id = next.fetch_add(1, std::memory_order_relaxed) & 0x3FFFFFFFu;
  return id;
}

uint32_t PointId(const btManifoldPoint& point) { return static_cast<uint32_t>(ContactPointMarks(point) >> kIdShift); }

float MassOf(const btCollisionObject& object) {
  const btRigidBody* body = btRigidBody::upcast(&object);
  if (body == nullptr || body->getInvMass() == 0.0f) return 0.0f;
  return 1.0f / body->getInvMass();
}

}  // namespace

void CPhysicsVehicle::updateAction(btCollisionWorld*, btScalar dt) {
  if (chassis_->GetKitBody() == nullptr || !(dt > 0.0f)) return;
  FollowChassisContacts();
  ApplyMassChangers();
  if (!WakeOrSleep()) return;
  RunAssists(dt);
  PrepareWheels(dt);
  RunLandingProbe(dt);
  CastWheels();
  StepDrivetrain(dt);
  RunBoost(dt);
  ApplyGrip(dt);
}

bool CPhysicsVehicle::WakeOrSleep() {
  btRigidBody& body = Body();
  if (body.isActive()) return true;
  // Bullet put the chassis to sleep: a boost still recharging keeps it going.
  if (handling_.boostCharge < BoostTotalCharge(desc_.boost)) {
    body.activate();
    return true;
  }
  return false;
}

void CPhysicsVehicle::FollowChassisContacts() {
  const btRigidBody& body = Body();
  btDispatcher& dispatcher = *simulation_->GetKitWorld().getDispatcher();
  std::vector<uint32_t> seen;
  for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
    btPersistentManifold& manifold = *dispatcher.getManifoldByIndexInternal(m);
    const bool chassisIsA = manifold.getBody0() == &body;
    if (!chassisIsA && manifold.getBody1() != &body) continue;
    const btCollisionObject& other = chassisIsA ? *manifold.getBody1() : *manifold.getBody0();
    if (!other.hasContactResponse()) continue;
    for (int p = 0; p < manifold.getNumContacts(); ++p) {
      btManifoldPoint& point = manifold.getContactPoint(p);
      if ((ContactPointMarks(point) & kContactPointDisabled) != 0) continue;
      if (point.getDistance() > manifold.getContactProcessingThreshold()) continue;
      uint32_t id = PointId(point);
      if (id == 0) {
        id = NextContactId();
        AddContactPointMarks(point, static_cast<uintptr_t>(id) << kIdShift);
      }
      seen.push_back(id);
      ChassisContactRecord record;
      record.id = id;
      record.normal = chassisIsA ? point.m_normalWorldOnB : -point.m_normalWorldOnB;
      record.position = chassisIsA ? point.getPositionWorldOnA() : point.getPositionWorldOnB();
      record.otherMass = MassOf(other);
      auto found = std::find_if(contacts_.begin(), contacts_.end(), [id](const auto& r) { return r.id == id; });
      if (found == contacts_.end())
        AddChassisContact(record);
      else
        *found = record;  // Bullet refreshes a point's place as the bodies move
    }
  }
  // Points Bullet dropped since the last step.
  for (size_t i = contacts_.size(); i-- > 0;)
    if (std::find(seen.begin(), seen.end(), contacts_[i].id) == seen.end()) RemoveChassisContact(contacts_[i].id);
}

namespace {

// How much an impulse along the direction changes the body's velocity at the arm.
float InverseMassAlong(const btRigidBody& body, const btVector3& arm, const btVector3& direction) {
  const btVector3 turn = arm.cross(direction);
  return body.getInvMass() + turn.dot(body.getInvInertiaTensorWorld() * turn);
}

}  // namespace

void CPhysicsVehicle::ApplyMassChangers() {
  const float factor = desc_.collisionInverseMassFactor;
  if (factor == 1.0f || massChanged_.empty()) return;
  btRigidBody& body = Body();
  btDispatcher& dispatcher = *simulation_->GetKitWorld().getDispatcher();
  btVector3 linear(0, 0, 0);
  btVector3 angular(0, 0, 0);
  for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
    const btPersistentManifold& manifold = *dispatcher.getManifoldByIndexInternal(m);
    const bool chassisIsA = manifold.getBody0() == &body;
    if (!chassisIsA && manifold.getBody1() != &body) continue;
    const btCollisionObject* other = chassisIsA ? manifold.getBody1() : manifold.getBody0();
    if (std::find(massChanged_.begin(), massChanged_.end(), other) == massChanged_.end()) continue;
    btRigidBody* otherBody = btRigidBody::upcast(const_cast<btCollisionObject*>(other));
    if (otherBody == nullptr) continue;
    for (int p = 0; p < manifold.getNumContacts(); ++p) {
      const btManifoldPoint& point = manifold.getContactPoint(p);
      if ((ContactPointMarks(point) & kContactPointDisabled) != 0) continue;
      // The solver's impulse on body A along its rows; the chassis as B got the opposite.
      btVector3 impulse = point.m_normalWorldOnB * point.m_appliedImpulse +
                          point.m_lateralFrictionDir1 * point.m_appliedImpulseLateral1 +
                          point.m_lateralFrictionDir2 * point.m_appliedImpulseLateral2;
      if (!chassisIsA) impulse = -impulse;
      const float size = impulse.length();
      if (!(size > 0.0f)) continue;
      const btVector3 at = (chassisIsA ? point.getPositionWorldOnA() : point.getPositionWorldOnB()) -
                           body.getCenterOfMassPosition();
      const btVector3 otherAt = (chassisIsA ? point.getPositionWorldOnB() : point.getPositionWorldOnA()) -
                                otherBody->getCenterOfMassPosition();
      // The solver stopped the pair with the chassis's own inverse mass. With factor × that inverse
      // mass the same stop takes the impulse × (wc + wo) / (factor × wc + wo), of which the chassis
      // feels factor ×. Scaling only the chassis's share would overshoot for a factor above 1 and
      // throw the car back faster than it came.
      const btVector3 direction = impulse / size;
      const float wc = InverseMassAlong(body, at, direction);
      const float wo = InverseMassAlong(*otherBody, otherAt, direction);
      const float together = factor * wc + wo;
      if (!(together > 0.0f)) continue;
      const float scale = (wc + wo) / together;
          const btVector3 chassisExtra = impulse * (factor * scale - 1.0f);
      linear += chassisExtra;
      angular += at.cross(chassisExtra);
      const btVector3 otherExtra = -impulse * (scale - 1.0f);
      if (otherBody->isActive() && std::isfinite(otherExtra.length2())) otherBody->applyImpulse(otherExtra, otherAt);
    }
  }
  // As if the solver had moved the chassis with factor × its inverse mass.
  if (!KeepsMotionFinite(linear, angular)) return;
  body.setLinearVelocity(body.getLinearVelocity() + linear * body.getInvMass());
  body.setAngularVelocity(body.getAngularVelocity() + body.getInvInertiaTensorWorld() * angular);
}

void CPhysicsVehicle::FindMassChangedBodies(float dt) {
  massChanged_.clear();
  if (desc_.collisionInverseMassFactor == 1.0f) return;
  btRigidBody& body = Body();
  btVector3 low, high;
  body.getAabb(low, high);
  const btVector3 sweep = body.getLinearVelocity() * dt;
  low.setMin(low + sweep);
  high.setMax(high + sweep);

  struct Overlaps final : btBroadphaseAabbCallback {
    const CPhysicsVehicle* vehicle;
    const btRigidBody* chassis;
    const CEngineCollisionFilter* filter;
    std::vector<const btRigidBody*>* out;
    bool process(const btBroadphaseProxy* proxy) override {
      const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      const btRigidBody* other = btRigidBody::upcast(object);
      if (other == nullptr || other == chassis) return true;
      if (!filter->IsCollisionEnabled(GetKitFilterInfo(*chassis), GetKitFilterInfo(*other))) return true;
      if (other->isStaticOrKinematicObject() || other->getUserIndex() == kVehicleChassisMark) return true;
      out->push_back(other);
      return true;
    }
  } overlaps;
  overlaps.vehicle = this;
  overlaps.chassis = &body;
  overlaps.filter = &simulation_->GetFilter();
  overlaps.out = &massChanged_;
  simulation_->GetKitWorld().getBroadphase()->aabbTest(low, high, overlaps);
}

}  // namespace qv
