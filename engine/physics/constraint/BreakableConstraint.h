// CPhysicsBreakableConstraint: constraint data that breaks when a solver row's impulse in one
// substep reaches the threshold. A broken joint stays in the world, switched off, until it is
// repaired (SetBroken(false)) or released. See Constraints.h.
#pragma once

#include <cstdint>

#include "engine/physics/constraint/ConstraintData.h"

namespace qv {

class CPhysicsBreakableConstraint;
class CPhysicsConstraint;
class CPhysicsSimulation;

// The face comes first, so that its slots are the object's; as data it holds the inner data's
// parameters. The callback is handed the face.
class CPhysicsBreakableConstraint final : public IPhysicsBreakableConstraint, public CPhysicsConstraintData {
 public:
  CPhysicsBreakableConstraint(CPhysicsConstraintData& inner, float strengthThreshold);
  ~CPhysicsBreakableConstraint() override;

  // One count for both faces.
  uint32_t AddRef() override { return CPhysicsConstraintData::AddRef(); }
  uint32_t Release() override { return CPhysicsConstraintData::Release(); }
  // False without an instance.
  bool IsBroken() const override;
  // Without an instance nothing. Breaking a whole joint calls the callback first (once); false
  // repairs it.
  void SetBroken(bool broken) override;
  void SetCallback(BreakCallback callback, uintptr_t userValue) override;

  float GetThreshold() const { return threshold_; }
  CPhysicsConstraint* GetInstance() const { return instance_; }

 private:
  friend class CPhysicsConstraint;
  friend CPhysicsConstraint* MakeConstraint(CPhysicsSimulation*, class CPhysicsRigidBody*, class CPhysicsRigidBody*,
                                            CPhysicsConstraintData*);
  // After each substep: Bullet switched the joint off without telling anyone.
  void PollBreak();
  void Report();

  CPhysicsConstraintData* inner_;  // counted
  float threshold_;
  CPhysicsConstraint* instance_ = nullptr;  // set by the instance, cleared when it goes
  bool reported_ = false;
  BreakCallback callback_ = nullptr;
  uintptr_t userValue_ = 0;
};

// Null without a simulation or data.
CPhysicsBreakableConstraint* CreateBreakableConstraint(CPhysicsSimulation* simulation, CPhysicsConstraintData* data,
                                                       float strengthThreshold);

}  // namespace qv
