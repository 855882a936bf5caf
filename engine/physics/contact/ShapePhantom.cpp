/*
 * Reports what penetrates a shape that gives no contact response itself. A ghost object collects
 * box overlaps from the broad phase; a narrow-phase pass over those pairs then yields the
 * penetrating points that the polling and the penetration queries share. The list of overlapping
 * objects is the state kept between polls: UpdateOverlaps compares it with a fresh pass and calls
 * back at once, while an object dropped by the broad phase is erased from it and its event queued.
 */
#include "engine/physics/contact/ShapePhantom.h"

#include <algorithm>

#include "engine/physics/shapes/PhysicsShape.h"
#include "engine/physics/system/PhysicsUnits.h"
#include "engine/physics/world/CollisionFilterInfo.h"
#include "engine/physics/world/PhysicsSimulation.h"

namespace qv {

CPhysicsShapePhantom* CPhysicsShapePhantom::Create(CPhysicsSimulation& simulation, CPhysicsShape& shape,
                                                   uint32_t layer, uint32_t systemGroup) {
  if (shape.GetKitShape() == nullptr) return nullptr;
  return new CPhysicsShapePhantom(simulation, shape, MakeFilterInfo(false, layer, systemGroup));
}

CPhysicsShapePhantom::CPhysicsShapePhantom(CPhysicsSimulation& simulation, CPhysicsShape& shape, uint32_t filterInfo)
    : CPhysicsPhantom(simulation, filterInfo), shape_(shape) {
  // The ghost keeps a bare pointer to the Bullet shape, so this reference must last until the
  // ghost has left the world.
  shape_.AddRef();
  ghost_.setCollisionShape(shape_.GetKitShape());
  ghost_.setWorldTransform(btTransform::getIdentity());
  // Waits for this constructor because it calls the virtual KitObject, which the base constructor
  // cannot reach.
  SetUpKitObject();
}

CPhysicsShapePhantom::~CPhysicsShapePhantom() {
  SetInWorld(false);
  shape_.Release();
}

void CPhysicsShapePhantom::SetPlacement(const RigidTransform& placement) {
  ghost_.setWorldTransform(ToKitTransform(placement));
  // Setting the transform does not move the ghost's box in the broad phase; without this its pairs
  // would still be those of the old place.
  if (IsInWorld() && Simulation() != nullptr) Simulation()->GetKitWorld().updateSingleAabb(&ghost_);
}

template <typename Visit>
void CPhysicsShapePhantom::ForEachPenetration(Visit&& visit) {
  btDiscreteDynamicsWorld& world = Simulation()->GetKitWorld();
  btDispatcher* dispatcher = world.getDispatcher();
  btHashedOverlappingPairCache* cache = ghost_.getOverlappingPairCache();
  // The ghost has its own pair cache, apart from the world's; this refreshes its manifolds for the
  // current placement. Visitors should only collect: a game callback run inside the loop could
  // change the pair array being walked.
  dispatcher->dispatchAllCollisionPairs(cache, world.getDispatchInfo(), dispatcher);
  btManifoldArray manifolds;
  btBroadphasePairArray& pairs = cache->getOverlappingPairArray();
  for (int i = 0; i < pairs.size(); ++i) {
    if (pairs[i].m_algorithm == nullptr) continue;
    // getAllContactManifolds appends, so the previous pair's manifolds must go first.
    manifolds.resize(0);
    pairs[i].m_algorithm->getAllContactManifolds(manifolds);
    for (int m = 0; m < manifolds.size(); ++m) {
      const btPersistentManifold& manifold = *manifolds[m];
      const bool phantomIsFirst = manifold.getBody0() == &ghost_;
      const btCollisionObject* other = phantomIsFirst ? manifold.getBody1() : manifold.getBody0();
      for (int p = 0; p < manifold.getNumContacts(); ++p) {
        const btManifoldPoint& point = manifold.getContactPoint(p);
        // Bullet also keeps points across a small gap, with a positive distance. Touching at
        // exactly 0 does not count as penetration either.
        if (point.getDistance() >= 0) continue;
        // Bullet's normal points from body 1 to body 0; report it pointing out of the phantom.
        const btVector3 normal = phantomIsFirst ? -point.m_normalWorldOnB : point.m_normalWorldOnB;
        visit(PenetrationPoint{other, point.getPositionWorldOnB(), normal, point.getDistance()});
      }
    }
  }
}

void CPhysicsShapePhantom::UpdateOverlaps() {
  if (!IsInWorld() || Simulation() == nullptr) return;
  std::vector<const btCollisionObject*> found;
  ForEachPenetration([&](const PenetrationPoint& p) {
    // One object can give several points but may enter only once.
    if (std::find(found.begin(), found.end(), p.other) == found.end()) found.push_back(p.other);
  });
  // Work on copies: a callback may move, release or take this phantom out of the world.
  AddRef();
  // With overlapping_ {P, Q} and found {Q, R}, left is {P}, entered is {R} and overlapping_ ends
  // as {Q, R}.
  std::vector<const btCollisionObject*> left;
  for (const btCollisionObject* object : overlapping_)
    if (std::find(found.begin(), found.end(), object) == found.end()) left.push_back(object);
  std::erase_if(overlapping_, [&](const btCollisionObject* o) {
    return std::find(left.begin(), left.end(), o) != left.end();
  });
  std::vector<const btCollisionObject*> entered;
  for (const btCollisionObject* object : found)
    if (std::find(overlapping_.begin(), overlapping_.end(), object) == overlapping_.end()) {
      entered.push_back(object);
      overlapping_.push_back(object);
    }
  // The stored list is complete before the first callback, so a nested poll or a broad-phase
  // removal starts from the new state.
  for (const btCollisionObject* object : left) CallNow(*object, false);
  for (const btCollisionObject* object : entered) CallNow(*object, true);
  // May free this phantom, so nothing may use a member after it.
  Release();
}

bool CPhysicsShapePhantom::GetClosestPointToBody(const btCollisionObject* body, Vec3* point, float* distance,
                                                 float tolerance) {
  if (!IsInWorld() || Simulation() == nullptr || body == nullptr || body->getCollisionShape() == nullptr) return false;
  struct Farthest : btCollisionWorld::ContactResultCallback {
    bool found = false;
    btVector3 point;
    btScalar distance = 0;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
      // Bullet's pair test may report points farther than asked.
      if (cp.getDistance() > m_closestDistanceThreshold) return 0;
      // The greatest signed distance within the threshold wins: of -0.3 and -0.1 it is -0.1, the
      // shallower point.
      if (!found || cp.getDistance() > distance) {
        found = true;
        point = cp.getPositionWorldOnB();
        distance = cp.getDistance();
      }
      return 0;
    }
  } result;
  result.m_closestDistanceThreshold = tolerance * kKitUnitsPerEngineUnit;
  Simulation()->GetKitWorld().contactPairTest(&ghost_, const_cast<btCollisionObject*>(body), result);
  if (!result.found) return false;
  // Both outputs are optional and stay unwritten when the answer is false.
  if (point != nullptr) *point = FromKitUnits(result.point);
  if (distance != nullptr) *distance = result.distance * kEngineUnitsPerKitUnit;
  return true;
}

