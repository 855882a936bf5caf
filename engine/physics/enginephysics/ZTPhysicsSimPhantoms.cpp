// Phantoms through the engine physics interface.
#include "engine/physics/contact/AabbPhantom.h"
#include "engine/physics/contact/ShapePhantom.h"
#include "engine/physics/enginephysics/ZTPhysicsSim.h"
#include "engine/physics/shapes/PhysicsShape.h"
#include "engine/physics/world/PhysicsSimulation.h"

namespace qv {

// The result is set to null first, so each early return after that reports failure to the caller.
void CZTPhysicsSim::CreateShapePhantom(CPhysicsPhantom** out, IPhysicsShape* shape, uint32_t layer,
                                       uint32_t systemGroup) {
  if (out == nullptr) return;
  *out = nullptr;
  CPhysicsSimulation* simulation = GetSimulation();
  // Both pointers are dereferenced in the Create call, so both must be tested first. The
  // simulation is fetched once, so the pointer tested is the one used.
  if (simulation == nullptr || shape == nullptr) return;
  // Every shape handed out is a CPhysicsShape.
  *out = CPhysicsShapePhantom::Create(*simulation, *static_cast<CPhysicsShape*>(shape), layer, systemGroup);
}

void CZTPhysicsSim::CreateAabbPhantom(CPhysicsPhantom** out, const Vec3& centre, const Vec3& halfExtents,
                                      uint32_t layer, uint32_t systemGroup) {
  if (out == nullptr) return;
  *out = nullptr;
  CPhysicsSimulation* simulation = GetSimulation();
  // The box comes from centre and halfExtents, so the simulation is the one pointer left to test.
  if (simulation == nullptr) return;
  *out = CPhysicsAabbPhantom::Create(*simulation, centre, halfExtents, layer, systemGroup);
}

}  // namespace qv
