// CPhysicsAction: the game module's per-substep callback on one body; CPhysicsUnaryAction is its
// Bullet action. Runs after every substep of the simulation from creation until the handle goes.
// See Constraints.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <btBulletDynamicsCommon.h>

#include "engine/physics/world/PhysicsMember.h"

namespace qv {

class CPhysicsRigidBody;
class CPhysicsSimulation;
class IPhysicsRigidBody;

// (a reference to the body, valid during the call; the substep's length in seconds; the user value)
using ActionCallback = void (*)(IPhysicsRigidBody* const* body, float deltaSeconds, uintptr_t userValue);

class CPhysicsUnaryAction final : public btActionInterface {
 public:
  explicit CPhysicsUnaryAction(CPhysicsRigidBody& body);  // holds a reference to the body
  ~CPhysicsUnaryAction() override;

  void SetCallback(ActionCallback callback, uintptr_t userValue);
  void updateAction(btCollisionWorld* world, btScalar deltaTimeStep) override;
  void debugDraw(btIDebugDraw*) override {}

 private:
  CPhysicsRigidBody* body_;
  ActionCallback callback_ = nullptr;
  uintptr_t userValue_ = 0;
};

class CPhysicsAction final : public CPhysicsMember {
 public:
  ~CPhysicsAction() override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  // A null callback makes the action do nothing.
  virtual void SetCallback(ActionCallback callback, uintptr_t userValue);

  void OnSimulationDestroyed() override;

 private:
  friend CPhysicsAction* CreateAction(CPhysicsSimulation*, CPhysicsRigidBody*);
  CPhysicsAction() = default;
  void Leave();

  std::unique_ptr<CPhysicsUnaryAction> action_;
  CPhysicsSimulation* simulation_ = nullptr;
  std::atomic<uint32_t> refCount_{1};
};

// Null without a simulation, a body or the body's kit body, and for a body of another simulation.
CPhysicsAction* CreateAction(CPhysicsSimulation* simulation, CPhysicsRigidBody* body);

}  // namespace qv
