// Objects of the game module's own making handed to the engine physics interface where it expects
// what it handed out: each slot refuses them (a null result) and never treats them as its own.
// Also, the breakable joint's two faces share one reference count.
#include <gtest/gtest.h>

#include "engine/physics/body/RigidBody.h"
#include "engine/physics/constraint/Constraints.h"
#include "engine/physics/vehicle/VehicleDesc.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "tests/physics/enginephysics/EnginePhysicsTestSupport.h"

namespace qv::test {
namespace {

using faces::Body;
using faces::BodyPtr;
using faces::HandedOut;
using faces::ShapePtr;
using faces::Sphere;
using faces::TestSidePhysics;

// Stand-ins the game module could write: every operation does nothing.
class ForeignData final : public IPhysicsConstraintData {
 public:
  // Nothing is counted or deleted. These objects live on the test's stack, so no Release may ever
  // try to destroy them.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
};

class ForeignBreakable final : public IPhysicsBreakableConstraint {
 public:
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  // Neither broken nor breakable: SetBroken and SetCallback drop what they are given, so an engine
  // that used this object through its interface would see no effect.
  bool IsBroken() const override { return false; }
  void SetBroken(bool) override {}
  void SetCallback(BreakCallback, uintptr_t) override {}
};

// It implements the whole body interface, so the type system accepts it wherever a body is
// expected. A slot has to find out at run time that it is no CPhysicsRigidBody before casting down
// to one.
class ForeignBody final : public IPhysicsRigidBody {
 public:
  // The empty braces give 0, false or null depending on the return type. Functions that fill an
  // argument leave it as the caller had it.
  uint32_t AddRef() override { return {}; }
  uint32_t Release() override { return {}; }
  IPhysicsShape* GetShape() override { return {}; }
  void SetKeyframed(bool keyframed) override {}
  bool IsKeyframed() const override { return {}; }
  bool IsKeyframedExclusive() const override { return {}; }
  void SetCollideWithKeyframed(bool collide) override {}
  void SetTransformAndNotify(const RigidTransform& transform) override {}
  uint32_t LinearCastHits(const Vec3& target, PhysicsHitRecord* hits, uint32_t capacity) override { return {}; }
  uint32_t LinearCastOwners(const Vec3& target, CEngineObject** owners, uint32_t capacity) override { return {}; }
  bool LinearCastPoint(const Vec3& target, Vec3& outPosition) override { return {}; }
  bool LinearCast(const Vec3& target, Vec3& outPosition, LinearCastHit& outHit) override { return {}; }
  void GetTransform(RigidTransform& out) const override {}
  void GetCenterOfMass(Vec3& out) const override {}
  void GetInertia(Matrix3x4& out) const override {}
  void GetInverseInertia(Matrix3x4& out) const override {}
  CEngineObject* GetOwner() const override { return {}; }
  void GetFilter(uint32_t& layer, uint32_t& systemGroup) const override {}
  void SetLayer(uint32_t layer) override {}
  void SetSystemGroup(uint32_t group) override {}
  bool IsCollisionEnabled() const override { return {}; }
  void SetCollisionEnabled(bool enabled) override {}
  void SetFriction(float friction) override {}
  float GetFriction() const override { return {}; }
  void SetRestitution(float restitution) override {}
  float GetRestitution() const override { return {}; }
  void SetLinearVelocity(const Vec3& velocity) override {}
  void GetLinearVelocity(Vec3& out) const override {}
  void SetAngularVelocity(const Vec3& velocity) override {}
  void GetAngularVelocity(Vec3& out) const override {}
  void ApplyAngularImpulse(const Vec3& impulse) override {}
  bool IsActive() const override { return {}; }
  void SetDeactivationEnabled(bool enabled) override {}
  bool IsDeactivationEnabled() const override { return {}; }
  void CreateContactListener(CPhysicsContactListener** out, void* callback, uintptr_t userValue) override {}
  void RemoveFromWorld() override {}
  bool IsInWorld() const override { return {}; }
  void AddToWorld() override {}
  void MoveTo(const RigidTransform& transform, float seconds) override {}
  void ApplyImpulseAtPoint(const Vec3& impulse, const Vec3& point) override {}
};

// A complete, valid scene, so that in each refusal below the foreign object is the one argument
// that can be at fault.
struct Side {
  Side() {
    // Has to come before the bodies are made, because the interface creates them in the simulation
    // it names.
    physics.simulation = &simulation;
    ball = Sphere(physics, 20.0f);
    world = Body(physics, ball.get(), Vec3{0, 10000, 0}, true);
    // A null body in a joint stands for this world body; without one every joint would be refused
    // and the refusals below would prove nothing. The downcast holds because the engine made the
    // body.
    simulation.SetWorldBody(static_cast<CPhysicsRigidBody*>(world.get()));
    body = Body(physics, ball.get(), Vec3{0, 0, 0});
    IPhysicsConstraintData* made = nullptr;
    physics.CreateBallAndSocketConstraint(&made, Vec3{}, Vec3{});
    data.reset(made);
  }
  // Takes the world body back before the members go, while both the simulation and the body still
  // exist.
  ~Side() { simulation.SetWorldBody(nullptr); }

