// Helpers of the engine physics interface tests: a side that names a simulation the test owns,
// and owning pointers to what the interface hands out.
#pragma once

#include <memory>

#include "engine/physics/enginephysics/ZTPhysicsSim.h"

namespace qv::test::faces {

class TestSidePhysics final : public CZTPhysicsSim {
 public:
  const char* GetClassName() const override { return "TestSidePhysics"; }
  CPhysicsSimulation* GetSimulation() override { return simulation; }
  CPhysicsSimulation* simulation = nullptr;
};

// Gives back the reference the interface handed out.
struct Releaser {
  template <typename T>
  void operator()(T* object) const {
    if (object != nullptr) object->Release();
  }
};
template <typename T>
using HandedOut = std::unique_ptr<T, Releaser>;
using ShapePtr = HandedOut<IPhysicsShape>;
using BodyPtr = HandedOut<IPhysicsRigidBody>;

inline ShapePtr Sphere(IEnginePhysics& physics, float radius, float mass = 1.0f) {
  IPhysicsShape* shape = nullptr;
  physics.CreateSphereShape(&shape, radius, mass, 0.0f);
  return ShapePtr(shape);
}

inline BodyPtr Body(IEnginePhysics& physics, IPhysicsShape* shape, const Vec3& position, bool keyframed = false,
                    CEngineObject* owner = nullptr) {
  IPhysicsRigidBody* body = nullptr;
  physics.CreateRigidBody(&body, shape, RigidTransform(position, Quaternion{}), keyframed, 2, 0, 0.5f, 0.4f, owner);
  return BodyPtr(body);
}

}  // namespace qv::test::faces
