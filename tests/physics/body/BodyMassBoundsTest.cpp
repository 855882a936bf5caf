// Masses, inertias and centres of mass far beyond anything a world holds, reaching a body through
// each way in (its shape at creation, a save record or unkeyframing that recomputes its motion, the
// centre-of-mass setter): stepped among other bodies for a while, every body stays finite, and a
// heavy body still lands on the ground.
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/physics/body/BodyTestSupport.h"

namespace qv {
namespace {

using test::BoxShape;
using test::DescOf;
using test::MakeBody;

constexpr float kFrame = 1.0f / 60.0f;

bool Finite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

// A 100-unit cube given stored mass properties: the inertia diagonal and the centre (kit units).
ShapeRef StoredCube(float mass, const Vec3& inertia, const Vec3& center = {}) {
  tools::ConvexShapeDesc cube;
  cube.mass = mass;
  cube.massProperties.centerOfMass = center;
  cube.massProperties.inertia = {inertia.x, 0, 0, 0, inertia.y, 0, 0, 0, inertia.z};
  for (float x : {-0.5f, 0.5f})
    for (float y : {-0.5f, 0.5f})
      for (float z : {-0.5f, 0.5f}) cube.vertices.push_back({x, y, z});
  tools::ShapeStreamWriter writer;
  writer.Convex(cube);
  return test::ShapeOf(writer);
}

// Two spheres 2e8 units apart whose masses nearly cancel: the combined centre lies far beyond the
// spheres and the combined inertia is negative.
ShapeRef NearlyCancellingPair() {
  tools::ShapeStreamWriter writer;
  writer.ListHeader(2);
  writer.TransformHeader({{1e8f, 0, 0}, {}});
  writer.Sphere(50, 1.0f, 0);
  writer.TransformHeader({{-1e8f, 0, 0}, {}});
  writer.Sphere(50, -0.9999f, 0);
  return test::ShapeOf(writer);
}

// Lists nested `levels` deep, each of the list below and a cube whose mass nearly cancels it,
// stored with its centre at the far bound: each level throws the combined centre 1e5 times
// farther, past the largest float.
ShapeRef NearlyCancellingNest(int levels) {
  tools::ShapeStreamWriter writer;
  std::vector<float> cancelling;
  float mass = 1.0f;
  for (int i = 0; i < levels; ++i) {
    cancelling.push_back(-0.99999f * mass);
    mass += cancelling.back();  // as the list adds its children's masses
  }
  tools::ConvexShapeDesc cube;
  cube.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < levels; ++i) writer.ListHeader(2);
  cube.mass = 1.0f;
  cube.massProperties.centerOfMass = {1e6f, 0, 0};
  writer.Convex(cube);
  for (float cancellingMass : cancelling) {  // the innermost list closes first
    cube.mass = cancellingMass;
    cube.massProperties.centerOfMass = {-1e6f, 0, 0};
    writer.Convex(cube);
  }
  return test::ShapeOf(writer);
}

// Steps the simulation up to `frames` frames; the first after which a body's velocity or position
// is not finite, or -1.
int FirstFrameNotFinite(CPhysicsSimulation& simulation, std::initializer_list<CPhysicsRigidBody*> bodies,
                        int frames) {
  for (int frame = 0; frame < frames; ++frame) {
    simulation.Step(kFrame, kFrame, 4);
    for (CPhysicsRigidBody* body : bodies) {
      const btRigidBody& kit = *body->GetKitBody();
      if (!Finite(kit.getLinearVelocity()) || !Finite(kit.getAngularVelocity()) ||
          !Finite(kit.getCenterOfMassPosition()))
        return frame;
    }
  }
  return -1;
}

// Loads the body's own save with another motion type (2: sphere inertia).
void ReloadWithSphereInertia(CPhysicsRigidBody& body) {
  std::vector<uint8_t> record = test::SaveOf(body, false);
  record[1 + 24 + 8] = kMotionSphereInertia;
  EXPECT_TRUE(test::LoadFrom(body, record, false));
}

TEST(RigidBodyMassBounds, ExtremeMassPropertiesKeepEveryBodyFinite) {
  const float denormal = std::numeric_limits<float>::denorm_min();
  struct Case {
    const char* name;
    std::function<ShapeRef()> shape;
    std::function<void(CPhysicsRigidBody&)> then;
  };
  const auto nothing = [](CPhysicsRigidBody&) {};
  const Case cases[] = {
      {"box of 1e15 kg", [] { return BoxShape({50, 50, 50}, 1e15f); }, nothing},
      {"box of 3e38 kg", [] { return BoxShape({50, 50, 50}, 3e38f); }, nothing},
      {"box of the least mass a float holds", [=] { return BoxShape({50, 50, 50}, denormal); }, nothing},
      {"inertia 0", [] { return StoredCube(1, {0, 0, 0}); }, nothing},
      {"inertia of the least float", [=] { return StoredCube(1, {denormal, denormal, denormal}); }, nothing},
      {"uneven inertia of 1e13", [] { return StoredCube(1, {1e13f, 5e12f, 2.5e12f}); }, nothing},
      {"uneven inertia of 1e30 on a heavy cube", [] { return StoredCube(1e9f, {1e30f, 1e29f, 1e28f}); }, nothing},
      {"list whose masses nearly cancel", NearlyCancellingPair, nothing},
      {"nested lists throwing the centre of mass past the largest float", [] { return NearlyCancellingNest(8); },
       nothing},
      {"sphere inertia from a save record, 1e15 kg", [] { return BoxShape({100, 20, 50}, 1e15f); },
       ReloadWithSphereInertia},
      {"keyframed and back, 1e15 kg", [] { return BoxShape({100, 20, 50}, 1e15f); },
       [](CPhysicsRigidBody& body) {
         body.SetKeyframed(true);
         body.SetKeyframed(false);
       }},
      {"centre of mass set beyond any world", [] { return BoxShape({50, 50, 50}); },
       [](CPhysicsRigidBody& body) { body.SetCenterOfMass({0, -3e38f, 1e30f}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPhysicsSimulation simulation;
    test::FloorAndBox scene(simulation, 300);  // a fixed floor and a 1 kg box falling beside the body
    ShapeRef shape = c.shape();
    ASSERT_TRUE(shape);
    RigidBodyDesc desc = DescOf(simulation, shape.get(), {20, 170, 0});
    desc.collides = 1;
    desc.layer = 2;
    test::BodyPtr body = MakeBody(desc);
    c.then(*body);
    body->SetAngularVelocity({300, 500, 700});  // Bullet's gyroscopic term turns inertia and spin together
    EXPECT_EQ(FirstFrameNotFinite(simulation, {body.get(), scene.box.get(), scene.floor.get()}, 180), -1);
  }
}

// A body heavier than any world holds still rests on the ground rather than sinking through it.
TEST(RigidBodyMassBounds, HeavyBodiesLandOnTheGround) {
  for (float mass : {1e6f, 1e9f, 1e15f, 3e38f}) {
    SCOPED_TRACE(mass);
    CPhysicsSimulation simulation;
    test::FloorAndBox scene(simulation, 10000);  // the light box falls far away
    ShapeRef shape = BoxShape({50, 50, 50}, mass);
    RigidBodyDesc desc = DescOf(simulation, shape.get(), {0, 200, 0});
    desc.collides = 1;
    desc.layer = 2;
    test::BodyPtr body = MakeBody(desc);
    for (int frame = 0; frame < 120; ++frame) simulation.Step(kFrame, kFrame, 4);
    RigidTransform placement;
    body->GetTransform(placement);
    EXPECT_NEAR(placement.position.y, 150, 2);  // the floor's top is at 100
  }
}

// A mass given in the description replaces the shape's, and the inertia grows with it: the body
// turns as a body of its shape and mass turns, keyframed or not (a change of motion type
// recomputes it); the shape's mass stays the default.
TEST(BodyMass, ADescriptionsMassScalesTheShapesInertia) {
  CPhysicsSimulation simulation;
  ShapeRef cube = BoxShape({50, 50, 50}, 2.0f);
  struct Case {
    float mass;
    float expected;
  };
  for (const Case c : {Case{-1.0f, 2.0f}, Case{8.0f, 8.0f}}) {
    SCOPED_TRACE(c.mass);
    RigidBodyDesc desc = DescOf(simulation, cube.get());
    desc.mass = c.mass;
    test::BodyPtr body = MakeBody(desc);
    Matrix3x4 inertia;
    body->GetInertia(inertia);
    const float expectedInertia = c.expected * (100.0f * 100.0f + 100.0f * 100.0f) / 12.0f;  // engine units
    EXPECT_NEAR(body->GetKitBody()->getInvMass(), 1.0f / c.expected, 1e-5f);
    EXPECT_NEAR(inertia.m[0][0], expectedInertia, expectedInertia * 1e-3f);
    body->SetKeyframed(true);
    body->SetKeyframed(false);
    Matrix3x4 again;
    body->GetInertia(again);
    EXPECT_NEAR(again.m[1][1], expectedInertia, expectedInertia * 1e-3f);
    EXPECT_NEAR(body->GetKitBody()->getInvMass(), 1.0f / c.expected, 1e-5f);
  }
}

}  // namespace
}  // namespace qv
