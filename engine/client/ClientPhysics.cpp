/*
 * Passes the client's physics calls to the single process-wide CPhysicsSystem and tags the
 * simulations it creates as the client's.
 */
#include "engine/client/ClientPhysics.h"

#include "engine/physics/system/PhysicsSystem.h"

namespace qv {

bool CClientPhysics::Init() { return CPhysicsSystem::Get().Init(); }

void CClientPhysics::Term() { CPhysicsSystem::Get().Term(); }

CPhysicsSimulation* CClientPhysics::CreateSimulation() {
  CPhysicsSimulation* simulation = CPhysicsSystem::Get().CreateSimulation();
  // A failed creation gives null, which is returned to the caller untagged.
  if (simulation != nullptr) simulation->sideTag = kClientSimulationTag;
  return simulation;
}

void CClientPhysics::DestroySimulation(CPhysicsSimulation* simulation) {
  CPhysicsSystem::Get().DestroySimulation(simulation);
}

}  // namespace qv
