// CPhysicsShapePhantom: a shape whose overlaps the game polls. UpdateOverlaps asks Bullet which
// objects' shapes actually penetrate the phantom's (narrow phase over the phantom's cached
// broad-phase pairs) and compares them with the stored list: objects no longer found are removed
// and reported left, new ones reported entered and appended, both at once. When the broad phase
// drops a pair, a stored object is removed and its left event queued for the end of the step
// (Phantom.h); a broad-phase overlap by itself reports nothing.
//
// The phantom holds a reference to its CPhysicsShape. Its filter info does not carry the
// keyframed flag.
#pragma once

#include <vector>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include "engine/core/math/Transform.h"
#include "engine/physics/contact/Phantom.h"

namespace qv {

class CPhysicsShape;

class CPhysicsShapePhantom final : public CPhysicsPhantom {
 public:
  // At the identity placement; not in the world until SetInWorld(true). Null without a kit shape.
  static CPhysicsShapePhantom* Create(CPhysicsSimulation& simulation, CPhysicsShape& shape, uint32_t layer,
                                      uint32_t systemGroup);

  void SetPlacement(const RigidTransform& placement);
  void UpdateOverlaps() override;
  // Keeps the greatest distance of the points Bullet reports for the pair (for shapes reporting
  // several points that is the farthest of the closest points, as the interface asks).
  bool GetClosestPointToBody(const btCollisionObject* body, Vec3* point, float* distance, float tolerance) override;
  uint32_t GetPenetrationPoints(Vec3* points, uint32_t capacity) override;
  uint32_t GetPenetrationPoints4(PhysicsPoint4* points, uint32_t capacity) override;
  uint32_t GetPenetrationHits(PhysicsHitRecord* hits, uint32_t capacity) override;
  bool IsShapePhantom() const override { return true; }
  btCollisionObject& KitObject() override { return ghost_; }

  const std::vector<const btCollisionObject*>& Overlapping() const { return overlapping_; }

 private:
  class Ghost final : public btPairCachingGhostObject {
   public:
    explicit Ghost(CPhysicsShapePhantom& owner) : owner_(owner) {}
    void removeOverlappingObjectInternal(btBroadphaseProxy* other, btDispatcher* dispatcher,
                                         btBroadphaseProxy* self) override;

   private:
    CPhysicsShapePhantom& owner_;
  };

  struct PenetrationPoint {
    const btCollisionObject* other;
    btVector3 position;
    btVector3 normal;
    btScalar distance;
  };

  CPhysicsShapePhantom(CPhysicsSimulation& simulation, CPhysicsShape& shape, uint32_t filterInfo);
  ~CPhysicsShapePhantom() override;
  void OnLeftWorld() override { overlapping_.clear(); }
  // Runs the narrow phase over the cached pairs; calls visit(point) for each point at distance < 0.
  template <typename Visit>
  void ForEachPenetration(Visit&& visit);

  CPhysicsShape& shape_;
  Ghost ghost_{*this};
  std::vector<const btCollisionObject*> overlapping_;
};

}  // namespace qv
