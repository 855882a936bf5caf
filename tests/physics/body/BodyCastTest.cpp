#include <gtest/gtest.h>

#include "tests/physics/body/BodyTestSupport.h"

namespace qv {
namespace {

using test::BoxShape;
using test::DescOf;
using test::MakeBody;

struct CastScene {
  CPhysicsSimulation simulation;
  test::OwnerLinks links;
  CEngineObject nearOwner, farOwner;
  ShapeRef wallShape = BoxShape({50, 200, 200}, 0.0f);
  test::BodyPtr nearWall, farWall, mover;

  explicit CastScene(ShapeRef moverShape) {
    RigidBodyDesc wall = DescOf(simulation, wallShape.get(), {500, 0, 0});
    wall.fixed = 1;
    wall.collides = 1;
    wall.layer = 2;
    wall.owner = &nearOwner;
    nearWall = MakeBody(wall);
    wall.position = {800, 0, 0};
    wall.owner = &farOwner;
    farWall = MakeBody(wall);
    RigidBodyDesc desc = DescOf(simulation, moverShape.get());
    desc.collides = 1;
    desc.layer = 2;
    mover = MakeBody(desc);
  }
};

// A sphere of radius 50 cast from 0 to x = 1000 meets the near wall's face at x = 450 when its
// centre is at 400: fraction 0.4.
TEST(RigidBodyCast, ClosestHitFraction) {
  CastScene scene(test::SphereShape(50));
  Vec3 position;
  LinearCastHit hit{};
  hit.callerWord = 0xCAFE;
  ASSERT_TRUE(scene.mover->LinearCast({1000, 0, 0}, position, hit));
  EXPECT_NEAR(position.x, 400.0f, 1.0f);
  EXPECT_NEAR(hit.contactPoint.x, 450.0f, 1.0f);
  EXPECT_NEAR(hit.contactNormal.x, -1.0f, 1e-3f);
  EXPECT_EQ(hit.callerWord, 0xCAFEu);

  ASSERT_FALSE(scene.mover->LinearCastPoint({0, 0, 300}, position));
  EXPECT_EQ(position.z, 300.0f);
}

// All hits, nearest first, cut at the capacity; owners of the bodies hit.
TEST(RigidBodyCast, HitsAndOwners) {
  CastScene scene(BoxShape({50, 50, 50}));
  PhysicsHitRecord hits[4] = {};
  ASSERT_EQ(scene.mover->LinearCastHits({1000, 0, 0}, hits, 4), 2u);
  EXPECT_EQ(hits[0].owner, &scene.nearOwner);
  EXPECT_NEAR(hits[0].fraction, 0.4f, 0.002f);
  EXPECT_NEAR(hits[0].position.x, 400.0f, 1.0f);
  EXPECT_EQ(hits[1].owner, &scene.farOwner);
  EXPECT_NEAR(hits[1].fraction, 0.7f, 0.002f);
  EXPECT_EQ(scene.mover->LinearCastHits({1000, 0, 0}, hits, 1), 1u);
  EXPECT_EQ(scene.mover->LinearCastHits({1000, 0, 0}, nullptr, 4), 0u);
  EXPECT_EQ(scene.mover->LinearCastHits({1000, 0, 0}, hits, 0), 0u);

  CEngineObject* owners[4] = {};
  ASSERT_EQ(scene.mover->LinearCastOwners({1000, 0, 0}, owners, 4), 2u);
  EXPECT_EQ(owners[0], &scene.nearOwner);
  EXPECT_EQ(owners[1], &scene.farOwner);
}

// A compound (two boxes side by side) sweeps each child: the one in front hits first.
TEST(RigidBodyCast, CompoundBodiesCastEveryChild) {
  tools::ShapeStreamWriter w;
  w.ListHeader(2);
  w.TransformHeader(RigidTransform({0, 0, 0}, {}));
  w.Box(1, 0, 0, {20, 20, 20});
  w.TransformHeader(RigidTransform({100, 0, 0}, {}));
  w.Box(1, 0, 0, {20, 20, 20});
  CastScene scene(test::ShapeOf(w));
  Vec3 position;
  LinearCastHit hit{};
  ASSERT_TRUE(scene.mover->LinearCast({1000, 0, 0}, position, hit));
  // The front child's face (origin + 120) reaches 450 with the origin at 330.
  RigidTransform origin;
  scene.mover->GetTransform(origin);
  EXPECT_NEAR(position.x - origin.position.x, 330.0f, 1.0f);
}

// Bullet sweeps convex shapes only: a body holding a triangle mesh is refused and hits nothing.
TEST(RigidBodyCast, MeshBodiesAreNotCast) {
  tools::ShapeStreamWriter w;
  tools::MeshShapeDesc mesh;
  mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  mesh.indices = {0, 1, 2};
  w.Mesh(mesh);
  ShapeRef meshShape = test::ShapeOf(w);
  ASSERT_TRUE(meshShape);
  CastScene scene(BoxShape({50, 50, 50}));
  RigidBodyDesc desc = DescOf(scene.simulation, meshShape.get());
  desc.fixed = 1;
  desc.collides = 1;
  desc.layer = 2;
  auto meshBody = MakeBody(desc);
  Vec3 position;
  LinearCastHit hit{};
  EXPECT_FALSE(meshBody->LinearCast({1000, 0, 0}, position, hit));
  EXPECT_EQ(position.x, 1000.0f);
  PhysicsHitRecord hits[2];
  EXPECT_EQ(meshBody->LinearCastHits({1000, 0, 0}, hits, 2), 0u);
}

}  // namespace
}  // namespace qv
