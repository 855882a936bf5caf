// The collision filter's faces as Bullet sees them.
//
// CKitOverlapFilter replaces Bullet's group/mask test for every pair the broad phase finds: the
// pair rule on the two objects' filter infos decides alone. (Bullet's default would put fixed and
// kinematic bodies in one static group that never meets itself, so a kinematic body would never
// produce contact points against a fixed one.)
//
// The ray callbacks apply the ray face: the ray's filter info against the object's. Queries that
// need another kind of result derive from FilteredRayCallback (ray and convex-cast results alike).
#pragma once

#include <cstdint>

#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>

#include "engine/physics/world/CollisionFilterInfo.h"
#include "engine/physics/world/EngineCollisionFilter.h"

namespace qv {

class CKitOverlapFilter final : public btOverlapFilterCallback {
 public:
  explicit CKitOverlapFilter(const CEngineCollisionFilter& filter) : filter_(filter) {}
  bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;

 private:
  const CEngineCollisionFilter& filter_;
};

// The ray face for a broad-phase proxy of a collision object.
bool PassesRayFilter(const CEngineCollisionFilter& filter, uint32_t rayInfo, const btBroadphaseProxy* proxy);

// Base: any ray or convex-cast result callback of Bullet made from (from, to).
template <typename Base>
class FilteredRayCallback : public Base {
 public:
  FilteredRayCallback(const CEngineCollisionFilter& filter, uint32_t rayInfo, const btVector3& from,
                      const btVector3& to)
      : Base(from, to), filter_(filter), rayInfo_(rayInfo) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return PassesRayFilter(filter_, rayInfo_, proxy);
  }

 private:
  const CEngineCollisionFilter& filter_;
  uint32_t rayInfo_;
};

using CFilteredClosestRayCallback = FilteredRayCallback<btCollisionWorld::ClosestRayResultCallback>;
using CFilteredAllHitsRayCallback = FilteredRayCallback<btCollisionWorld::AllHitsRayResultCallback>;

}  // namespace qv
