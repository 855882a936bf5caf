// CPhysicsSimulation: the physics world of one side (the engine client's while it is in a world,
// the engine server's while a world is loaded), made and destroyed by CPhysicsSystem.
//
// It wraps one Bullet world (CKitDynamicsWorld, Bullet's discrete world whose continuous
// collision also sweeps bodies' own shapes, over a btDbvtBroadphase, which has no extent,
// so objects leaving the world box are simply left alone; a sequential-impulse solver with 4
// iterations; gravity (0, -9.8, 0) Bullet units, y up), installs the engine collision filter as
// the broad phase's overlap filter, and advances the world by a frame time split into equal
// substeps (each one stepSimulation(t / n, 0): never Bullet's own fixed-step interpolation). It
// keeps the engine-side lists that run work before and after a step, a registry of its members,
// and defers the releases of members whose last reference goes while the world is stepping.
//
// Step (t, s, m), in order:
//   1. nothing while "Net.PhysicsPause" is set, from inside a step, or unless t is a finite time
//      of at least 1e-5 s;
//      a t longer than kMaxFrameSeconds is stepped as kMaxFrameSeconds (a longer frame is a stall,
//      not a simulation step, and a huge one moves every body out to infinity for good);
//   2. the in-step flag is set and every pre-step node's object is updated with t;
//   3. n = SubstepCount(t, s, m) substeps of t / n; before each, every kinematic kit body's member
//      advances its keyframe motion (AdvanceKeyframe); after each, every active non-static kit rigid
//      body whose member is found reports its move; a keyframed one that reached its pending
//      target stops; any other chains its owner (once per step) for step 5;
//   4. the post-step lists flip: each node of the list that was current is unlinked and then
//      run, so a node queued again from its own call runs after the next step;
//   5. each chained owner is unchained and told OnPhysicsMoved (an owner destroyed since it was
//      chained, say by a phantom event of step 4, has left the chain from its destructor);
//   6. the in-step flag is cleared and the deferred releases are given back.
// Inside each substep, before Bullet solves a group of manifolds, the contact hook (the world's
// contact listeners) sees them and points marked disabled are left out of the solve (see
// KitContactSolver.h). Ghost objects hear of their broad-phase pairs through Bullet's ghost pair
// callback, installed on the pair cache.
//
// Bullet's process-wide settings (deactivation time, contact breaking threshold, contact
// callbacks) are never tuned per world: both sides' worlds live in one process. The one
// contact-added callback, which bends contacts at triangle meshes' inner edges, is the same for
// every world (MeshEdgeContacts.h).
//
// Threads: the side's thread only (the main thread for client and server); Bullet steps on it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletDynamicsCommon.h>

#include "engine/core/math/Vec.h"
#include "engine/physics/system/PhysicsUnits.h"
#include "engine/physics/world/EngineCollisionFilter.h"
#include "engine/physics/world/KitContactSolver.h"
#include "engine/physics/world/KitDynamicsWorld.h"
#include "engine/physics/world/KitFilterCallbacks.h"
#include "engine/physics/world/PhysicsMember.h"

namespace qv {

class CConsoleVarBool;
class CEngineObject;
class IStreamIn;
class IStreamOut;

inline constexpr uint32_t kClientSimulationTag = 25000;
inline constexpr uint32_t kServerSimulationTag = 25001;

// "Net.PhysicsPause" and "Physics.VisualDebugger" (registered, read by nothing).
CConsoleVarBool& PhysicsPauseVar();
CConsoleVarBool& PhysicsVisualDebuggerVar();

class CPhysicsSimulation {
 public:
  static constexpr float kMinFrameSeconds = 0.00001f;
  static constexpr float kMaxFrameSeconds = 1.0f;
  static constexpr int kSolverIterations = 4;

  CPhysicsSimulation();
  ~CPhysicsSimulation();
  CPhysicsSimulation(const CPhysicsSimulation&) = delete;
  CPhysicsSimulation& operator=(const CPhysicsSimulation&) = delete;

  void Step(float frameSeconds, float fixedStep, int32_t maxSteps);

  // The world's gravity in engine units per second squared.
  Vec3 GetGravity() const;

  // Links the node into the current post-step list unless it is linked already.
  void QueuePostStep(PhysicsPostStepNode& node);
  // Links the node at the end of the pre-step list.
  void AddPreStep(PhysicsPreStepNode& node);

  // Kit objects: bodies are added activated; every kit object keeps its filter info in the
  // object (SetKitFilterInfo) and is filtered by that alone.
  void AddEntity(btRigidBody& body);
  void RemoveEntity(btRigidBody& body);
  void AddPhantom(btCollisionObject& phantom);
  void RemovePhantom(btCollisionObject& phantom);
  void SetPhantomShape(btCollisionObject& phantom, btCollisionShape* shape);
  void AddAction(btActionInterface& action);
  void RemoveAction(btActionInterface& action);
  // After an object's filter info changed: its pairs are found again under the new info (when it
  // is in the world) and it is activated.
  void Refilter(btCollisionObject& object);

  // The contact hook, owned by the simulation from here on and destroyed with it before the world.
  void SetContactHook(std::unique_ptr<IKitContactHook, void (*)(IKitContactHook*)> hook);
  IKitContactHook* GetContactHook() const { return contactHook_.get(); }

  // Members register while they hold kit objects in this world (see PhysicsMember.h).
  void RegisterMember(CPhysicsMember& member);
  void UnregisterMember(CPhysicsMember& member);
  // Keeps one reference of the member until the end of the step.
  void DeferRelease(CPhysicsMember& member);

  bool IsInStep() const { return inStep_; }
  bool IsMultithreaded() const { return false; }

  // The filter state for saves: CEngineCollisionFilter::SaveState / LoadState.
  bool SaveState(IStreamOut& stream) const { return filter_.SaveState(stream); }
  bool LoadState(IStreamIn& stream) { return filter_.LoadState(stream); }

  CEngineCollisionFilter& GetFilter() { return filter_; }
  const CEngineCollisionFilter& GetFilter() const { return filter_; }
  btDiscreteDynamicsWorld& GetKitWorld() { return *world_; }

  uint32_t sideTag = 0;  // 25000 client, 25001 server; the engine never reads it

  // The static world body: a counted reference to the fixed body of the static world model last
  // created, set and cleared by world models; released when the simulation goes.
  void SetWorldBody(CPhysicsMember* body);
  CPhysicsMember* GetWorldBody() const { return worldBody_; }

 private:
  void BeforeSubstep(float substep);
  void AfterSubstep();
  void ChainMovedOwner(CEngineObject& owner);
  void RunPostStep();
  void RunMovedOwners();
  void ReleaseDeferred();

  CEngineCollisionFilter filter_;
  CKitOverlapFilter overlapFilter_{filter_};
  std::unique_ptr<btDefaultCollisionConfiguration> configuration_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<CKitContactSolver> solver_;
  std::unique_ptr<btGhostPairCallback> ghostPairs_;
  std::unique_ptr<IKitContactHook, void (*)(IKitContactHook*)> contactHook_{nullptr, nullptr};
  std::unique_ptr<btDiscreteDynamicsWorld> world_;

  RingLink preStep_;
  RingLink postStep_[2];
  int postStepIndex_ = 0;
  bool inStep_ = false;
  RingLink members_;
  CEngineObject* movedTail_ = nullptr;  // the moved-owners chain is circular; tail->next is the head
  CPhysicsMember* worldBody_ = nullptr;
  std::vector<CPhysicsMember*> deferred_;
};

}  // namespace qv
