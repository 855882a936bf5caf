#include "engine/physics/constraint/PhysicsAction.h"

#include "engine/physics/body/RigidBody.h"
#include "engine/physics/world/PhysicsSimulation.h"

namespace qv {

CPhysicsUnaryAction::CPhysicsUnaryAction(CPhysicsRigidBody& body) : body_(&body) { body_->AddRef(); }

CPhysicsUnaryAction::~CPhysicsUnaryAction() { body_->Release(); }

void CPhysicsUnaryAction::SetCallback(ActionCallback callback, uintptr_t userValue) {
  callback_ = callback;
  userValue_ = userValue;
}

void CPhysicsUnaryAction::updateAction(btCollisionWorld*, btScalar deltaTimeStep) {
  if (callback_ == nullptr) return;
  body_->AddRef();
  IPhysicsRigidBody* reference = body_;
  callback_(&reference, deltaTimeStep, userValue_);
  body_->Release();
}

CPhysicsAction::~CPhysicsAction() { Leave(); }

uint32_t CPhysicsAction::AddRef() { return refCount_.fetch_add(1, std::memory_order_acq_rel) + 1; }

uint32_t CPhysicsAction::Release() {
  const uint32_t left = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    // Bullet walks its action list while stepping: an action released from a callback leaves after
    // the step, silent meanwhile, since its owner may have freed what the user value points at.
    if (simulation_ != nullptr && simulation_->IsInStep()) {
      if (action_) action_->SetCallback(nullptr, 0);
      refCount_.store(1, std::memory_order_release);
      simulation_->DeferRelease(*this);
      Release();
      return 0;
    }
    delete this;
  }
  return left;
}

void CPhysicsAction::SetCallback(ActionCallback callback, uintptr_t userValue) {
  if (action_) action_->SetCallback(callback, userValue);
}

void CPhysicsAction::Leave() {
  if (simulation_ == nullptr) return;
  if (action_) simulation_->RemoveAction(*action_);
  simulation_->UnregisterMember(*this);
  simulation_ = nullptr;
}

void CPhysicsAction::OnSimulationDestroyed() { Leave(); }

CPhysicsAction* CreateAction(CPhysicsSimulation* simulation, CPhysicsRigidBody* body) {
  if (simulation == nullptr || body == nullptr || body->GetKitBody() == nullptr) return nullptr;
  // The other side's body steps on another thread: its callbacks must not come from this one.
  if (body->GetSimulation() != simulation) return nullptr;
  auto* action = new CPhysicsAction();
  action->action_ = std::make_unique<CPhysicsUnaryAction>(*body);
  action->simulation_ = simulation;
  simulation->RegisterMember(*action);
  simulation->AddAction(*action->action_);
  return action;
}

}  // namespace qv
