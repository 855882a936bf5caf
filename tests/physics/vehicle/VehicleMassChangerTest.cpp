// The collision mass changers: with an inverse-mass factor below 1 the chassis counts as heavier
// against the dynamic bodies its swept box meets, and keeps more of its speed through a collision.
#include <gtest/gtest.h>

#include "tests/physics/vehicle/VehicleTestSupport.h"

namespace qv::test {
namespace {

struct Crash {
  float chassisSpeed = 0.0f;  // forward, Bullet units per second, after the collision
  float crateSpeed = 0.0f;
  bool crateFlagged = false;   // among the mass-changed bodies just before the collision
  bool groundFlagged = false;
};

// The car rolls at 8 units per second into a crate of its own mass.
Crash CrashInto(float factor) {
  CarScene scene;
  CarSetup setup;
  setup.desc.collisionInverseMassFactor = factor;
  BodyPtr chassis;
  HandlePtr car = scene.Car(setup, chassis);
  EXPECT_NE(car, nullptr);
  ShapeRef crateShape = BoxShape({100, 100, 100}, kCarMass);
  RigidBodyDesc d = DescOf(scene.simulation, crateShape.get(), {0, 100, 450});
  d.collides = 1;
  d.layer = 2;
  BodyPtr crate = MakeBody(d);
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

}  // namespace
}  // namespace qv::test
