/*
 * Wraps another constraint's data and reports when the joint made from it breaks. The broken state
 * itself is read from the Bullet constraint's enabled flag, while reported_ remembers that the
 * callback has had its turn. A break arrives either through SetBroken or through PollBreak, and
 * both go through Report.
 */
#include "engine/physics/constraint/BreakableConstraint.h"

#include "engine/physics/constraint/PhysicsConstraint.h"

namespace qv {

CPhysicsBreakableConstraint::CPhysicsBreakableConstraint(CPhysicsConstraintData& inner, float strengthThreshold)
    : CPhysicsConstraintData(inner.Params()), inner_(&inner), threshold_(strengthThreshold) {
  inner_->AddRef();
}

CPhysicsBreakableConstraint::~CPhysicsBreakableConstraint() { inner_->Release(); }

bool CPhysicsBreakableConstraint::IsBroken() const {
  if (instance_ == nullptr || instance_->GetKitConstraint() == nullptr) return false;
  return !instance_->GetKitConstraint()->isEnabled();
}

void CPhysicsBreakableConstraint::SetBroken(bool broken) {
  if (instance_ == nullptr || instance_->GetKitConstraint() == nullptr) return;
  if (broken && !IsBroken() && !reported_) {
    // Marked first, so a callback breaking the joint again does not call itself once more.
    reported_ = true;
    Report();
    // The callback may have let go of the joint's last reference.
    if (instance_ == nullptr || instance_->GetKitConstraint() == nullptr) return;
  }
  // Repairing clears the mark, so a later break is reported again.
  reported_ = broken;
  instance_->GetKitConstraint()->setEnabled(!broken);
  if (!broken) instance_->WakeUp();
}

void CPhysicsBreakableConstraint::SetCallback(BreakCallback callback, uintptr_t userValue) {
  callback_ = callback;
  userValue_ = userValue;
}

void CPhysicsBreakableConstraint::PollBreak() {
  // The mark keeps a joint that stays broken from being reported after every substep.
  if (!reported_ && IsBroken()) {
    reported_ = true;
    Report();
  }
}

// The extra reference keeps the object alive until the callback returns, even if the callback
// releases the one its owner held.
void CPhysicsBreakableConstraint::Report() {
  if (callback_ == nullptr) return;
  AddRef();
  IPhysicsBreakableConstraint* self = this;
  callback_(&self, userValue_);
  Release();
}

CPhysicsBreakableConstraint* CreateBreakableConstraint(CPhysicsSimulation* simulation, CPhysicsConstraintData* data,
                                                       float strengthThreshold) {
  if (simulation == nullptr || data == nullptr) return nullptr;
  return new CPhysicsBreakableConstraint(*data, strengthThreshold);
}

}  // namespace qv