  // Declared first so that it is destroyed last: the handles below give their bodies back while
  // the simulation is still there.
  CPhysicsSimulation simulation;
  TestSidePhysics physics;
  ShapePtr ball;
  BodyPtr world;
  BodyPtr body;
  HandedOut<IPhysicsConstraintData> data;
};

TEST(EnginePhysicsForeignFaces, SlotsRefuseWhatTheEngineDidNotMake) {
  Side side;
  ForeignData foreignData;
  ForeignBreakable foreignBreakable;
  ForeignBody foreignBody;
  ASSERT_NE(side.data.get(), nullptr);
  IPhysicsBreakableConstraint* made = nullptr;
  side.physics.CreateBreakableConstraint(&made, side.data.get(), 1000.0f);
  HandedOut<IPhysicsBreakableConstraint> breakable(made);
  ASSERT_NE(breakable.get(), nullptr);

  // Any address that is not null would do. It is there to be overwritten and is not dereferenced;
  // a null afterwards shows that the slot wrote its answer.
  IPhysicsConstraint* joint = reinterpret_cast<IPhysicsConstraint*>(&foreignData);
  // The null partner is the world body and is allowed, which leaves the data as the reason for the
  // refusal.
  side.physics.AddConstraint(&joint, side.body.get(), nullptr, &foreignData);
  EXPECT_EQ(joint, nullptr) << "foreign data";
  // A foreign body must not be taken for the world body a null stands for.
  joint = reinterpret_cast<IPhysicsConstraint*>(&foreignData);
  side.physics.AddConstraint(&joint, side.body.get(), &foreignBody, side.data.get());
  EXPECT_EQ(joint, nullptr) << "foreign body";
  joint = reinterpret_cast<IPhysicsConstraint*>(&foreignData);
  side.physics.AddBreakableConstraint(&joint, side.body.get(), nullptr, &foreignBreakable);
  EXPECT_EQ(joint, nullptr) << "foreign breakable";
  joint = reinterpret_cast<IPhysicsConstraint*>(&foreignData);
  // This time the breakable is the engine's own and the foreign body comes first, so both the body
  // position and the slot differ from the case above.
  side.physics.AddBreakableConstraint(&joint, &foreignBody, side.body.get(), breakable.get());
  EXPECT_EQ(joint, nullptr) << "foreign body, breakable";

  IPhysicsBreakableConstraint* wrapped = &foreignBreakable;
  // Wrapping is refused as well, so foreign data cannot reach a joint hidden inside an engine
  // wrapper.
  side.physics.CreateBreakableConstraint(&wrapped, &foreignData, 1000.0f);
  EXPECT_EQ(wrapped, nullptr);

  CPhysicsAction* action = nullptr;
  side.physics.CreateAction(&action, &foreignBody);
  EXPECT_EQ(action, nullptr);

  VehicleDesc desc;
  // Here the foreign body arrives inside a descriptor rather than as an argument, and the chassis
  // needs the same check.
  desc.chassis = &foreignBody;
  IPhysicsVehicleHandle* vehicle = nullptr;
  side.physics.CreateVehicle(&vehicle, &desc);
  EXPECT_EQ(vehicle, nullptr);

  // The shape and body slots made before the faces of joints recognise their own objects too.
  Vec3 point;
  float distance = 0.0f;
  // This slot reports through its result code instead of a null pointer. The first body is
  // genuine, so the second one decides.
  EXPECT_EQ(side.physics.GetClosestPoint(side.body.get(), &foreignBody, &point, &distance), kPhysicsInvalid);
}

// Counted through one face and released through the other, the wrapper goes once, with its last
// reference.
TEST(EnginePhysicsForeignFaces, BothFacesOfABreakableShareOneCount) {
  // The scene's data handle keeps its own reference, so the counts below are those of the wrapper
  // alone.
  Side side;
  // A raw pointer instead of a handle, because the test makes the last release itself.
  IPhysicsBreakableConstraint* breakable = nullptr;
  side.physics.CreateBreakableConstraint(&breakable, side.data.get(), 1000.0f);
  ASSERT_NE(breakable, nullptr);
  auto* engine = static_cast<CPhysicsBreakableConstraint*>(breakable);
  // The implicit conversion picks the other base class of the same object. The two pointers may
  // hold different addresses, so a shared count cannot be taken for granted from the pointers
  // alone.
  CPhysicsConstraintData* asData = engine;
  EXPECT_EQ(breakable->AddRef(), 2u);
  EXPECT_EQ(asData->AddRef(), 3u);
  EXPECT_EQ(asData->Release(), 2u);
  EXPECT_EQ(breakable->Release(), 1u);
  // The count goes back from 1 to 2 through the data face, is brought to 1 through the breakable
  // face, and ends at 0 through the data face, so the last release comes from the side that did
  // not create the pointer.
  asData->AddRef();
  EXPECT_EQ(breakable->Release(), 1u);
  EXPECT_EQ(asData->Release(), 0u);  // deleted here, once (the sanitizer sees a second)
}

}  // namespace
}  // namespace qv::test
