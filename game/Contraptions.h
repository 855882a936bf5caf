// The sample game's jointed contraptions on the server, made of bodies that belong to no game
// object (they are neither replicated nor saved; the server makes them anew with every arena
// world). Both hang from the fixed body of the arena's ground world model (found by a segment
// cast down), not from the simulation's null "world body": that one's pivot frame is the
// placement of whichever static world model the engine made last, which the game cannot ask for.
//   - a chain of hinged links, its top joint a limited hinge, set swinging by a push on its
//     lowest link;
//   - a load on a breakable joint, strong enough for the load alone, and a weight dropped onto
//     the load from above, which breaks the joint; the break callbacks are counted.
// A chain link "holds" while the two pivots of its joint are still (nearly) one point.
//
// Everything reaches the engine through IEngineServer (the cast that finds the ground) and
// IEnginePhysics.Server; the joints and the breakable are used through their faces.
//
// Threads: main thread only (the server shell; break callbacks come from inside the step there).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math/Math.h"
#include "engine/physics/enginephysics/EnginePhysics.h"

namespace game {

struct ContraptionStats {
  bool started = false;
  uint32_t links = 0;         // chain links made
  uint32_t linksHolding = 0;  // of them, the ones whose joint's pivots are still together
  bool jointBroken = false;   // the breakable joint says it is broken
  uint32_t breakCallbacks = 0;
};

class CContraptions {
 public:
  static constexpr uint32_t kLinks = 6;

  // Builds both contraptions in the server's simulation; false (with a "Game: ..." line) when
  // the server has no simulation or a shape, body or joint cannot be made.
  bool Start();
  // Gives every joint, body and shape back.
  void Stop();
  ContraptionStats Stats() const;

 private:
  struct Joint {
    qv::IPhysicsRigidBody* bodyA = nullptr;
    qv::IPhysicsRigidBody* bodyB = nullptr;
    qv::Vec3 pivotA;
    qv::Vec3 pivotB;
  };

  bool MakeChain(qv::IEnginePhysics& physics);
  bool MakeBreakable(qv::IEnginePhysics& physics);
  // The fixed body of the world model right under `point` (the arena's ground), kept with the
  // bodies; null when a downward cast finds none or it has no body.
  qv::IPhysicsRigidBody* GroundBody(qv::IEnginePhysics& physics, const qv::Vec3& point);
  // A body of `shape` at `position` (not turned) in the scene's layer; null on failure.
  qv::IPhysicsRigidBody* AddBody(qv::IEnginePhysics& physics, qv::IPhysicsShape* shape, const qv::Vec3& position,
                                 uint32_t systemGroup);
  // Adds the joint and keeps it; false when the engine made none.
  bool Keep(qv::IPhysicsConstraint* constraint);
  static bool Holds(const Joint& joint);
  static void OnBreak(qv::IPhysicsBreakableConstraint* const* breakable, uintptr_t self);

  std::vector<qv::IPhysicsShape*> shapes_;            // one reference each
  std::vector<qv::IPhysicsRigidBody*> bodies_;        // one reference each
  std::vector<qv::IPhysicsConstraint*> constraints_;  // one reference each
  std::vector<Joint> chain_;                          // the chain's joints, top first
  qv::IPhysicsBreakableConstraint* breakable_ = nullptr;  // one reference
  uint32_t breakCallbacks_ = 0;
  bool started_ = false;
};

}  // namespace game
