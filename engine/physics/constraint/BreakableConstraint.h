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

// (a reference to the breakable, valid during the call; the user value)
using BreakCallback = void (*)(CPhysicsBreakableConstraint* const* breakable, uintptr_t userValue);

// Not final: the game module, which links none of the engine's definitions, reaches IsBroken,
// SetBroken and SetCallback only through the virtual table, and a final class's calls are bound
// directly.
class CPhysicsBreakableConstraint : public CPhysicsConstraintData {
 public:
  CPhysicsBreakableConstraint(CPhysicsConstraintData& inner, float strengthThreshold);
  ~CPhysicsBreakableConstraint() override;

  // False without an instance.
  virtual bool IsBroken() const;
  // Without an instance nothing. Breaking a whole joint calls the callback first (once); false
  // repairs it.
  virtual void SetBroken(bool broken);
  virtual void SetCallback(BreakCallback callback, uintptr_t userValue);

  float GetThreshold() const { return threshold_; }
  CPhysicsConstraint* GetInstance() const { return instance_; }

 private:
  friend class CPhysicsConstraint;
  friend CPhysicsConstraint* AddConstraint(CPhysicsSimulation*, class CPhysicsRigidBody*, class CPhysicsRigidBody*,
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
