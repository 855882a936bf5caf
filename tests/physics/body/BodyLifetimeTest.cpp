#include <gtest/gtest.h>

#include "engine/physics/contact/ContactListener.h"
#include "tests/physics/body/BodyTestSupport.h"

namespace qv {
namespace {

using test::BoxShape;
using test::DescOf;

struct ReleasingPreStep : IPhysicsPreStep {
  void PhysicsPreStep(float) override {
    if (body != nullptr) countAfterRelease = body->Release();
  }
  CPhysicsRigidBody* body = nullptr;
  uint32_t countAfterRelease = 99;
};

struct CheckingPostStep : IPhysicsPostStep {
  void PhysicsPostStep() override {
    alive = body->RefCount() == 1 && body->GetKitBody() != nullptr && body->IsInWorld();
  }
  CPhysicsRigidBody* body = nullptr;
  bool alive = false;
};

// The last reference given up inside a step: the body lives (and steps) until the step ends,
// then goes (ASan sees any use after that).
TEST(RigidBodyLifetime, ReleaseDuringAStepIsDeferred) {
  CPhysicsSimulation simulation;
  ShapeRef shape = BoxShape({50, 50, 50});
  CPhysicsRigidBody* body = NewRigidBody();
  ASSERT_TRUE(body->Create(DescOf(simulation, shape.get(), {0, 100, 0}), true));
  EXPECT_EQ(shape->RefCount(), 2u);

  ReleasingPreStep pre;
  pre.body = body;
  PhysicsPreStepNode preNode;
  preNode.object = &pre;
  simulation.AddPreStep(preNode);
  CheckingPostStep post;
  post.body = body;
  PhysicsPostStepNode postNode;
  postNode.object = &post;
  simulation.QueuePostStep(postNode);

  simulation.Step(1.0f / 30, 1.0f / 60, 4);
  EXPECT_EQ(pre.countAfterRelease, 0u);
  EXPECT_TRUE(post.alive);
  EXPECT_EQ(shape->RefCount(), 1u);
  EXPECT_EQ(simulation.GetKitWorld().getNumCollisionObjects(), 0);
  preNode.Unlink();
}

TEST(RigidBodyLifetime, SimulationGoingFirstLeavesBodiesSafeToRelease) {
  ShapeRef shape = BoxShape({50, 50, 50});
  CPhysicsRigidBody* body = NewRigidBody();
  {
    CPhysicsSimulation simulation;
    ASSERT_TRUE(body->Create(DescOf(simulation, shape.get()), true));
  }
  EXPECT_EQ(body->GetSimulation(), nullptr);
  EXPECT_FALSE(body->IsInWorld());
  body->Release();
  EXPECT_EQ(shape->RefCount(), 1u);
}

// Compounds inside compounds become one compound of the leaves, each placed by the product of
// the placements above it.
TEST(RigidBodyLifetime, NestedCompoundsAreFlattened) {
  btSphereShape a(0.1f), b(0.1f), c(0.1f);
  btCompoundShape inner, innermost, outer;
  innermost.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 1, 0)), &c);
  inner.addChildShape(btTransform::getIdentity(), &b);
  inner.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 2)), &innermost);
  outer.addChildShape(btTransform::getIdentity(), &a);
  outer.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(3, 0, 0)), &inner);
  auto flat = FlattenShape(outer);
  ASSERT_NE(flat, nullptr);
  ASSERT_EQ(flat->getNumChildShapes(), 3);
  EXPECT_EQ(flat->getChildShape(2), &c);
  EXPECT_EQ(flat->getChildTransform(2).getOrigin(), btVector3(3, 1, 2));
  EXPECT_EQ(FlattenShape(inner.getChildShape(0) == &b ? innermost : inner), nullptr);
  EXPECT_EQ(FlattenShape(a), nullptr);
}

}  // namespace
}  // namespace qv

namespace qv::test {
namespace {

int g_bodyContacts = 0;
void CountContact(CPhysicsMember* const*, CPhysicsMember* const*, const Vec3*, const Vec3*, float, uint8_t, uint8_t,
                  uint8_t*, uint32_t userValue) {
  g_bodyContacts += static_cast<int>(userValue);
}

// A body's own contact listener hears its contacts and outlives the body: destroying the body
// tells its listeners, so none keeps a kit body whose address a later body may take.
TEST(RigidBodyContacts, ListenerHearsTheBodyAndOutlivesIt) {
  CPhysicsSimulation simulation;
  FloorAndBox scene(simulation, 200);
  auto& box = scene.box;

  CPhysicsContactListener* listener = nullptr;
  box->CreateContactListener(&listener, reinterpret_cast<void*>(&CountContact), 1);
  ASSERT_NE(listener, nullptr);
  g_bodyContacts = 0;
  for (int i = 0; i < 60; ++i) simulation.Step(1.0f / 60.0f, 1.0f / 60.0f, 1);
  EXPECT_GT(g_bodyContacts, 0);

  EXPECT_NE(listener->GetEntity(), nullptr);
  box.reset();
  EXPECT_EQ(listener->GetEntity(), nullptr);
  listener->Release();
}

}  // namespace
}  // namespace qv::test
