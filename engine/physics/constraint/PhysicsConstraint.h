// CPhysicsConstraint: one joint instance between two bodies of a simulation, counted. AddConstraint
// makes it in the simulation's world, where it stays until its last reference goes; MakeConstraint
// makes it outside, for an owner that adds it to the world and takes it out again as its bodies
// come and go (model physics). See Constraints.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <btBulletDynamicsCommon.h>

#include "engine/physics/constraint/ConstraintFace.h"
#include "engine/physics/world/PhysicsMember.h"

namespace qv {

class CPhysicsBreakableConstraint;
class CPhysicsConstraintData;
class CPhysicsRigidBody;
class CPhysicsSimulation;
struct ConstraintParams;

// The face comes first, so that its slots are the object's; one count serves both bases.
class CPhysicsConstraint final : public IPhysicsConstraint, public CPhysicsMember {
 public:
  ~CPhysicsConstraint() override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  // Activates both bodies.
  void WakeUp() override;

  // Into and out of the simulation's world (nothing when already there, or already out). A joint
  // whose simulation has gone stays out.
  void AddToWorld();
  void RemoveFromWorld();
  bool IsInWorld() const { return inWorld_; }

  void OnSimulationDestroyed() override;

  btTypedConstraint* GetKitConstraint() const { return constraint_.get(); }
  CPhysicsSimulation* GetSimulation() const { return simulation_; }
  uint32_t RefCount() const { return refCount_.load(std::memory_order_acquire); }

 private:
  friend CPhysicsConstraint* MakeConstraint(CPhysicsSimulation*, CPhysicsRigidBody*, CPhysicsRigidBody*,
                                            CPhysicsConstraintData*);
  friend class CBreakWatch;
  CPhysicsConstraint() = default;
  void Leave();
  void PollBreak();

  std::unique_ptr<btTypedConstraint> constraint_;
  std::unique_ptr<btActionInterface> breakWatch_;  // breakable constraints only
  CPhysicsSimulation* simulation_ = nullptr;
  CPhysicsMember* bodyA_ = nullptr;  // counted references: Bullet's joint points at their kit bodies
  CPhysicsMember* bodyB_ = nullptr;
  CPhysicsBreakableConstraint* breakable_ = nullptr;  // counted
  std::atomic<uint32_t> refCount_{1};
  bool inWorld_ = false;
};

// The Bullet joint for the data between two kit bodies, pivots already in the kit bodies' frames;
// null when an axis the kind needs is zero or not finite, a figure is not finite, or a pivot or
// the rest length lies beyond reach (IsWithinReach, ConstraintData.h).
std::unique_ptr<btTypedConstraint> MakeKitConstraint(const ConstraintParams& params, btRigidBody& bodyA,
                                                     btRigidBody& bodyB);

// Null without a simulation, data or the simulation's world body; a null body stands for the world
// body; null when a body has no kit body, lives in another simulation, or both are the same.
// The joint is added to the world (Bullet has no constraint priorities: the kit's priority 1 is the
// ordinary solver pass). Breakable data records the new instance.
CPhysicsConstraint* AddConstraint(CPhysicsSimulation* simulation, CPhysicsRigidBody* bodyA,
                                  CPhysicsRigidBody* bodyB, CPhysicsConstraintData* data);
// The same joint, left out of the world (AddToWorld puts it in); the world body is needed only to
// stand for a null body.
CPhysicsConstraint* MakeConstraint(CPhysicsSimulation* simulation, CPhysicsRigidBody* bodyA,
                                   CPhysicsRigidBody* bodyB, CPhysicsConstraintData* data);

}  // namespace qv
