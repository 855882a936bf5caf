// The collision mass changers: with an inverse-mass factor below 1 the chassis counts as heavier
// against the dynamic bodies its swept box meets, and keeps more of its speed through a collision.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/physics/vehicle/VehicleTestSupport.h"

namespace qv::test {
namespace {

struct Crash {
  float chassisSpeed = 0.0f;  // forward, Bullet units per second, after the collision
  float crateSpeed = 0.0f;
  bool crateFlagged = false;   // among the mass-changed bodies just before the collision
  bool groundFlagged = false;
};

// A crate of the car's mass on the ground 4.5 units ahead of the chassis; `shape` keeps its shape.
BodyPtr CrateAhead(CarScene& scene, ShapeRef& shape) {
  shape = BoxShape({100, 100, 100}, kCarMass);
  RigidBodyDesc d = DescOf(scene.simulation, shape.get(), {0, 100, 450});
  d.collides = 1;
  d.layer = 2;
  return MakeBody(d);
}

// The car rolls at 8 units per second into a crate of its own mass.
Crash CrashInto(float factor) {
  CarScene scene;
  CarSetup setup;
  setup.desc.collisionInverseMassFactor = factor;
  BodyPtr chassis;
  HandlePtr car = scene.Car(setup, chassis);
  EXPECT_NE(car, nullptr);
  ShapeRef crateShape;
  BodyPtr crate = CrateAhead(scene, crateShape);
  scene.StepFor(0.3f);
  chassis->GetKitBody()->setLinearVelocity(btVector3(0, 0, 8));
  Crash result;
  for (int frame = 0; frame < 60; ++frame) {
    scene.StepFor(kFrame);
    for (const btRigidBody* body : car->Vehicle().MassChangedBodies()) {
      if (body == crate->GetKitBody()) result.crateFlagged = true;
      if (body == scene.ground->GetKitBody()) result.groundFlagged = true;
    }
  }
  result.chassisSpeed = chassis->GetKitBody()->getLinearVelocity().z();
  result.crateSpeed = crate->GetKitBody()->getLinearVelocity().z();
  return result;
}

TEST(VehicleMassChanger, AHeavierChassisKeepsMoreOfItsSpeedThroughACollision) {
  const Crash plain = CrashInto(1.0f);
  const Crash heavy = CrashInto(0.25f);
  EXPECT_FALSE(plain.crateFlagged);  // a factor of 1 switches the changers off
  EXPECT_TRUE(heavy.crateFlagged);
  EXPECT_FALSE(heavy.groundFlagged);  // fixed bodies are never changed
  // Both collisions happened: the crate was pushed.
  EXPECT_GT(plain.crateSpeed, 1.0f);
  EXPECT_GT(heavy.crateSpeed, 1.0f);
  EXPECT_GT(heavy.chassisSpeed, plain.chassisSpeed + 1.0f)
      << "plain " << plain.chassisSpeed << " heavy " << heavy.chassisSpeed;
}


float KineticEnergy(const btRigidBody& body) {
  const float mass = body.getInvMass() > 0.0f ? 1.0f / body.getInvMass() : 0.0f;
  const btVector3 w = body.getAngularVelocity();
  const btVector3 inertia = body.getInvInertiaDiagLocal();
  const btVector3 local = w * body.getWorldTransform().getBasis();
  float rotation = 0.0f;
  for (int i = 0; i < 3; ++i)
    if (inertia[i] > 0.0f) rotation += local[i] * local[i] / inertia[i];
  return 0.5f * mass * body.getLinearVelocity().length2() + 0.5f * rotation;
}

// The changers make the chassis count as mass / factor against the crate. Counted that way, a
// head-on hit of the car and a crate of its own mass takes energy out whatever the factor: the
// correction must not throw the chassis back faster than the pair's own restitution allows.
TEST(VehicleMassChanger, AHeadOnHitNeverGainsEnergyAsThePairIsCounted) {
  for (float factor : {0.25f, 1.0f, 3.0f, 10.0f}) {
    CarScene scene;
    CarSetup setup;
    setup.desc.collisionInverseMassFactor = factor;
    BodyPtr chassis;
    HandlePtr car = scene.Car(setup, chassis);
    ASSERT_NE(car, nullptr);
    ShapeRef crateShape;
    BodyPtr crate = CrateAhead(scene, crateShape);
    scene.StepFor(0.3f);
    btRigidBody& a = *chassis->GetKitBody();
    btRigidBody& b = *crate->GetKitBody();
    a.setLinearVelocity(btVector3(0, 0, 6));
    b.setLinearVelocity(btVector3(0, 0, -6));
    const auto energy = [&] { return KineticEnergy(a) / factor + KineticEnergy(b); };
    const float before = energy();
    float most = 0.0f;
    for (int frame = 0; frame < 40; ++frame) {
      scene.StepFor(kFrame);
      most = std::max(most, energy());
    }
    EXPECT_LE(most, before * 1.02f) << "factor " << factor << ": " << before << " -> " << most;
    // The hit happened: neither body kept its speed toward the other.
    EXPECT_LT(a.getLinearVelocity().z(), 5.0f) << "factor " << factor;
  }
}

}  // namespace
}  // namespace qv::test
