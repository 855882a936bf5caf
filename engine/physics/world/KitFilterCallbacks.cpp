/*
 * Turns Bullet's broad-phase proxies into filter infos and hands them to the engine's filter; a
 * proxy that is null or has no object counts as not colliding.
 */
#include "engine/physics/world/KitFilterCallbacks.h"

namespace qv {

namespace {

// The cast relies on m_clientObject pointing to a btCollisionObject, as Bullet's collision world
// sets it.
const btCollisionObject* ObjectOf(const btBroadphaseProxy* proxy) {
  return proxy != nullptr ? static_cast<const btCollisionObject*>(proxy->m_clientObject) : nullptr;
}

}  // namespace

bool CKitOverlapFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const {
  const btCollisionObject* a = ObjectOf(proxy0);
  const btCollisionObject* b = ObjectOf(proxy1);
  if (a == nullptr || b == nullptr) return false;
  return filter_.IsCollisionEnabled(GetKitFilterInfo(*a), GetKitFilterInfo(*b));
}

bool PassesRayFilter(const CEngineCollisionFilter& filter, uint32_t rayInfo, const btBroadphaseProxy* proxy) {
  const btCollisionObject* object = ObjectOf(proxy);
  return object != nullptr && filter.IsRayCollisionEnabled(rayInfo, GetKitFilterInfo(*object));
}

}  // namespace qv
