#include "engine/physics/character/CharacterProxy.h"

#include <algorithm>

namespace qv {
namespace {

// A contact supports (or lets slide) only when it faces up at least this much: walls and
// overhangs never hold a character up, whatever its maximum slope.
constexpr btScalar kMinimumSupportCosine = 0.01f;
// Normals closer than this (cosine) merge into one plane.
constexpr btScalar kSameNormalCosine = 0.999f;
// A surface met above a steep contact continues the contact's own surface when its normal lies
// within about 10 degrees of the contact's (a slope's faces, a mesh's triangles along it).
constexpr btScalar kSameSurfaceCosine = 0.985f;
// A sweep hit whose normal faces the motion less than this is grazing, not blocking.
constexpr btScalar kBlockingCosine = -1e-3f;

struct ManifoldCollector final : btCollisionWorld::ContactResultCallback {
  ManifoldCollector(const btCollisionObject& ghost, std::vector<CharacterContact>& out)
      : ghost(ghost), out(out) {}
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* first, int, int,
                           const btCollisionObjectWrapper* second, int, int) override {
    if (point.getDistance() > m_closestDistanceThreshold) return 0;
    // Bullet's normal points from the second object to the first.
    const bool ghostFirst = first->getCollisionObject() == &ghost;
    CharacterContact contact;
    contact.normal = ghostFirst ? point.m_normalWorldOnB : -point.m_normalWorldOnB;
    contact.position = ghostFirst ? point.getPositionWorldOnB() : point.getPositionWorldOnA();
    contact.distance = point.getDistance();
    contact.object = ghostFirst ? second->getCollisionObject() : first->getCollisionObject();
    out.push_back(contact);
    return 0;
  }
  const btCollisionObject& ghost;
  std::vector<CharacterContact>& out;
};

// The world's own pair rule between the character and what it meets: bodies that respond to
// contact and other characters, never phantoms.
bool MayMeet(btCollisionWorld& world, const btCollisionObject& ghost, const btCollisionObject& other) {
  if (&other == &ghost) return false;
  const bool character = (other.getCollisionFlags() & btCollisionObject::CF_CHARACTER_OBJECT) != 0;
  if (!other.hasContactResponse() && !character) return false;
  btOverlapFilterCallback* filter = world.getPairCache()->getOverlapFilterCallback();
  if (filter == nullptr || ghost.getBroadphaseHandle() == nullptr || other.getBroadphaseHandle() == nullptr)
    return true;
  return filter->needBroadphaseCollision(const_cast<btBroadphaseProxy*>(ghost.getBroadphaseHandle()),
                                         const_cast<btBroadphaseProxy*>(other.getBroadphaseHandle()));
}

class SweepCallback final : public btCollisionWorld::ClosestConvexResultCallback {
 public:
  SweepCallback(btCollisionWorld& world, const btCollisionObject& ghost, const btVector3& from,
                const btVector3& to)
      : ClosestConvexResultCallback(from, to),
        world_(world),
        ghost_(ghost),
        direction_((to - from).normalized()) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return object != nullptr && MayMeet(world_, ghost_, *object);
  }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
    const btVector3 normal =
        normalInWorldSpace
            ? result.m_hitNormalLocal
            : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
    // Sliding along a surface the character already touches is not a hit.
    if (normal.dot(direction_) > kBlockingCosine) return m_closestHitFraction;
    return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
  }

 private:
  btCollisionWorld& world_;
  const btCollisionObject& ghost_;
  btVector3 direction_;
};

// A ray that sees one object only.
class SingleObjectRayCallback final : public btCollisionWorld::ClosestRayResultCallback {
 public:
  SingleObjectRayCallback(const btCollisionObject& target, const btVector3& from, const btVector3& to)
      : ClosestRayResultCallback(from, to), target_(target) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override { return proxy->m_clientObject == &target_; }

 private:
  const btCollisionObject& target_;
};

}  // namespace

CCharacterProxy::CCharacterProxy(btCollisionWorld& world, btPairCachingGhostObject& ghost,
                                 const CharacterProxySettings& settings)
    : world_(world),
      ghost_(ghost),
      settings_(settings),
      up_(settings.up),
      cosMaximumSlope_(btCos(settings.maximumSlope)),
      position_(settings.position) {
  SetPosition(settings.position);
}

void CCharacterProxy::SetPosition(const btVector3& position) {
  position_ = position;
  ghost_.setWorldTransform(btTransform(btQuaternion::getIdentity(), position));
  if (ghost_.getBroadphaseHandle() != nullptr) world_.updateSingleAabb(&ghost_);
}

