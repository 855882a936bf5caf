#include "engine/physics/system/PhysicsSystem.h"

#include <new>

namespace qv {

CPhysicsSystem& CPhysicsSystem::Get() {
  static CPhysicsSystem system;
  return system;
}

CPhysicsSystem::~CPhysicsSystem() { Term(); }

bool CPhysicsSystem::Init() {
  if (initialized_) return true;
  // The console variables of the worlds exist from start-up on, not only from the first world.
  PhysicsPauseVar();
  PhysicsVisualDebuggerVar();
  initialized_ = true;
  return true;
}

bool CPhysicsSystem::Term() {
  if (!initialized_) return false;
  initialized_ = false;
  return true;
}

CPhysicsSimulation* CPhysicsSystem::CreateSimulation() {
  if (!initialized_) return nullptr;
  CPhysicsSimulation* simulation = new (std::nothrow) CPhysicsSimulation();
  if (simulation == nullptr) PhysicsError("out of memory for a physics world");
  return simulation;
}

void CPhysicsSystem::DestroySimulation(CPhysicsSimulation* simulation) { delete simulation; }

}  // namespace qv
