// Phantoms: volumes that report the objects entering and leaving them. Two kinds share this
// interface: CPhysicsAabbPhantom (a box the broad phase watches) and CPhysicsShapePhantom (a shape
// whose overlaps are polled with UpdateOverlaps).
//
// A phantom is a member of its simulation (counted; property 0 of its kit object is the phantom).
// It starts outside the world; SetInWorld moves it in and out; the last release takes it out of
// the world and frees it (deferred to the end of the step when released inside one). When the
// simulation goes first, the phantom leaves the world and drops its queued events, and later
// calls answer as outside the world.
//
// Callbacks receive (engine object, user value): the member of the rigid body or phantom that
// entered or left. The four callbacks share one user value, overwritten by each setter; a user
// value of 0 silences all of them. Entered and left events are queued in the order the broad
// phase (or UpdateOverlaps) finds them and delivered after the next step, each holding a reference
// to the object concerned: game code never runs inside Bullet's broad-phase update, so a callback
// may add, remove or release bodies and phantoms. An object that leaves because it is being
// destroyed (its last reference gone) is not reported. The shape phantom's UpdateOverlaps, called by the
// game outside the step, calls its callbacks at once.
//
// Side thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include "engine/core/math/Vec.h"
#include "engine/physics/contact/PhysicsHit.h"
#include "engine/physics/world/PhysicsMember.h"

namespace qv {

class CPhysicsSimulation;

using PhantomCallback = void (*)(CPhysicsMember* object, uint32_t userValue);

class CPhysicsPhantom : public CPhysicsMember, private IPhysicsPostStep {
 public:
  uint32_t AddRef() override { return ++refCount_; }
  uint32_t Release() override;

  void SetEntityEnteredCallback(PhantomCallback callback, uint32_t userValue);
  void SetEntityLeftCallback(PhantomCallback callback, uint32_t userValue);
  void SetPhantomEnteredCallback(PhantomCallback callback, uint32_t userValue);
  void SetPhantomLeftCallback(PhantomCallback callback, uint32_t userValue);

  void SetInWorld(bool inWorld);
  bool IsInWorld() const { return inWorld_; }

  virtual void UpdateOverlaps() {}
  // The point of the phantom's shape and the body's closest to each other: false for an AABB
  // phantom, or outside the world.
  virtual bool GetClosestPointToBody(const btCollisionObject* body, Vec3* point, float* distance, float tolerance) {
    (void)body, (void)point, (void)distance, (void)tolerance;
    return false;
  }
  virtual uint32_t GetPenetrationPoints(Vec3* points, uint32_t capacity) {
    (void)points, (void)capacity;
    return 0;
  }
  virtual uint32_t GetPenetrationPoints4(PhysicsPoint4* points, uint32_t capacity) {
    (void)points, (void)capacity;
    return 0;
  }
  virtual uint32_t GetPenetrationHits(PhysicsHitRecord* hits, uint32_t capacity) {
    (void)hits, (void)capacity;
    return 0;
  }
  virtual bool IsShapePhantom() const = 0;

  void OnSimulationDestroyed() override;

  virtual btCollisionObject& KitObject() = 0;
  CPhysicsSimulation* Simulation() const { return simulation_; }
  // Events waiting for the end of the step.
  size_t QueuedEventCount() const { return events_.size(); }

 protected:
  CPhysicsPhantom(CPhysicsSimulation& simulation, uint32_t filterInfo);
  ~CPhysicsPhantom() override;
  // Called with the kit object built: property 0, filter info, no contact response.
  void SetUpKitObject();

  // Queues an event about another kit object for the end of the step.
  void QueueEvent(const btCollisionObject& other, bool entered);
  // Calls the matching callback at once.
  void CallNow(const btCollisionObject& other, bool entered);
  // The kind's own work when it leaves the world.
  virtual void OnLeftWorld() {}

 private:
  struct Event {
    PhantomCallback callback;
    CPhysicsMember* object;  // counted
    uint32_t userValue;
  };

  void PhysicsPostStep() override;
  PhantomCallback CallbackFor(const btCollisionObject& other, bool entered) const;
  void DropEvents();

  CPhysicsSimulation* simulation_;
  uint32_t filterInfo_;
  uint32_t refCount_ = 1;
  bool inWorld_ = false;
  PhantomCallback entityEntered_ = nullptr;
  PhantomCallback entityLeft_ = nullptr;
  PhantomCallback phantomEntered_ = nullptr;
  PhantomCallback phantomLeft_ = nullptr;
  uint32_t userValue_ = 0;
  std::vector<Event> events_;
  PhysicsPostStepNode postStepNode_;
};

}  // namespace qv
