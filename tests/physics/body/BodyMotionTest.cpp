#include <cmath>

#include <gtest/gtest.h>

#include "tests/physics/body/BodyTestSupport.h"

namespace qv {
namespace {

using test::BoxShape;
using test::DescOf;
using test::MakeBody;

constexpr float kFrame = 1.0f / 60.0f;

void StepFor(CPhysicsSimulation& simulation, float seconds) {
  for (float t = 0; t < seconds; t += kFrame) simulation.Step(kFrame, kFrame, 4);
}

TEST(RigidBodyMotion, MoveToWithoutTimeTeleportsAndTellsTheOwner) {
  test::OwnerLinks links;
  test::RecordingServer server;
  test::TeleportCountingOwner owner;
  CPhysicsSimulation simulation;
  ShapeRef shape = BoxShape({50, 50, 50});
  RigidBodyDesc desc = DescOf(simulation, shape.get());
  desc.owner = &owner;
  desc.index = 0;
  auto body = MakeBody(desc);
  ASSERT_EQ(body->GetOwner(), &owner);
  body->SetReplicateTransform(true);
  body->PrepareUpdate();
  server.posted.clear();

  const RigidTransform target({300, 40, -20}, {0, 0.6f, 0, 0.8f});
  body->MoveTo(target, 0.0f);
  RigidTransform now;
  body->GetTransform(now);
  EXPECT_NEAR(now.position.x, 300, 1e-3f);
  EXPECT_NEAR(now.position.z, -20, 1e-3f);
  EXPECT_NEAR(std::fabs(now.rotation.y), 0.6f, 1e-5f);
  EXPECT_EQ(owner.teleports, 1);
  EXPECT_EQ(owner.last, body.get());
  EXPECT_EQ(server.PostedMask(), kBodyChangeTransform);
  EXPECT_EQ(body->GetFlags() & kBodyKeyframeTargetPending, 0);
}

// Inside the 1e-4 kit-unit dead band (0.01 engine units) a teleport changes nothing and posts
// nothing; just outside it moves the body and posts the transform.
TEST(RigidBodyMotion, TeleportDeadBand) {
  test::RecordingServer server;
  CPhysicsSimulation simulation;
  ShapeRef shape = BoxShape({50, 50, 50});
  const struct {
    const char* name;
    RigidTransform to;
    bool moves;
  } cases[] = {
      {"same pose", RigidTransform({100, 0, 0}, {}), false},
      {"within the band on x", RigidTransform({100.005f, 0, 0}, {}), false},
      {"within the band on the rotation", RigidTransform({100, 0, 0}, {0.00005f, 0, 0, 1}), false},
      {"opposite quaternion, same rotation", RigidTransform({100, 0, 0}, {0, 0, 0, -1}), false},
      {"outside on y", RigidTransform({100, 0.02f, 0}, {}), true},
      {"outside on the rotation", RigidTransform({100, 0, 0}, {0.001f, 0, 0, 0.9999995f}), true},
  };
  for (const auto& c : cases) {
    auto body = MakeBody(DescOf(simulation, shape.get(), {100, 0, 0}));
    body->SetReplicateTransform(true);
    body->PrepareUpdate();
    server.posted.clear();
    body->SetTransform(c.to);
    EXPECT_EQ(!server.posted.empty(), c.moves) << c.name;
  }
}

// A keyframed body given a target over t seconds gets the velocity that brings it there and the
// pending flag; it reaches the target after about t and is stopped there.
TEST(RigidBodyMotion, KeyframeTargetIsReachedAndStopped) {
  CPhysicsSimulation simulation;
  ShapeRef shape = BoxShape({50, 50, 50});
  RigidBodyDesc desc = DescOf(simulation, shape.get());
  desc.keyframed = 1;
  auto body = MakeBody(desc);
  const RigidTransform target({200, 100, 0}, {0, 0.38268343f, 0, 0.92387953f});
  body->MoveTo(target, 0.5f);
  EXPECT_NE(body->GetFlags() & kBodyKeyframeTargetPending, 0);
  Vec3 velocity;
  body->GetLinearVelocity(velocity);
  EXPECT_NEAR(velocity.x, 400.0f, 1.0f);
  EXPECT_NEAR(velocity.y, 200.0f, 1.0f);
  Vec3 spin;
  body->GetAngularVelocity(spin);
  EXPECT_NEAR(spin.y, 0.7853982f / 0.5f, 1e-3f);

  StepFor(simulation, 0.25f);
  RigidTransform now;
  body->GetTransform(now);
  EXPECT_GT(now.position.x, 50.0f);
  EXPECT_LT(now.position.x, 150.0f);
  EXPECT_FALSE(body->IsAtKeyframeTarget());

  StepFor(simulation, 0.3f);
  EXPECT_TRUE(body->IsAtKeyframeTarget());
  EXPECT_EQ(body->GetFlags() & kBodyKeyframeTargetPending, 0);
  body->GetLinearVelocity(velocity);
  EXPECT_EQ(velocity.x, 0.0f);
  StepFor(simulation, 0.2f);
  body->GetTransform(now);
  EXPECT_NEAR(now.position.x, 200.0f, 0.01f);
  EXPECT_NEAR(now.position.y, 100.0f, 0.01f);
}

// A box of half side 50 dropped onto a fixed box of half side 100 comes to rest with its centre
// at 150 (the top of the floor plus its own half side), within Bullet's contact slop.
TEST(RigidBodyMotion, BoxComesToRestOnFixedBox) {
  CPhysicsSimulation simulation;
  test::FloorAndBox scene(simulation, 400);
  auto& box = scene.box;
  StepFor(simulation, 2.0f);
  RigidTransform now;
  box->GetTransform(now);
  EXPECT_NEAR(now.position.y, 150.0f, 1.0f);
  Vec3 velocity;
  box->GetLinearVelocity(velocity);
  EXPECT_LT(std::fabs(velocity.y), 1.0f);
}

// Damping 0.4 per second (the kit's law e^(-0.4 t)): a body drifting without gravity keeps
// e^-0.4 of its speed after one second.
// A capsule lying still on the ground stays still and falls asleep, with friction or without: the
// contact alone must not spin it up about its axis.
TEST(RigidBodyMotion, LyingCapsuleStaysStillAndSleeps) {
  for (const float friction : {0.0f, 0.6f}) {
    SCOPED_TRACE(friction);
    CPhysicsSimulation simulation;
    test::FloorAndBox floor(simulation, 10000.0f);  // the box falls far away, never touching the capsule
    tools::ShapeStreamWriter writer;
    writer.Capsule(6.0f, 0.0f, 12.0f, Vec3{0, -18, 0}, Vec3{0, 18, 0});
    ShapeRef capsule = test::ShapeOf(writer);
    const float half = std::sqrt(0.5f);
    RigidBodyDesc desc = DescOf(simulation, capsule.get(), {0, 100 + 12 + 0.5f, 0});
    desc.rotation = Quaternion{0, 0, half, half};  // lying along x
    desc.collides = 1;
    desc.layer = 2;
    desc.friction = friction;
    auto body = MakeBody(desc);
    StepFor(simulation, 4.0f);
    Vec3 spin;
    body->GetAngularVelocity(spin);
    EXPECT_LT(std::abs(spin.x), 0.1f);
    EXPECT_FALSE(body->IsActive());
    RigidTransform placement;
    body->GetTransform(placement);
    EXPECT_NEAR(placement.position.x, 0.0f, 1.0f);
    EXPECT_NEAR(placement.position.z, 0.0f, 1.0f);
  }
}

TEST(RigidBodyMotion, LinearDampingDecaysAsTheKitsLaw) {
  CPhysicsSimulation simulation;
  simulation.GetKitWorld().setGravity(btVector3(0, 0, 0));
  ShapeRef shape = BoxShape({50, 50, 50});
  auto body = MakeBody(DescOf(simulation, shape.get()));
  body->GetKitBody()->setGravity(btVector3(0, 0, 0));
  body->SetLinearVelocity({100, 0, 0});
  for (int i = 0; i < 60; ++i) simulation.Step(kFrame, kFrame, 4);
  Vec3 velocity;
  body->GetLinearVelocity(velocity);
  EXPECT_NEAR(velocity.x, 100.0f * std::exp(-0.4f), 1.0f);
}

// The centre of mass of a shape placed off its origin: GetTransform gives the origin, and the
// centre sits at the origin plus the rotated offset.
TEST(RigidBodyMotion, CenterOfMassOffsetFollowsTheRotation) {
  CPhysicsSimulation simulation;
  tools::ShapeStreamWriter w;
  w.TransformHeader(RigidTransform({100, 0, 0}, {}));
  w.Box(1, 0, 0, {20, 20, 20});
  ShapeRef shape = test::ShapeOf(w);
  ASSERT_TRUE(shape);
  const Vec3 offset = shape->MassProperties().centerOfMass;
  ASSERT_NEAR(offset.x, 1.0f, 1e-4f);  // kit units

  // Quarter turn about y: +x goes to -z.
  RigidBodyDesc desc = DescOf(simulation, shape.get(), {10, 20, 30});
  desc.rotation = {0, 0.70710678f, 0, 0.70710678f};
  auto body = MakeBody(desc);
  RigidTransform origin;
  body->GetTransform(origin);
  Vec3 center;
  body->GetCenterOfMass(center);
  EXPECT_NEAR(origin.position.x, 10, 1e-3f);
  EXPECT_NEAR(origin.position.z, 30, 1e-3f);
  EXPECT_NEAR(center.x, 10, 1e-3f);
  EXPECT_NEAR(center.y, 20, 1e-3f);
  EXPECT_NEAR(center.z, 30 - 100, 1e-3f);

  body->SetTransform(RigidTransform({0, 0, 0}, {}));
  body->GetCenterOfMass(center);
  EXPECT_NEAR(center.x, 100, 1e-3f);
}

TEST(RigidBodyMotion, InertiaReadsBackScaled) {
  CPhysicsSimulation simulation;
  ShapeRef shape = BoxShape({50, 50, 50}, 6.0f);
  auto body = MakeBody(DescOf(simulation, shape.get()));
  Matrix3x4 inertia, inverse;
  body->GetInertia(inertia);
  body->GetInverseInertia(inverse);
  // A cube of side 1 kit unit and mass 6: m (a^2 + a^2) / 12 = 1 kit, 10000 engine.
  EXPECT_NEAR(inertia.m[0][0], 10000.0f, 1.0f);
  EXPECT_EQ(inertia.m[0][1], 0.0f);
  EXPECT_EQ(inertia.m[2][3], 0.0f);
  EXPECT_NEAR(inverse.m[1][1], 0.0001f, 1e-7f);
}

}  // namespace
}  // namespace qv
