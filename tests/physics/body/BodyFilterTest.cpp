/*
 * Checks how a rigid body turns its description into Bullet state: what creation accepts, how
 * layer and group reach the packed filter info, and how dynamic, keyframed and fixed motion
 * differ. Each test builds its own simulation and shape, makes bodies from a description, changes
 * them through setters and reads back the filter info or the Bullet object. One test also records
 * the change masks posted to a server, which shows which setters replicate and which only store a
 * value.
 */
#include <gtest/gtest.h>

#include "engine/physics/world/CollisionFilterInfo.h"
#include "tests/physics/body/BodyTestSupport.h"

namespace qv {
namespace {

using test::BoxShape;
using test::DescOf;
using test::MakeBody;
using test::RecordingServer;

TEST(RigidBodyFilter, DefaultsAndClamps) {
  RigidBodyDesc desc;
  EXPECT_EQ(desc.layer, 1u);
  EXPECT_EQ(desc.index, -1);
  EXPECT_FLOAT_EQ(desc.friction, 0.5f);
  EXPECT_FLOAT_EQ(desc.restitution, 0.4f);

  CPhysicsSimulation simulation;
  ShapeRef shape = BoxShape({50, 50, 50});
  // Restitution is held to 0..1 on both ways in, the description and the setter: -2 reads back as
  // 0 and 3 as 1.
  for (float given : {-2.0f, 3.0f}) {
    desc = DescOf(simulation, shape.get());
    desc.restitution = given;
    auto body = MakeBody(desc);
    EXPECT_FLOAT_EQ(body->GetRestitution(), given < 0 ? 0.0f : 1.0f);
    body->SetRestitution(given);
    EXPECT_FLOAT_EQ(body->GetRestitution(), given < 0 ? 0.0f : 1.0f);
  }
}

TEST(RigidBodyFilter, CreateRefusesWhatItCannotBuild) {
  CPhysicsSimulation simulation;
  ShapeRef shape = BoxShape({50, 50, 50});
  // Each description lacks exactly one thing, so a refusal is due to the missing shape or the
  // missing simulation alone.
  RigidBodyDesc noShape = DescOf(simulation, nullptr);
  RigidBodyDesc noSimulation = DescOf(simulation, shape.get());
  noSimulation.simulation = nullptr;
  for (const RigidBodyDesc* desc : {&noShape, &noSimulation}) {
    test::BodyPtr body(NewRigidBody());
    EXPECT_FALSE(body->Create(*desc, true));
    EXPECT_EQ(body->GetKitBody(), nullptr);
  }
}

// Collision off puts the body on the no-collision layer 1 whatever its stored layer; switching it
// on moves it to the stored layer. A layer set while collision is off is only stored.
TEST(RigidBodyFilter, CollisionSwitchMovesBetweenLayerOneAndTheStoredLayer) {
  RecordingServer server;
  CPhysicsSimulation simulation;
  ShapeRef shape = BoxShape({50, 50, 50});
  RigidBodyDesc desc = DescOf(simulation, shape.get());
  desc.layer = 5;
  desc.systemGroup = 9;
  auto body = MakeBody(desc);
  EXPECT_EQ(body->GetKitFilterInfoOfBody(), MakeFilterInfo(false, 1, 9));
  ASSERT_TRUE(body->PrepareUpdate());
  // Drops what the body posted while being set up, so that each later mask check sees just the
  // setter before it.
  server.posted.clear();

  body->SetLayer(6);
  uint32_t layer = 0, group = 0;
  // GetFilter reports the stored layer, 6, while the kit's filter info still says 1; the two agree
  // only while collision is on.
  body->GetFilter(layer, group);
  EXPECT_EQ(layer, 6u);
  EXPECT_EQ(group, 9u);
  EXPECT_EQ(body->GetKitFilterInfoOfBody(), MakeFilterInfo(false, 1, 9));
  EXPECT_TRUE(server.posted.empty());

  body->SetCollisionEnabled(true);
  EXPECT_EQ(body->GetKitFilterInfoOfBody(), MakeFilterInfo(false, 6, 9));
  // The kit layer goes from 1 to 6 here, yet the post carries the collision bit without the layer
  // bit.
  EXPECT_EQ(server.PostedMask(), kBodyChangeCollision);

  server.posted.clear();
  body->SetCollisionEnabled(true);  // unchanged: nothing
  EXPECT_TRUE(server.posted.empty());
  body->SetLayer(7);
  EXPECT_EQ(body->GetKitFilterInfoOfBody(), MakeFilterInfo(false, 7, 9));
  EXPECT_EQ(server.PostedMask(), kBodyChangeLayer);

  body->SetCollisionEnabled(false);
  EXPECT_EQ(body->GetKitFilterInfoOfBody(), MakeFilterInfo(false, 1, 9));
}

// Two bodies created keyframed carry the keyframed-exclusive bit and never meet; once one of them
// collides with keyframed bodies, they do.
TEST(RigidBodyFilter, KeyframedExclusiveBodiesIgnoreEachOther) {
  CPhysicsSimulation simulation;
  ShapeRef shape = BoxShape({50, 50, 50});
  RigidBodyDesc desc = DescOf(simulation, shape.get());
  // Collision has to be on: otherwise these bodies would sit on layer 1 and the pair checks below
  // would not exercise the exclusive bit.
  desc.collides = 1;
  desc.layer = 2;
  auto plain = MakeBody(desc);
  desc.keyframed = 1;
  auto a = MakeBody(desc);
  auto b = MakeBody(desc);
  const CEngineCollisionFilter& filter = simulation.GetFilter();

  EXPECT_TRUE(a->IsKeyframed());
  EXPECT_TRUE(a->IsKeyframedExclusive());
  EXPECT_EQ(a->GetMotionType(), kMotionKeyframed);
  EXPECT_TRUE(FilterInfoFlag(a->GetKitFilterInfoOfBody()));
  EXPECT_TRUE(a->GetKitBody()->isKinematicObject());
  EXPECT_FALSE(a->GetKitBody()->isStaticObject());
  // Both bodies of a pair must carry the bit to be kept apart, so a dynamic body still meets a
  // keyframed one, and clearing it on b alone is enough to let a and b meet.
  EXPECT_TRUE(filter.IsCollisionEnabled(plain->GetKitFilterInfoOfBody(), a->GetKitFilterInfoOfBody()));
  EXPECT_FALSE(filter.IsCollisionEnabled(a->GetKitFilterInfoOfBody(), b->GetKitFilterInfoOfBody()));

  b->SetCollideWithKeyframed(true);
  EXPECT_FALSE(b->IsKeyframedExclusive());
  EXPECT_TRUE(filter.IsCollisionEnabled(a->GetKitFilterInfoOfBody(), b->GetKitFilterInfoOfBody()));

  // Back to dynamic: no longer keyframed, no longer exclusive, moving again.
  a->SetKeyframed(false);
  EXPECT_FALSE(FilterInfoFlag(a->GetKitFilterInfoOfBody()));
  EXPECT_EQ(a->GetMotionType(), kMotionBoxInertia);
  EXPECT_FALSE(a->GetKitBody()->isStaticOrKinematicObject());
  EXPECT_TRUE(a->IsInWorld());
}

TEST(RigidBodyFilter, FixedBodiesAreKeyframedAndIgnoreKeyframeChanges) {
  CPhysicsSimulation simulation;
  ShapeRef shape = BoxShape({50, 50, 50});
  RigidBodyDesc desc = DescOf(simulation, shape.get());
  desc.fixed = 1;
  auto body = MakeBody(desc);
  // Setting fixed is enough to report keyframed, but the motion type stays fixed and Bullet sees a
  // static object, not a kinematic one.
  EXPECT_TRUE(body->IsKeyframed());
  EXPECT_EQ(body->GetMotionType(), kMotionFixed);
  EXPECT_TRUE(body->GetKitBody()->isStaticObject());
  body->SetKeyframed(false);
  EXPECT_EQ(body->GetMotionType(), kMotionFixed);
  // The move of 100 units is dropped, so x still reads 0 afterwards.
  body->SetTransform(RigidTransform({100, 0, 0}, {}));
  RigidTransform t;
  body->GetTransform(t);
  EXPECT_FLOAT_EQ(t.position.x, 0.0f);
}

}  // namespace
}  // namespace qv
