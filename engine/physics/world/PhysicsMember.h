// What the simulation needs from the things that live in it (rigid bodies, phantoms, character
// proxies, constraints), and the nodes of its pre-step and post-step lists.
//
// A member registers with its simulation while it holds kit objects in it. The simulation walks
// the kit world's active non-static rigid bodies after each substep and finds the member of each
// through the body's user pointer (which must hold the CPhysicsMember*). When the simulation is
// destroyed before its members, it calls OnSimulationDestroyed on every registered one, which must
// take its kit objects out of the kit world and forget the simulation, so that a later release
// only frees memory.
//
// Side thread only.
#pragma once

#include <cstdint>

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <LinearMath/btTransform.h>

#include "engine/core/memory/IntrusiveRing.h"

namespace qv {

class CEngineObject;
class CPhysicsSimulation;

struct PhysicsMemberTag;

class CPhysicsMember : public ListNode<PhysicsMemberTag> {
 public:
  virtual ~CPhysicsMember() = default;

  // Counted references. DeferRelease takes one, given back at the end of the step.
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

  // The simulation goes away first: leave the kit world and drop the simulation pointer.
  virtual void OnSimulationDestroyed() = 0;

  // After each substep, for a member whose kit rigid body is active:
  // the body moved (change mask 1 to the server; kinematic bodies are reported only when their
  // transform changed since the last report);
  virtual void ReportStepMove() {}
  virtual bool IsKeyframed() const { return false; }
  // keyframed members: a pending target that has been reached stops the keyframe motion;
  virtual bool HasPendingKeyframeTarget() const { return false; }
  virtual bool IsAtKeyframeTarget() const { return false; }
  virtual void StopKeyframe() {}
  // Before each substep, for a member whose kit rigid body is kinematic: move the kit pose on by
  // one substep towards a keyframe target (Bullet takes the kinematic velocity from that move).
  virtual void AdvanceKeyframe(float /*substepSeconds*/) {}
  // other members: the owner told OnPhysicsMoved after the step, or null.
  virtual CEngineObject* GetOwner() const { return nullptr; }

  // Kinematic bodies are always active, so they report only when their transform differs from
  // this one (recorded when the body is added to the world and at each report).
  btTransform lastReportedTransform = btTransform::getIdentity();

  // The member of a kit object (its user pointer), or null.
  static CPhysicsMember* FromKitObject(const btCollisionObject& object) {
    return static_cast<CPhysicsMember*>(object.getUserPointer());
  }
};

// Something updated with the frame time before the substeps.
class IPhysicsPreStep {
 public:
  virtual void PhysicsPreStep(float frameSeconds) = 0;

 protected:
  ~IPhysicsPreStep() = default;
};

// Something run once after a step it was queued for.
class IPhysicsPostStep {
 public:
  virtual void PhysicsPostStep() = 0;

 protected:
  ~IPhysicsPostStep() = default;
};

// A list node: {links, object}. A self-linked node is in no list.
struct PhysicsPreStepNode : RingLink {
  IPhysicsPreStep* object = nullptr;
};
struct PhysicsPostStepNode : RingLink {
  IPhysicsPostStep* object = nullptr;
};

}  // namespace qv
