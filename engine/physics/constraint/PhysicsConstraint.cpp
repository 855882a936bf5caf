#include "engine/physics/constraint/PhysicsConstraint.h"

#include "engine/physics/body/RigidBody.h"
#include "engine/physics/constraint/BreakableConstraint.h"
#include "engine/physics/constraint/ConstraintData.h"
#include "engine/physics/world/PhysicsSimulation.h"

namespace qv {

// Bullet switches a joint off when it breaks and tells no one; actions run after the solver in
// every substep, so an action looking at the joint sees each break in the substep it happened.
class CBreakWatch final : public btActionInterface {
 public:
  explicit CBreakWatch(CPhysicsConstraint& owner) : owner_(owner) {}
  void updateAction(btCollisionWorld*, btScalar) override { owner_.PollBreak(); }
  void debugDraw(btIDebugDraw*) override {}

 private:
  CPhysicsConstraint& owner_;
};

CPhysicsConstraint::~CPhysicsConstraint() {
  Leave();
  if (breakable_ != nullptr) {
    breakable_->instance_ = nullptr;
    breakable_->Release();
  }
  constraint_.reset();
  if (bodyA_ != nullptr) bodyA_->Release();
  if (bodyB_ != nullptr) bodyB_->Release();
}

uint32_t CPhysicsConstraint::AddRef() { return refCount_.fetch_add(1, std::memory_order_acq_rel) + 1; }

uint32_t CPhysicsConstraint::Release() {
  const uint32_t left = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    // A joint released from inside the step (say from a break callback) leaves after it.
    if (simulation_ != nullptr && simulation_->IsInStep()) {
      refCount_.store(1, std::memory_order_release);
      simulation_->DeferRelease(*this);
      Release();  // DeferRelease took its own reference
      return 0;
    }
    delete this;
  }
  return left;
}

void CPhysicsConstraint::WakeUp() {
  if (!constraint_) return;
  constraint_->getRigidBodyA().activate(true);
  constraint_->getRigidBodyB().activate(true);
}

void CPhysicsConstraint::AddToWorld() {
  if (inWorld_ || simulation_ == nullptr || !constraint_) return;
  simulation_->GetKitWorld().addConstraint(constraint_.get(), false);
  if (breakWatch_) simulation_->AddAction(*breakWatch_);
  inWorld_ = true;
}

void CPhysicsConstraint::RemoveFromWorld() {
  if (!inWorld_ || simulation_ == nullptr) return;
  if (breakWatch_) simulation_->RemoveAction(*breakWatch_);
  simulation_->GetKitWorld().removeConstraint(constraint_.get());
  inWorld_ = false;
}

void CPhysicsConstraint::Leave() {
  if (simulation_ == nullptr) return;
  RemoveFromWorld();
  simulation_->UnregisterMember(*this);
  simulation_ = nullptr;
}

void CPhysicsConstraint::OnSimulationDestroyed() { Leave(); }

void CPhysicsConstraint::PollBreak() {
  if (breakable_ != nullptr) breakable_->PollBreak();
}

CPhysicsConstraint* AddConstraint(CPhysicsSimulation* simulation, CPhysicsRigidBody* bodyA,
                                  CPhysicsRigidBody* bodyB, CPhysicsConstraintData* data) {
  // The interface's rule: nothing is joined in a simulation without its world body.
  if (simulation == nullptr || simulation->GetWorldBody() == nullptr) return nullptr;
  CPhysicsConstraint* instance = MakeConstraint(simulation, bodyA, bodyB, data);
  if (instance != nullptr) instance->AddToWorld();
  return instance;
}

CPhysicsConstraint* MakeConstraint(CPhysicsSimulation* simulation, CPhysicsRigidBody* bodyA,
                                   CPhysicsRigidBody* bodyB, CPhysicsConstraintData* data) {
  if (simulation == nullptr || data == nullptr) return nullptr;
  // The world body is needed only to stand for a missing body.
  auto* world = dynamic_cast<CPhysicsRigidBody*>(simulation->GetWorldBody());
  if ((bodyA == nullptr || bodyB == nullptr) && world == nullptr) return nullptr;
  CPhysicsRigidBody* a = bodyA != nullptr ? bodyA : world;
  CPhysicsRigidBody* b = bodyB != nullptr ? bodyB : world;
  if (a == b || a->GetKitBody() == nullptr || b->GetKitBody() == nullptr) return nullptr;
  if (a->GetSimulation() != simulation || b->GetSimulation() != simulation) return nullptr;

  // Pivots are given in the bodies' origin frames; Bullet's body frame is the centre of mass.
  ConstraintParams params = data->Params();
  params.pivotA -= a->GetKitCenterOfMassOffset();
  params.pivotB -= b->GetKitCenterOfMassOffset();
  std::unique_ptr<btTypedConstraint> kit = MakeKitConstraint(params, *a->GetKitBody(), *b->GetKitBody());
  if (!kit) return nullptr;

  auto* breakable = dynamic_cast<CPhysicsBreakableConstraint*>(data);
  auto* instance = new CPhysicsConstraint();
  instance->constraint_ = std::move(kit);
  instance->simulation_ = simulation;
  a->AddRef();
  b->AddRef();
  instance->bodyA_ = a;
  instance->bodyB_ = b;
  simulation->RegisterMember(*instance);
  if (breakable != nullptr) {
    instance->constraint_->setBreakingImpulseThreshold(breakable->GetThreshold());
    // A breakable added again moves to its newest instance.
    if (breakable->instance_ != nullptr) {
      CPhysicsConstraint* old = breakable->instance_;
      old->breakable_ = nullptr;
      breakable->Release();
    }
    breakable->AddRef();
    breakable->instance_ = instance;
    breakable->reported_ = false;
    instance->breakable_ = breakable;
    instance->breakWatch_ = std::make_unique<CBreakWatch>(*instance);
  }
  return instance;
}

}  // namespace qv
