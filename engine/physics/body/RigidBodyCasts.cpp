// Linear casts of a body's own shape through its world. Bullet sweeps convex shapes only, so
// each convex leaf of the body's shape is swept along the same path and the hits are merged:
// per object hit, the first contact along the path.
#include <algorithm>
#include <vector>

#include "engine/physics/body/RigidBody.h"
#include "engine/physics/system/PhysicsUnits.h"
#include "engine/physics/world/CollisionFilterInfo.h"
#include "engine/physics/world/ConvexLeaves.h"

namespace qv {
namespace {

// Stands for the kit's maximum extra penetration and start-point tolerance.
constexpr float kCastPenetration = 1.1920929e-7f;

// Holds the nearest contact so far for one object. The object pointer is borrowed from the world,
// so hits must be used before that object can be destroyed. The fraction runs from 0 at the start
// of the path to 1 at its end.
struct CastHit {
  const btCollisionObject* object;
  float fraction;
  btVector3 point;
  btVector3 normal;
};

// One collector serves all leaf sweeps of a cast, so its hit list carries over from leaf to leaf
// and the merge happens while Bullet reports contacts.
class SweepCollector : public btCollisionWorld::ConvexResultCallback {
 public:
  SweepCollector(const btCollisionObject& self, const CEngineCollisionFilter& filter, std::vector<CastHit>& hits)
      : self_(self), filter_(filter), info_(GetKitFilterInfo(self)), hits_(hits) {}

  // Replaces Bullet's own group and mask test, so the engine filter alone decides once the body
  // itself and non-rigid objects are ruled out.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    // Rigid bodies only: phantoms are not in the way of a cast.
    if (object == &self_ || btRigidBody::upcast(object) == nullptr) return false;
    return filter_.IsCollisionEnabled(info_, GetKitFilterInfo(*object));
  }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
    // Bullet may report the normal in the hit object's frame. Only the basis is applied then,
    // because a direction must turn with the object but not shift with it.
    const btVector3 normal = normalInWorldSpace
                                 ? result.m_hitNormalLocal
                                 : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
    const float fraction = result.m_hitFraction;
    for (CastHit& hit : hits_) {
      if (hit.object != result.m_hitCollisionObject) continue;
      // If one leaf touches a crate at 0.6 and a later leaf at 0.4, the entry becomes the 0.4
      // contact with its own point and normal. On a tie the earlier entry stays.
      if (fraction < hit.fraction) hit = {hit.object, fraction, result.m_hitPointLocal, normal};
      return m_closestHitFraction;
    }
    hits_.push_back({result.m_hitCollisionObject, fraction, result.m_hitPointLocal, normal});
    // The base class starts this value at 1 and nothing here lowers it. Storing the hit fraction
    // in it would clip the search and lose objects farther along.
    return m_closestHitFraction;  // every object along the path is wanted
  }

 private:
  const btCollisionObject& self_;
  const CEngineCollisionFilter& filter_;
  uint32_t info_;
  std::vector<CastHit>& hits_;
};

// Null when the object has no physics member or the member has no owner, so callers must handle
// both.
CEngineObject* OwnerOf(const btCollisionObject& object) {
  CPhysicsMember* member = CPhysicsMember::FromKitObject(object);
  return member != nullptr ? member->GetOwner() : nullptr;
}

}  // namespace

