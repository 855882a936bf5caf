/*
 * Watches a box-shaped region by keeping a ghost object in Bullet's broad phase and passing its
 * pair callbacks on to QueueEvent. Create converts the box to kit units through its ordered
 * corners and builds the phantom from them. SetPlacement later shifts the region without changing
 * its size.
 */
#include "engine/physics/contact/AabbPhantom.h"

#include "engine/physics/system/PhysicsUnits.h"
#include "engine/physics/world/CollisionFilterInfo.h"
#include "engine/physics/world/PhysicsSimulation.h"

namespace qv {

void AabbPhantomCorners(const Vec3& centre, const Vec3& halfExtents, btVector3& low, btVector3& high) {
  // Per-axis ordering: half extents negative on any axis cover the same box as positive ones.
  const btVector3 a = ToKitUnits({centre.x - halfExtents.x, centre.y - halfExtents.y, centre.z - halfExtents.z});
  const btVector3 b = ToKitUnits({centre.x + halfExtents.x, centre.y + halfExtents.y, centre.z + halfExtents.z});
  // Half extent -3 about centre 10 gives 13 in a and 7 in b before scaling; min and max sort them
  // to 7 and 13.
  low = a;
  low.setMin(b);
  high = a;
  high.setMax(b);
}

CPhysicsAabbPhantom* CPhysicsAabbPhantom::Create(CPhysicsSimulation& simulation, const Vec3& centre,
                                                 const Vec3& halfExtents, uint32_t layer, uint32_t systemGroup) {
  btVector3 low, high;
  AabbPhantomCorners(centre, halfExtents, low, high);
  return new CPhysicsAabbPhantom(simulation, (low + high) * btScalar(0.5), (high - low) * btScalar(0.5),
                                 MakeFilterInfo(true, layer, systemGroup));
}

CPhysicsAabbPhantom::CPhysicsAabbPhantom(CPhysicsSimulation& simulation, const btVector3& centre,
                                         const btVector3& halfExtents, uint32_t filterInfo)
    : CPhysicsPhantom(simulation, filterInfo), box_(halfExtents) {
  // Bullet would widen the box's broad-phase bounds by its margin as well.
  box_.setMargin(0);
  ghost_.setCollisionShape(&box_);
  btTransform placement = btTransform::getIdentity();
  placement.setOrigin(centre);
  ghost_.setWorldTransform(placement);
  SetUpKitObject();
}

// Members are destroyed after this body, so the world lets go of ghost_ while it and box_ still
// exist.
CPhysicsAabbPhantom::~CPhysicsAabbPhantom() { SetInWorld(false); }

void CPhysicsAabbPhantom::SetPlacement(const Vec3& centre) {
  btTransform placement = ghost_.getWorldTransform();
  placement.setOrigin(ToKitUnits(centre));
  ghost_.setWorldTransform(placement);
  // Setting the transform alone leaves the broad-phase bounds at the old place until Bullet next
  // updates them.
  if (IsInWorld() && Simulation() != nullptr) Simulation()->GetKitWorld().updateSingleAabb(&ghost_);
}

// The base version is not called, which keeps the ghost's own overlap list empty.
void CPhysicsAabbPhantom::Ghost::addOverlappingObjectInternal(btBroadphaseProxy* other, btBroadphaseProxy*) {
  owner_.QueueEvent(*static_cast<const btCollisionObject*>(other->m_clientObject), true);
}

void CPhysicsAabbPhantom::Ghost::removeOverlappingObjectInternal(btBroadphaseProxy* other, btDispatcher*,
                                                                 btBroadphaseProxy*) {
  owner_.QueueEvent(*static_cast<const btCollisionObject*>(other->m_clientObject), false);
}

}  // namespace qv
