// The physics system: starts the physics layer once per process and makes and destroys the
// physics worlds (CPhysicsSimulation) of the two sides.
//
// Contract
// - CPhysicsSystem::Get() is the process-wide singleton (a function-local static; its exit
//   handler runs Term).
// - Init starts the layer and answers true, also when it was started already (then nothing is
//   made). Term answers false when the layer was not started, else stops it and answers true.
//   The engine client calls Init from its initialisation and Term from its termination.
// - CreateSimulation answers a new world, or null before Init. The caller stores it and sets its
//   side tag: kClientSimulationTag (25000) for the engine client, kServerSimulationTag (25001)
//   for the engine server. DestroySimulation ignores null; a world may still have members held
//   elsewhere, which it takes out of Bullet's world first (PhysicsSimulation.h).
// - Bullet (single precision, PhysicsUnits.h) is stepped on the stepping thread alone: there is no
//   job pool, so worlds are always built for single-threaded stepping. Bullet needs no memory
//   system, type registry or packfile filter, so Init only records that the layer is started.
// - The layer's own failures are printed by PhysicsError (PhysicsError.h).
// - Threads: all four operations on the main thread only.
#pragma once

#include "engine/physics/system/PhysicsError.h"
#include "engine/physics/system/PhysicsUnits.h"
#include "engine/physics/world/PhysicsSimulation.h"

namespace qv {

class CPhysicsSystem {
 public:
  static CPhysicsSystem& Get();

  bool Init();
  bool Term();
  bool IsInitialized() const { return initialized_; }

  CPhysicsSimulation* CreateSimulation();
  void DestroySimulation(CPhysicsSimulation* simulation);

 private:
  CPhysicsSystem() = default;
  ~CPhysicsSystem();
  CPhysicsSystem(const CPhysicsSystem&) = delete;
  CPhysicsSystem& operator=(const CPhysicsSystem&) = delete;

  bool initialized_ = false;
};

}  // namespace qv
