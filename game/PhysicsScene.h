// The sample game's physics on the server: a few dozen tumblers (boxes, spheres, capsules and
// dumbbells made of a list of placed shapes) dropped from a height onto the arena's ground, coming
// to rest on it. The ground and walls are the arena world's static world models, whose bodies the
// engine makes from the world's collision data, so the tumblers are dropped only once the arena
// world exists. Each tumbler is a game object ("Tumbler") owning one body; when the body moves in
// a step, the object takes the body's placement, and the objects' ordinary replication carries it
// to the clients.
//
// Everything reaches the engine through IEngineServer and IEnginePhysics.Server.
//
// Threads: main thread only (the engine calls the server shell and the instances there).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/physics/enginephysics/EnginePhysics.h"

namespace game {

struct PhysicsSceneStats {
  uint32_t bodies = 0;  // the tumblers' bodies
  uint32_t asleep = 0;  // of them, the ones the simulation has put to sleep
};

class CPhysicsScene {
 public:
  static constexpr uint32_t kTumblers = 30;

  // Drops the tumblers onto the arena (whose world must exist by now); false (with a "Game: ..."
  // line saying why) when the server has no simulation or a body cannot be made.
  bool Start();
  // Takes the tumblers among a restore's objects instead of dropping new ones: each gets its
  // body again, at rest at its restored placement. False when the restore brought none.
  bool Adopt(const std::vector<qv::CEngineObject*>& restored);
  // Gives every body and shape back (the engine removes the objects with the world).
  void Stop();
  PhysicsSceneStats Stats() const;
  // Every tumbler has come to rest (true when there are none).
  bool AtRest() const;
  // Stops every tumbler still awake where it is (it becomes keyframed, so no step moves it), for
  // a world that must stand still whether or not the simulation has settled.
  void Hold();
  // One line for every tumbler (ObjectReport.h).
  void Report() const;

  // A tumbler's body moved in a step: its object takes the body's placement.
  static void OnTumblerMoved(qv::CEngineObject* object);

 private:
  struct Tumbler {
    qv::CEngineObject* object = nullptr;
    qv::IPhysicsRigidBody* body = nullptr;  // one reference
  };

  bool MakeShapes(qv::IEnginePhysics& physics);
  bool DropTumbler(qv::IEnginePhysics& physics, uint32_t index);
  // Gives an existing tumbler object its body at `placement`; false when the body cannot be made.
  bool AddBody(qv::IEnginePhysics& physics, qv::CEngineObject* object, uint32_t index,
               const qv::RigidTransform& placement);
  // The simulation, with the shapes made; null (with a "Game: ..." line) otherwise.
  qv::IEnginePhysics* Prepare();
  void ReleaseShapes();

  qv::IPhysicsShape* shapes_[4] = {};  // box, sphere, capsule, dumbbell (one reference each)
  std::vector<Tumbler> tumblers_;
};

}  // namespace game
