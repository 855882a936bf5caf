// CCharacterProxy: the engine's own character proxy over a Bullet ghost object. It keeps a
// position and a velocity, and at each integration:
//   1. gathers a manifold: Bullet's narrow phase over the ghost's broad-phase pairs, every point
//      within the keep-contact tolerance, merged into planes (obstacle normal, gap, the obstacle
//      surface's velocity); contacts that face up but are steeper than the maximum slope ask the
//      step listener and may add a vertical plane (up to kExtraPlanes of them); the proxy tells
//      the listener whether such a contact's surface still rises at the step height (a slope)
//      or ends below it (a step's edge);
//   2. solves the velocity against the planes (PlaneSolver.h): the character may close a gap down
//      to the keep distance within the step, and is pushed out of a closer one at no more than the
//      recovery speed;
//   3. sweeps the shape (Bullet's convex sweep) along the solved motion; a hit becomes one more
//      plane, the rest of the time slides along it, up to kMaxCastIterations times.
// An upright face (a step met by a flat or straight side, which gives no slanted contact to slide
// up) that the character walks into low enough is stepped over: lifted by the step height before
// the sweeps, set down after them, and put back where it stood when it caught on a higher edge.
// The support check classifies the manifold along -up: a touching plane facing up at least the
// maximum slope's cosine supports, a touching steeper one lets the character slide; the surface
// velocity is the point velocity of the supporting bodies.
//
// Other characters block and support like any fixed body (their ghosts carry Bullet's character
// flag); other objects without contact response (phantoms) neither block nor support. Whether
// two characters meet is the world's pair rule on their filter infos, as for everything else.
// The ghost's rotation stays the identity. Kit units; the side's thread (Bullet steps on it).
#pragma once

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "engine/physics/character/PlaneSolver.h"
#include "engine/physics/character/StepListener.h"

namespace qv {

enum class CharacterSupport { kUnsupported, kSliding, kSupported };

struct CharacterContact {
  btVector3 position;  // on the obstacle
  btVector3 normal;    // out of the obstacle
  btScalar distance;   // negative when the shapes overlap
  const btCollisionObject* object;
};

struct CharacterProxySettings {
  btVector3 position{0, 0, 0};
  btVector3 up{0, 1, 0};
  btScalar maximumSlope = SIMD_HALF_PI;
  btScalar keepDistance = 0.05f;
  btScalar keepContactTolerance = 0.1f;
  btScalar recoverySpeed = 1.0f;
  // Touching, for the support check: a gap up to the keep distance and this much more.
  btScalar supportTolerance = 0.02f;
};

class CCharacterProxy {
 public:
  static constexpr int kMaxCastIterations = 10;
  static constexpr int kMaxManifoldPlanes = 8;
  static constexpr int kExtraPlanes = 4;  // the user planes

  // The ghost must already hold a convex shape and be in the world.
  CCharacterProxy(btCollisionWorld& world, btPairCachingGhostObject& ghost,
                  const CharacterProxySettings& settings);

  void SetListener(const CharacterStepListener* listener) { listener_ = listener; }

  const btVector3& Position() const { return position_; }
  // Moves the ghost along.
  void SetPosition(const btVector3& position);
  const btVector3& Velocity() const { return velocity_; }
  void SetVelocity(const btVector3& velocity) { velocity_ = velocity; }
  const btVector3& Up() const { return up_; }
  btScalar CosMaximumSlope() const { return cosMaximumSlope_; }
  btScalar KeepDistance() const { return settings_.keepDistance; }
  btPairCachingGhostObject& Ghost() { return ghost_; }

  // Refreshes the manifold at the current position with every point within the tolerance.
  void RefreshManifold(btScalar tolerance);
  void RefreshManifold() { RefreshManifold(settings_.keepContactTolerance); }
  const std::vector<CharacterContact>& Manifold() const { return manifold_; }

  // From the current manifold.
  CharacterSupport CheckSupport(btVector3* surfaceVelocity) const;
  // The proxy moves over t seconds from its velocity and the current manifold.
  void Integrate(btScalar t);

  // The step test for one contact, as the listener answers it (true without a listener).
  bool AddsVerticalPlane(const CharacterContact& contact) const;

 private:
  struct Plane {
    btVector3 normal;
    btScalar distance;
    btVector3 velocity;
  };

  void UpdateGhostAabb(btScalar expansion);
  // skipUprightSteps: leaves out the upright faces the character has just been lifted over.
  void BuildPlanes(std::vector<Plane>& planes, bool skipUprightSteps) const;
  // Whether the surface of a steep contact still stands, no flatter than the maximum slope, at
  // `level` along up: a ray across the slope's continuation at that level, against the
  // contact's own object, that meets a face turned as the contact's (another face of the same
  // object there, such as the next riser of stairs, is not the contact's surface going on).
  bool SurfaceRisesTo(const CharacterContact& contact, btScalar level) const;
  // An upright face (a step's side, met by a flat or straight side of the shape) low enough to
  // climb: how high above the shape's lowest point its contact lies, or a negative value.
  btScalar UprightStepHeight(const CharacterContact& contact) const;
  // Sweeps the shape along `motion` (stopping at whatever blocks it); the distance moved.
  btVector3 SweepBy(const btVector3& motion);
  // allowRecovery: closer than the keep distance pushes out (the motion); else only the gap above
  // it may close (the velocity the character keeps).
  btVector3 Solve(const std::vector<Plane>& planes, const btVector3& wanted, btScalar t,
                  bool allowRecovery) const;
  static btVector3 SurfaceVelocity(const btCollisionObject& object, const btVector3& point);

  btCollisionWorld& world_;
  btPairCachingGhostObject& ghost_;
  CharacterProxySettings settings_;
  btVector3 up_;
  btScalar cosMaximumSlope_;
  btVector3 position_;
  btVector3 velocity_{0, 0, 0};
  const CharacterStepListener* listener_ = nullptr;
  std::vector<CharacterContact> manifold_;
  std::vector<Plane> planes_;  // the integration's, kept for its storage
};

}  // namespace qv
