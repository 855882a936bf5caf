// Phantoms through the engine physics interface.
#include "engine/physics/contact/AabbPhantom.h"
#include "engine/physics/contact/ShapePhantom.h"
#include "engine/physics/enginephysics/ZTPhysicsSim.h"
#include "engine/physics/shapes/PhysicsShape.h"
#include "engine/physics/world/PhysicsSimulation.h"

namespace qv {

namespace {

// A layer or group is cut to its field of the filter info, as a body's is: its high bits must not
// reach the keyframed-exclusive bit or the system group.
uint32_t LayerField(uint32_t layer) { return layer & 31u; }
uint32_t GroupField(uint32_t group) { return group & 0xFFFFu; }

}  // namespace

void CZTPhysicsSim::CreateShapePhantom(CPhysicsPhantom** out, IPhysicsShape* shape, uint32_t layer,
                                       uint32_t systemGroup) {
  if (out == nullptr) return;
  *out = nullptr;
  CPhysicsSimulation* simulation = GetSimulation();
  if (simulation == nullptr || shape == nullptr) return;
  // Every shape handed out is a CPhysicsShape.
  *out = CPhysicsShapePhantom::Create(*simulation, *static_cast<CPhysicsShape*>(shape), LayerField(layer),
                                       GroupField(systemGroup));
}

void CZTPhysicsSim::CreateAabbPhantom(CPhysicsPhantom** out, const Vec3& centre, const Vec3& halfExtents,
                                      uint32_t layer, uint32_t systemGroup) {
  if (out == nullptr) return;
  *out = nullptr;
  CPhysicsSimulation* simulation = GetSimulation();
  if (simulation == nullptr) return;
  *out = CPhysicsAabbPhantom::Create(*simulation, centre, halfExtents, LayerField(layer), GroupField(systemGroup));
}

}  // namespace qv