void CCharacterProxy::UpdateGhostAabb(btScalar expansion) {
  if (ghost_.getBroadphaseHandle() == nullptr) return;
  btVector3 low, high;
  ghost_.getCollisionShape()->getAabb(ghost_.getWorldTransform(), low, high);
  const btVector3 margin(expansion, expansion, expansion);
  // New overlaps are paired at once; the ghost's pair cache hears of them.
  world_.getBroadphase()->setAabb(ghost_.getBroadphaseHandle(), low - margin, high + margin,
                                  world_.getDispatcher());
}

void CCharacterProxy::RefreshManifold(btScalar tolerance) {
  manifold_.clear();
  if (ghost_.getBroadphaseHandle() == nullptr) return;
  UpdateGhostAabb(tolerance);
  ManifoldCollector collector(ghost_, manifold_);
  collector.m_closestDistanceThreshold = tolerance;
  btBroadphasePairArray& pairs = ghost_.getOverlappingPairCache()->getOverlappingPairArray();
  for (int i = 0; i < pairs.size(); ++i) {
    btBroadphaseProxy* proxy =
        pairs[i].m_pProxy0->m_clientObject == &ghost_ ? pairs[i].m_pProxy1 : pairs[i].m_pProxy0;
    auto* other = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (other == nullptr || !MayMeet(world_, ghost_, *other)) continue;
    world_.contactPairTest(&ghost_, other, collector);
  }
}

btVector3 CCharacterProxy::SurfaceVelocity(const btCollisionObject& object, const btVector3& point) {
  const btRigidBody* body = btRigidBody::upcast(&object);
  if (body == nullptr || body->isStaticObject()) return btVector3(0, 0, 0);
  return body->getVelocityInLocalPoint(point - body->getCenterOfMassPosition());
}

CharacterSupport CCharacterProxy::CheckSupport(btVector3* surfaceVelocity) const {
  CharacterSupport state = CharacterSupport::kUnsupported;
  btVector3 sum(0, 0, 0);
  int supporting = 0;
  for (const CharacterContact& contact : manifold_) {
    if (contact.distance > settings_.keepDistance + settings_.supportTolerance) continue;
    const btScalar d = contact.normal.dot(up_);
    if (d <= kMinimumSupportCosine) continue;
    if (d >= cosMaximumSlope_) {
      state = CharacterSupport::kSupported;
      sum += SurfaceVelocity(*contact.object, contact.position);
      ++supporting;
    } else if (state == CharacterSupport::kUnsupported) {
      state = CharacterSupport::kSliding;
    }
  }
  if (surfaceVelocity != nullptr)
    *surfaceVelocity = supporting > 0 ? sum / btScalar(supporting) : btVector3(0, 0, 0);
  return state;
}

bool CCharacterProxy::AddsVerticalPlane(const CharacterContact& contact) const {
  if (listener_ == nullptr) return true;
  StepTestInput input;
  input.stepHeight = listener_->StepHeight();
  input.cosMaximumSlope = cosMaximumSlope_;
  input.keepDistance = settings_.keepDistance;
  input.up = up_;
  input.contactNormal = contact.normal;
  input.contactPoint = contact.position;
  const btCollisionShape* shape = ghost_.getCollisionShape();
  input.convexShape = shape->isConvex();
  input.lowestPoint = position_;
  if (input.convexShape) {
    input.lowestPoint += static_cast<const btConvexShape*>(shape)->localGetSupportingVertex(-up_);
    input.surfaceRisesAboveStepHeight =
        listener_->IsActive() && SurfaceRisesTo(contact, input.lowestPoint.dot(up_) + input.stepHeight);
  }
  return CharacterStepTest(input);
}

bool CCharacterProxy::SurfaceRisesTo(const CharacterContact& contact, btScalar level) const {
  const btVector3& normal = contact.normal;
  const btScalar d = normal.dot(up_);
  const btScalar rise = level - contact.position.dot(up_);
  if (rise <= 0) return true;
  btVector3 outward = normal - up_ * d;  // across the slope, away from the obstacle
  btVector3 uphill = up_ - normal * d;   // up the slope, in its plane
  if (outward.length2() < 1e-8f || uphill.length2() < 1e-8f) return false;
  outward.normalize();
  uphill.normalize();
  // Where the contact's plane reaches the level, and how far across from the contact that is.
  const btVector3 onPlane = contact.position + uphill * (rise / uphill.dot(up_));
  const btScalar across = (contact.position - onPlane).dot(outward);
  // From just outside, above the contact, across to a little past the plane: a slope that goes on
  // is met there; a step's edge left below lets the ray pass over it.
  const btVector3 from = contact.position + up_ * rise + outward * settings_.keepDistance;
  const btVector3 to = from - outward * (settings_.keepDistance + across + settings_.keepContactTolerance);
  SingleObjectRayCallback ray(*contact.object, from, to);
  world_.rayTest(from, to, ray);
  if (!ray.hasHit()) return false;
  // Only the contact's own surface going on counts, met facing as the contact does. The ray also
  // reaches past the plane, where stairs made as one object have their next riser: that upright
  // face is another surface, and the step below it is still a step.
  const btVector3 hitNormal = ray.m_hitNormalWorld.normalized();
  return hitNormal.dot(up_) < cosMaximumSlope_ && hitNormal.dot(normal.normalized()) > kSameSurfaceCosine;
}

