// CPhysicsAabbPhantom: a box in the broad phase. Objects whose broad-phase boxes start or stop
// overlapping it are reported (see Phantom.h); the narrow phase plays no part, and no list of
// overlapping objects is kept.
//
// The box covers centre ± |half extents| on each axis. Its filter info carries the keyframed flag,
// so it never meets keyframed-exclusive bodies. Bullet widens every broad-phase box by its contact
// breaking threshold (0.02 Bullet units, 2 engine units), the phantom's too, so overlaps begin that
// much before the boxes touch.
#pragma once

#include <memory>

#include <btBulletDynamicsCommon.h>

#include "engine/physics/contact/Phantom.h"

namespace qv {

class CPhysicsAabbPhantom final : public CPhysicsPhantom {
 public:
  // Not in the world until SetInWorld(true). Engine units.
  static CPhysicsAabbPhantom* Create(CPhysicsSimulation& simulation, const Vec3& centre, const Vec3& halfExtents,
                                     uint32_t layer, uint32_t systemGroup);

  // Moves the box's centre; its half extents are kept.
  void SetPlacement(const Vec3& centre);
  bool IsShapePhantom() const override { return false; }
  btCollisionObject& KitObject() override { return ghost_; }

 private:
  class Ghost final : public btGhostObject {
   public:
    explicit Ghost(CPhysicsAabbPhantom& owner) : owner_(owner) {}
    void addOverlappingObjectInternal(btBroadphaseProxy* other, btBroadphaseProxy* self) override;
    void removeOverlappingObjectInternal(btBroadphaseProxy* other, btDispatcher* dispatcher,
                                         btBroadphaseProxy* self) override;

   private:
    CPhysicsAabbPhantom& owner_;
  };

  CPhysicsAabbPhantom(CPhysicsSimulation& simulation, const btVector3& centre, const btVector3& halfExtents,
                      uint32_t filterInfo);
  ~CPhysicsAabbPhantom() override;

  btBoxShape box_;
  Ghost ghost_{*this};
};

// Where the corners of a box given as centre and half extents lie, per axis ordered (Bullet units).
void AabbPhantomCorners(const Vec3& centre, const Vec3& halfExtents, btVector3& low, btVector3& high);

}  // namespace qv
