// Bullet's collision dispatcher, with contact points kept at least the world's contact distance.
//
// Bullet lets go of a manifold's point once it has drifted (apart, or sideways along the surface)
// farther than a breaking threshold, which it scales by the size of the smaller shape: meant for
// bodies a unit or so across, it comes to a few tenths of an engine unit for a box a hand wide.
// Such a body, landing or resting on a triangle mesh, kept only the points found in the current
// substep (one per triangle, all along one edge), rocked from edge to edge, sank a little deeper
// every rock and came out on the far side of the surface. The threshold is held to at least the
// world's fixed contact distance; larger bodies keep their larger one.
//
// Side thread only, inside the world's step.
#pragma once

#include <btBulletCollisionCommon.h>

namespace qv {

class CKitCollisionDispatcher final : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;

  btPersistentManifold* getNewManifold(const btCollisionObject* a, const btCollisionObject* b) override {
    btPersistentManifold* manifold = btCollisionDispatcher::getNewManifold(a, b);
    manifold->setContactBreakingThreshold(btMax(manifold->getContactBreakingThreshold(), gContactBreakingThreshold));
    return manifold;
  }
};

}  // namespace qv