btScalar CCharacterProxy::UprightStepHeight(const CharacterContact& contact) const {
  if (listener_ == nullptr || !listener_->IsActive()) return -1;
  if (btFabs(contact.normal.dot(up_)) > kMinimumSupportCosine) return -1;
  if (contact.distance > settings_.keepDistance + settings_.supportTolerance) return -1;
  // Only an upright face the character walks into.
  if (velocity_.dot(contact.normal) >= 0) return -1;
  const auto* shape = static_cast<const btConvexShape*>(ghost_.getCollisionShape());
  const btVector3 lowest = position_ + shape->localGetSupportingVertex(-up_);
  const btScalar height = (contact.position - lowest).dot(up_);
  // The same margin as the step test of slanted contacts.
  const btScalar margin = (cosMaximumSlope_ + 1) * settings_.keepDistance;
  return height >= 0 && listener_->StepHeight() - margin > height ? height : -1;
}

btVector3 CCharacterProxy::SweepBy(const btVector3& motion) {
  const auto* shape = static_cast<const btConvexShape*>(ghost_.getCollisionShape());
  const btVector3 from = position_;
  const btVector3 to = position_ + motion;
  SweepCallback sweep(world_, ghost_, from, to);
  world_.convexSweepTest(shape, btTransform(btQuaternion::getIdentity(), from),
                         btTransform(btQuaternion::getIdentity(), to), sweep);
  const btVector3 moved = motion * (sweep.hasHit() ? sweep.m_closestHitFraction : btScalar(1));
  position_ += moved;
  return moved;
}

void CCharacterProxy::BuildPlanes(std::vector<Plane>& planes, bool skipUprightSteps) const {
  planes.clear();
  for (const CharacterContact& contact : manifold_) {
    if (skipUprightSteps && UprightStepHeight(contact) >= 0) continue;
    const Plane plane{contact.normal, contact.distance, SurfaceVelocity(*contact.object, contact.position)};
    auto same = std::find_if(planes.begin(), planes.end(),
                             [&](const Plane& p) { return p.normal.dot(plane.normal) > kSameNormalCosine; });
    if (same != planes.end()) {
      if (plane.distance < same->distance) *same = plane;
      continue;
    }
    if (static_cast<int>(planes.size()) < kMaxManifoldPlanes) {
      planes.push_back(plane);
      continue;
    }
    auto farthest = std::max_element(planes.begin(), planes.end(),
                                     [](const Plane& a, const Plane& b) { return a.distance < b.distance; });
    if (plane.distance < farthest->distance) *farthest = plane;
  }
  // Steep contacts the listener does not let the character climb also block it horizontally.
  int extra = 0;
  for (const CharacterContact& contact : manifold_) {
    if (extra == kExtraPlanes) break;
    const btScalar d = contact.normal.dot(up_);
    if (d <= 0 || d >= cosMaximumSlope_ || !AddsVerticalPlane(contact)) continue;
    btVector3 horizontal = contact.normal - up_ * d;
    if (horizontal.length2() < 1e-8f) continue;
    horizontal.normalize();
    planes.push_back({horizontal, contact.distance, SurfaceVelocity(*contact.object, contact.position)});
    ++extra;
  }
}

btVector3 CCharacterProxy::Solve(const std::vector<Plane>& planes, const btVector3& wanted, btScalar t,
                                 bool allowRecovery) const {
  SolverPlane solverPlanes[kMaxSolverPlanes];
  const int count = std::min(static_cast<int>(planes.size()), kMaxSolverPlanes);
  for (int i = 0; i < count; ++i) {
    const Plane& plane = planes[i];
    const btScalar gap = plane.distance - settings_.keepDistance;
    btScalar speed = plane.velocity.dot(plane.normal);
    if (gap > 0) {
      speed -= gap / t;
    } else if (allowRecovery) {
      speed += std::min(-gap / t, settings_.recoverySpeed);
    }
    solverPlanes[i] = {plane.normal, speed};
  }
  return SolvePlaneVelocity(solverPlanes, count, wanted);
}

