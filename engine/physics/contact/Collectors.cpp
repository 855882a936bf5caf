/*
 * Turns what Bullet reports during a query into CollectedHit values and stores them in the form
 * each sink keeps. A query callback brings the normal into world space and calls the sink's Add; a
 * false answer sets full_, after which further hits are dropped. Hits arrive in Bullet's traversal
 * order and are not sorted, so a full array holds the first ones reported, not the nearest.
 */
#include "engine/physics/contact/Collectors.h"

#include <algorithm>

#include "engine/physics/system/PhysicsUnits.h"
#include "engine/physics/world/KitFilterCallbacks.h"
#include "engine/physics/world/PhysicsMember.h"

namespace qv {

namespace {

CEngineObject* OwnerOf(const btCollisionObject* object) {
  const CPhysicsMember* member = object != nullptr ? CPhysicsMember::FromKitObject(*object) : nullptr;
  return member != nullptr ? member->GetOwner() : nullptr;
}

}  // namespace

// False comes back with the hit that takes the last slot: at capacity 2 the first Add returns
// true, the second stores its record and returns false. At capacity 0 nothing is written.
bool CHitCollector::Add(const CollectedHit& hit) {
  if (Full()) return false;
  PhysicsHitRecord& record = Next();
  record.owner = OwnerOf(hit.object);
  record.position = FromKitUnits(from_.lerp(to_, hit.fraction));
  record.contactPoint = FromKitUnits(hit.point);
  record.contactNormal = FromKitVector(hit.normal);
  record.fraction = hit.fraction;
  return !Full();
}

bool COwnerCollector::Add(const CollectedHit& hit) {
  if (Full()) return false;
  // A hit without an owner uses no slot. An owner hit twice is listed twice.
  if (CEngineObject* owner = OwnerOf(hit.object)) Next() = owner;
  return !Full();
}

bool CPointCollector::Add(const CollectedHit& hit) {
  if (Full()) return false;
  Next() = FromKitUnits(hit.point);
  return !Full();
}

bool CPoint4Collector::Add(const CollectedHit& hit) {
  if (Full()) return false;
  const Vec3 p = FromKitUnits(hit.point);
  Next() = {p.x, p.y, p.z, 0};
  return !Full();
}

bool CFarthestPointCollector::Add(const CollectedHit& hit) {
  // found_ lets the first hit in even at fraction 0 or below. For penetrations the fraction is a
  // negative distance, so -0.01 beats -0.05 and the shallowest wins.
  if (!found_ || hit.fraction > fraction_) {
    found_ = true;
    point_ = hit.point;
    fraction_ = hit.fraction;
  }
  return true;
}

Vec3 CFarthestPointCollector::Point() const { return FromKitUnits(point_); }

bool CRootCollidableCollector::Add(const CollectedHit& hit) {
  if (std::find(objects_.begin(), objects_.end(), hit.object) == objects_.end()) objects_.push_back(hit.object);
  return true;
}

// Once full, remaining objects are turned away before their shapes are tested. One already under
// test can still report, hence the second check in addSingleResult.
bool CRayCollector::needsCollision(btBroadphaseProxy* proxy) const {
  return !full_ && PassesRayFilter(filter_, rayInfo_, proxy);
}

btScalar CRayCollector::addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) {
  m_collisionObject = result.m_collisionObject;
  const btVector3 normal = normalInWorldSpace ? result.m_hitNormalLocal
                                              : m_collisionObject->getWorldTransform().getBasis() *
                                                    result.m_hitNormalLocal;
  const btVector3 point = from_.lerp(to_, result.m_hitFraction);
  if (!full_) full_ = !sink_.Add({result.m_collisionObject, point, normal, result.m_hitFraction});
  // Keeping the closest fraction at 1 lets Bullet go on reporting every hit.
  return m_closestHitFraction;
}

bool CCastCollector::needsCollision(btBroadphaseProxy* proxy) const {
  if (full_ || !PassesRayFilter(filter_, rayInfo_, proxy)) return false;
  return self_ == nullptr || proxy->m_clientObject != self_;
}

btScalar CCastCollector::addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) {
  const btVector3 normal = normalInWorldSpace ? result.m_hitNormalLocal
                                              : result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                                    result.m_hitNormalLocal;
  // Despite its name, m_hitPointLocal is in world space for a convex sweep, so only the normal may
  // need rotating.
  if (!full_) full_ = !sink_.Add({result.m_hitCollisionObject, result.m_hitPointLocal, normal, result.m_hitFraction});
  return m_closestHitFraction;
}

btScalar CPenetrationCollector::addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int,
                                                const btCollisionObjectWrapper* b, int, int) {
  // Mere touching, at distance 0, is not a penetration.
  if (full_ || point.getDistance() >= 0) return 0;
  const bool selfIsA = a->getCollisionObject() == &self_;
  const btCollisionObject* other = selfIsA ? b->getCollisionObject() : a->getCollisionObject();
  const btVector3 normal = selfIsA ? -point.m_normalWorldOnB : point.m_normalWorldOnB;
  full_ = !sink_.Add({other, point.getPositionWorldOnB(), normal, point.getDistance()});
  return 0;
}

}  // namespace qv
