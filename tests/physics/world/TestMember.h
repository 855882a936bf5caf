// A minimal simulation member over a raw Bullet box body, standing in for the engine's rigid body
// in the world's tests: counted, registered with its simulation, deferring its destruction while
// the simulation steps, and leaving the kit world when the simulation goes first.
#pragma once

#include <memory>

#include <btBulletDynamicsCommon.h>

#include "engine/physics/world/CollisionFilterInfo.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "engine/world/object/EngineObject.h"

namespace qv::test {

enum class Motion { Dynamic, Keyframed, Fixed };

class TestMember final : public CPhysicsMember {
 public:
  TestMember(CPhysicsSimulation& simulation, Motion motion, const btVector3& position, uint32_t filterInfo,
             bool* destroyed = nullptr)
      : simulation_(&simulation), shape_(btVector3(0.5f, 0.5f, 0.5f)), destroyed_(destroyed) {
    const float mass = motion == Motion::Dynamic ? 1.0f : 0.0f;
    btVector3 inertia(0.0f, 0.0f, 0.0f);
    if (mass > 0.0f) shape_.calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &shape_, inertia);
    info.m_startWorldTransform.setOrigin(position);
    body_ = std::make_unique<btRigidBody>(info);
    if (motion == Motion::Keyframed) {
      // A massless body is flagged static by Bullet; a keyframed one is kinematic only, or Bullet
      // keeps it out of the world's moving bodies.
      body_->setCollisionFlags((body_->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                               btCollisionObject::CF_KINEMATIC_OBJECT);
      body_->setActivationState(DISABLE_DEACTIVATION);
    }
    body_->setUserPointer(static_cast<CPhysicsMember*>(this));
    SetKitFilterInfo(*body_, filterInfo);
    simulation.AddEntity(*body_);
    simulation.RegisterMember(*this);
  }

  ~TestMember() override {
    if (simulation_ != nullptr) {
      simulation_->RemoveEntity(*body_);
      simulation_->UnregisterMember(*this);
    }
    if (destroyed_ != nullptr) *destroyed_ = true;
  }

  uint32_t AddRef() override { return ++count_; }
  uint32_t Release() override {
    if (--count_ != 0) return count_;
    if (simulation_ != nullptr && simulation_->IsInStep())
      simulation_->DeferRelease(*this);
    else
      delete this;
    return 0;
  }

  void OnSimulationDestroyed() override {
    simulation_->RemoveEntity(*body_);
    simulation_ = nullptr;
  }

  void ReportStepMove() override { ++moveReports; }
  bool IsKeyframed() const override { return body_->isKinematicObject(); }
  bool HasPendingKeyframeTarget() const override { return pendingTarget; }
  bool IsAtKeyframeTarget() const override { return atTarget; }
  void StopKeyframe() override {
    ++keyframeStops;
    pendingTarget = false;
  }
  CEngineObject* GetOwner() const override { return owner; }

  btRigidBody& Body() { return *body_; }
  CPhysicsSimulation* Simulation() const { return simulation_; }

  int moveReports = 0;
  int keyframeStops = 0;
  bool pendingTarget = false;
  bool atTarget = false;
  CEngineObject* owner = nullptr;

 private:
  CPhysicsSimulation* simulation_;
  btBoxShape shape_;
  std::unique_ptr<btRigidBody> body_;
  bool* destroyed_;
  uint32_t count_ = 1;
};

// An engine object that counts the simulation's move calls.
class MovedOwner final : public CEngineObject {
 public:
  void OnPhysicsMoved() override { ++moves; }
  int moves = 0;
};

}  // namespace qv::test