void CCharacterProxy::Integrate(btScalar t) {
  if (!(t > 0) || ghost_.getBroadphaseHandle() == nullptr) return;
  // A flat or straight side meets a step's upright face, which gives no slanted contact to slide
  // up: the character is lifted over a low enough one first and set down again after the motion.
  const btVector3 start = position_;
  bool stepUp = false;
  for (const CharacterContact& contact : manifold_) stepUp = stepUp || UprightStepHeight(contact) >= 0;
  std::vector<Plane>& planes = planes_;
  btScalar lifted = 0;
  const auto* shape = static_cast<const btConvexShape*>(ghost_.getCollisionShape());
  const btVector3 lowestBeforeLift = position_ + shape->localGetSupportingVertex(-up_);
  if (stepUp) {
    // The faces to step over are picked where the character stands, before the lift. The lift is
    // the whole step height: a face whose contact lies low may still rise above it, and then
    // blocks the motion at the lifted height too.
    BuildPlanes(planes, true);
    const btScalar margin = (cosMaximumSlope_ + 1) * settings_.keepDistance;
    lifted = SweepBy(up_ * (listener_->StepHeight() - margin)).dot(up_);
    for (Plane& plane : planes) plane.distance += plane.normal.dot(up_) * lifted;
  }
  if (!(lifted > 0)) BuildPlanes(planes, false);
  btScalar remaining = t;
  for (int i = 0; i < kMaxCastIterations && remaining > 1e-6f; ++i) {
    const btVector3 displacement = Solve(planes, velocity_, remaining, true) * remaining;
    if (displacement.length2() < 1e-12f) break;
    const btVector3 from = position_;
    const btVector3 to = position_ + displacement;
    SweepCallback sweep(world_, ghost_, from, to);
    world_.convexSweepTest(shape, btTransform(btQuaternion::getIdentity(), from),
                           btTransform(btQuaternion::getIdentity(), to), sweep);
    const btScalar fraction = sweep.hasHit() ? sweep.m_closestHitFraction : btScalar(1);
    const btVector3 moved = displacement * fraction;
    position_ += moved;
    for (Plane& plane : planes) plane.distance += plane.normal.dot(moved);
    if (!sweep.hasHit()) break;
    remaining -= remaining * fraction;
    if (static_cast<int>(planes.size()) < kMaxSolverPlanes) {
      btVector3 normal = sweep.m_hitNormalWorld.normalized();
      // Lifted, a steep edge met higher than the step height above where the character stood
      // blocks like a wall: sliding up it would climb what the lift could not clear.
      const btScalar d = normal.dot(up_);
      if (lifted > 0 && d > 0 && d < cosMaximumSlope_ &&
          (sweep.m_hitPointWorld - lowestBeforeLift).dot(up_) >= lifted) {
        const btVector3 horizontal = normal - up_ * d;
        if (horizontal.length2() > 1e-8f) normal = horizontal.normalized();
      }
      planes.push_back({normal, 0, SurfaceVelocity(*sweep.m_hitCollisionObject, sweep.m_hitPointWorld)});
    }
  }
  if (lifted > 0) {
    // Down again by as much, ending no closer than the keep distance to what it lands on.
    const btScalar dropped = -SweepBy(-up_ * lifted).dot(up_);
    const btScalar back = dropped < lifted ? std::min(settings_.keepDistance, dropped) : btScalar(0);
    position_ += up_ * back;
    for (Plane& plane : planes) plane.distance -= plane.normal.dot(up_) * (dropped - back);
    // Left higher, it must rest on something lower than the lift above where it stood: else it
    // caught on the edge of a step too high, and it stays where it stood, against the face.
    if (dropped < lifted) {
      SetPosition(position_);
      RefreshManifold();
      const bool caught = std::any_of(manifold_.begin(), manifold_.end(), [&](const CharacterContact& c) {
        return c.distance <= settings_.keepDistance + settings_.supportTolerance &&
               c.normal.dot(up_) > kMinimumSupportCosine && (c.position - lowestBeforeLift).dot(up_) >= lifted;
      });
      if (caught) {
        SetPosition(start);
        RefreshManifold();
        BuildPlanes(planes, false);
      }
    }
  }
  // The velocity kept is what the planes allow without the push out of any overlap.
  velocity_ = Solve(planes, velocity_, t, false);
  SetPosition(position_);
}

}  // namespace qv