uint32_t CPhysicsShapePhantom::GetPenetrationPoints(Vec3* points, uint32_t capacity) {
  if (!IsInWorld() || Simulation() == nullptr || points == nullptr || capacity == 0) return 0;
  uint32_t count = 0;
  ForEachPenetration([&](const PenetrationPoint& p) {
    // The walk goes on when the array is full and drops the rest, so a count equal to the capacity
    // may mean there were more.
    if (count < capacity) points[count++] = FromKitUnits(p.position);
  });
  return count;
}

uint32_t CPhysicsShapePhantom::GetPenetrationPoints4(PhysicsPoint4* points, uint32_t capacity) {
  if (!IsInWorld() || Simulation() == nullptr || points == nullptr || capacity == 0) return 0;
  uint32_t count = 0;
  ForEachPenetration([&](const PenetrationPoint& p) {
    if (count >= capacity) return;
    const Vec3 v = FromKitUnits(p.position);
    points[count++] = {v.x, v.y, v.z, 0};
  });
  return count;
}

uint32_t CPhysicsShapePhantom::GetPenetrationHits(PhysicsHitRecord* hits, uint32_t capacity) {
  if (!IsInWorld() || Simulation() == nullptr || hits == nullptr || capacity == 0) return 0;
  const Vec3 position = FromKitUnits(ghost_.getWorldTransform().getOrigin());
  uint32_t count = 0;
  ForEachPenetration([&](const PenetrationPoint& p) {
    if (count >= capacity) return;
    PhysicsHitRecord& hit = hits[count++];
    const CPhysicsMember* member = CPhysicsMember::FromKitObject(*p.other);
    hit.owner = member != nullptr ? member->GetOwner() : nullptr;
    hit.position = position;
    hit.contactPoint = FromKitUnits(p.position);
    hit.contactNormal = FromKitVector(p.normal);
    // Negative here, since only penetrating points reach the visitor: a depth of 0.2 is stored as
    // -0.2.
    hit.fraction = p.distance;
  });
  return count;
}

void CPhysicsShapePhantom::Ghost::removeOverlappingObjectInternal(btBroadphaseProxy* other, btDispatcher* dispatcher,
                                                                  btBroadphaseProxy* self) {
  const auto* object = static_cast<const btCollisionObject*>(other->m_clientObject);
  auto& stored = owner_.overlapping_;
  auto at = std::find(stored.begin(), stored.end(), object);
  // An object whose box overlapped but which no poll found penetrating is not in the list and
  // raises no event. Erasing it here keeps the next poll from reporting the same departure again.
  if (at != stored.end()) {
    stored.erase(at);
    owner_.QueueEvent(*object, false);
  }
  btPairCachingGhostObject::removeOverlappingObjectInternal(other, dispatcher, self);
}

}  // namespace qv