namespace {

// Every hit of the body's sweep from where it stands to target (engine units), nearest first;
// empty when the body cannot be cast.
std::vector<CastHit> Sweep(btRigidBody* body, CPhysicsSimulation* simulation, const btTransform& origin,
                           const btVector3& target) {
  std::vector<CastHit> hits;
  if (body == nullptr || simulation == nullptr) return hits;
  std::vector<ConvexLeaf> leaves;
  // Leaf placements are relative to the body's Bullet frame, which is why the gathering starts
  // from identity.
  if (!GatherConvexLeaves(*body->getCollisionShape(), btTransform::getIdentity(), leaves)) return hits;
  // The cast is a pure translation, so the origin's displacement also holds for the centre of mass
  // and for the leaves.
  const btVector3 travel = target - origin.getOrigin();
  SweepCollector collector(*body, simulation->GetFilter(), hits);
  btDiscreteDynamicsWorld& world = simulation->GetKitWorld();
  for (const ConvexLeaf& leaf : leaves) {
    const btTransform from = body->getWorldTransform() * leaf.placement;
    // Copying the start pose keeps the leaf's rotation; only its position moves along the path.
    btTransform to = from;
    to.setOrigin(from.getOrigin() + travel);
    world.convexSweepTest(leaf.shape, from, to, collector, kCastPenetration);
  }
  // LinearCast takes the front element as the first obstacle, and the list functions cut off at
  // capacity, so both rely on this order.
  std::sort(hits.begin(), hits.end(), [](const CastHit& a, const CastHit& b) { return a.fraction < b.fraction; });
  return hits;
}

}  // namespace

// Without a hit, outPosition is the full target and outHit is left untouched, so callers should
// read outHit only after a true result.
bool CPhysicsRigidBody::LinearCast(const Vec3& target, Vec3& outPosition, LinearCastHit& outHit) {
  if (body_ == nullptr) {
    outPosition = target;
    return false;
  }
  const btTransform origin = KitOrigin();
  const btVector3 kitTarget = ToKitUnits(target);
  const std::vector<CastHit> hits = Sweep(body_.get(), simulation_, origin, kitTarget);
  if (hits.empty()) {
    outPosition = target;
    return false;
  }
  const CastHit& hit = hits.front();
  // This is where the body's origin stands at first contact, not the contact point. From x = 100
  // to x = 500 with fraction 0.25 it gives x = 200.
  outPosition = FromKitUnits(origin.getOrigin() + (kitTarget - origin.getOrigin()) * hit.fraction);
  outHit.contactPoint = FromKitUnits(hit.point);
  outHit.contactNormal = FromKitVector(hit.normal);
  return true;
}

bool CPhysicsRigidBody::LinearCastPoint(const Vec3& target, Vec3& outPosition) {
  LinearCastHit scratch{};
  return LinearCast(target, outPosition, scratch);
}

// Returns the number of records written. When there are more hits than capacity, the farthest are
// dropped; a hit without an owner still takes a record, with a null owner.
uint32_t CPhysicsRigidBody::LinearCastHits(const Vec3& target, PhysicsHitRecord* records, uint32_t capacity) {
  if (records == nullptr || capacity == 0 || body_ == nullptr) return 0;
  const btTransform origin = KitOrigin();
  const btVector3 kitTarget = ToKitUnits(target);
  const std::vector<CastHit> hits = Sweep(body_.get(), simulation_, origin, kitTarget);
  uint32_t count = 0;
  for (const CastHit& hit : hits) {
    if (count == capacity) break;
    PhysicsHitRecord& record = records[count++];
    record.owner = OwnerOf(*hit.object);
    record.position = FromKitUnits(origin.getOrigin() + (kitTarget - origin.getOrigin()) * hit.fraction);
    record.fraction = hit.fraction;
    record.contactPoint = FromKitUnits(hit.point);
    record.contactNormal = FromKitVector(hit.normal);
  }
  return count;
}

uint32_t CPhysicsRigidBody::LinearCastOwners(const Vec3& target, CEngineObject** owners, uint32_t capacity) {
  if (owners == nullptr || capacity == 0 || body_ == nullptr) return 0;
  const btTransform origin = KitOrigin();
  const std::vector<CastHit> hits = Sweep(body_.get(), simulation_, origin, ToKitUnits(target));
  uint32_t count = 0;
  for (const CastHit& hit : hits) {
    if (count == capacity) break;
    // Ownerless hits use up no capacity: with room for two and hits on nothing, A and B, the
    // result is A and B. Hits are merged per object, so an owner with two bodies in the path can
    // appear twice.
    if (CEngineObject* owner = OwnerOf(*hit.object)) owners[count++] = owner;
  }
  return count;
}

}  // namespace qv
