// Contact listeners: the world's, which hears every contact point of a simulation, and a body's,
// which hears the points of one kit body.
//
// A point is reported once, when Bullet adds it to a manifold (a new point; points Bullet merely
// refreshes are not reported again). Bullet has no time-of-impact contact events, so only such
// added points are reported. Reports run inside the step, before Bullet solves the point's
// manifold, on the side thread. For each point: the world's listener first, then body A's
// listeners, then body B's, each set in the order they were attached. A callback may change body
// velocities (the solver reads them afterwards), set the disable byte (the point then takes no part
// in the solve for as long as Bullet keeps it) and release bodies (each report holds a reference to
// both bodies' members until every listener has run; a release during the step is deferred by the
// member). A callback must not add or remove kit objects.
#pragma once

#include <cstdint>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "engine/core/math/Vec.h"

namespace qv {

class CPhysicsMember;
class CPhysicsSimulation;

// (body A's member, body B's member (null when none), point (engine units), normal, speed (engine
// units per second), rolling, sliding, disable byte (0 on entry), user value).
using PhysicsContactCallback = void (*)(CPhysicsMember* const* bodyA, CPhysicsMember* const* bodyB,
                                        const Vec3* point, const Vec3* normal, float speed, uint8_t rolling,
                                        uint8_t sliding, uint8_t* disable, uint32_t userValue);

class CPhysicsContactListener {
 public:
  CPhysicsContactListener() = default;
  CPhysicsContactListener(const CPhysicsContactListener&) = delete;
  CPhysicsContactListener& operator=(const CPhysicsContactListener&) = delete;

  void SetCallback(PhysicsContactCallback callback, uint32_t userValue);
  // Detaches from the previous kit body, then listens to this one (none when null).
  void Attach(const btCollisionObject* entity);
  const btCollisionObject* GetEntity() const { return entity_; }

  uint32_t AddRef() { return ++refCount_; }
  uint32_t Release();

  // Kit entity-listener face: the body is going; the listener forgets it.
  void OnEntityDeleted() { entity_ = nullptr; }

  // Reports one added point (see the file comment); the caller holds the members' references.
  void ReportPoint(CPhysicsMember* const* a, CPhysicsMember* const* b, const btManifoldPoint& point,
                   const btCollisionObject& bodyA, const btCollisionObject& bodyB, uint8_t& disable) const;

 private:
  ~CPhysicsContactListener();

  const btCollisionObject* entity_ = nullptr;
  PhysicsContactCallback callback_ = nullptr;
  uint32_t userValue_ = 0;
  uint32_t refCount_ = 1;
};

// A body's listener over its kit body in the simulation (a rigid body's CreateContactListener):
// null when the callback is null.
CPhysicsContactListener* CreateBodyContactListener(CPhysicsSimulation& simulation, const btCollisionObject& body, PhysicsContactCallback callback,
                                                   uint32_t userValue);

// The simulation's world contact callback: every contact point of the world reaches it while it
// is not null. Setting null stops the reports.
void SetWorldContactCallback(CPhysicsSimulation& simulation, PhysicsContactCallback callback, uint32_t userValue);

// Every owner of a kit body calls this before the body is destroyed: its listeners forget it.
void NotifyKitEntityDeleted(const btCollisionObject& entity);

}  // namespace qv
