// Creation, shapes, layers, the step list and the diagnostic print of a character.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

#include "engine/physics/character/CharacterProxy.h"
#include "modules/console/ConsoleOutputCapture.h"
#include "tests/physics/character/CharacterTestSupport.h"

namespace qv::test {
namespace {

constexpr float kHalfSegment = 40.0f;
// Worked out, 40 + 20 + 5 = 65: a capsule centred here over a floor whose top is at y = 0 has its
// lowest point 5 units up, which is its keep distance of 0.05 kit units at 100 engine units each.
constexpr float kRestingY = kHalfSegment + kCapsuleRadius + 5.0f;

// Each refused row differs from the accepted capsule row in a single value, so a failure names the
// check that broke.
TEST(CharacterLifetime, CreatesOnlyWithASimulationACapsuleOrBoxAndFiniteValues) {
  CPhysicsSimulation simulation;
  ShapeRef capsule = CapsuleShape(kHalfSegment);
  ShapeRef box = BoxShape({20, 60, 20});
  ShapeRef sphere = SphereShape(20);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  struct Row {
    const char* what;
    CPhysicsSimulation* simulation;
    CPhysicsShape* shape;
    float y;
    float verticalAcceleration;
    float maximumSlope;
    float stepHeight;
    bool created;
  };
  const Row rows[] = {
      {"capsule", &simulation, capsule.get(), 100, -980, 1, 20, true},
      {"box", &simulation, box.get(), 100, -980, 1, 20, true},
      {"sphere", &simulation, sphere.get(), 100, -980, 1, 20, false},
      {"no shape", &simulation, nullptr, 100, -980, 1, 20, false},
      {"no simulation", nullptr, capsule.get(), 100, -980, 1, 20, false},
      {"position not finite", &simulation, capsule.get(), nan, -980, 1, 20, false},
      {"acceleration not finite", &simulation, capsule.get(), 100, -infinity, 1, 20, false},
      {"slope not finite", &simulation, capsule.get(), 100, -980, nan, 20, false},
      {"step height not finite", &simulation, capsule.get(), 100, -980, 1, infinity, false},
  };
  for (const Row& row : rows) {
    // A fresh character for each row, so that no row sees what an earlier Create left behind.
    CharacterPtr character(NewCharacter());
    CharacterDesc desc = CharacterDescOf(row.simulation, row.shape, {0, row.y, 0});
    desc.verticalAcceleration = row.verticalAcceleration;
    desc.maximumSlope = row.maximumSlope;
    desc.stepHeight = row.stepHeight;
    desc.userValue = 77;
    EXPECT_EQ(character->Create(desc), row.created) << row.what;
    // The user value is expected even from a character whose creation was refused, unlike the
    // shape, which stays null.
    EXPECT_EQ(character->GetUserValue(), 77u) << row.what;
    IPhysicsShape* held = character->GetShape();
    EXPECT_EQ(held, row.created ? row.shape : nullptr) << row.what;
    // GetShape hands out a counted reference, so whoever asks has to release it; a refused
    // character gives null and there is nothing to release.
    if (held != nullptr) held->Release();
  }
}

// One kit unit is 100 engine units: the acceleration -500 is held as -5, the height 200 as 2.0 in
// the proxy, and a velocity of 100 as 1.0.
TEST(CharacterLifetime, PositionAndVelocityCrossInEngineUnits) {
  CPhysicsSimulation simulation;
  ShapeRef capsule = CapsuleShape(kHalfSegment);
  CharacterDesc desc = CharacterDescOf(&simulation, capsule.get(), {10, 200, -30});
  desc.verticalAcceleration = -500;
  CharacterPtr character = MakeCharacter(desc);
  EXPECT_FLOAT_EQ(character->VerticalAcceleration(), -5.0f);
  Vec3 p = PositionOf(*character);
  EXPECT_NEAR(p.x, 10, 1e-3f);
  EXPECT_NEAR(p.y, 200, 1e-3f);
  EXPECT_NEAR(p.z, -30, 1e-3f);
  EXPECT_NEAR(character->Proxy()->Position().y(), 2.0f, 1e-6f);
  // A move below 1e-4 kit units on every axis leaves it where it is.
  character->SetPosition({10.005f, 200.005f, -30.005f});
  // The offsets of 0.005 are 0.00005 kit units, under the threshold, so the comparison with the
  // position read before is exact.
  EXPECT_EQ(PositionOf(*character).x, p.x);
  // 0.02 units on x is 0.0002 kit units, enough for the move to take effect although the other
  // axes go back to their first values.
  character->Teleport({10.02f, 200, -30});
  EXPECT_NEAR(PositionOf(*character).x, 10.02f, 1e-4f);
  character->SetLinearVelocity({100, 0, 0});
  EXPECT_NEAR(character->Proxy()->Velocity().x(), 1.0f, 1e-6f);
  EXPECT_NEAR(VelocityOf(*character).x, 100, 1e-4f);
}

TEST(CharacterLifetime, RemovedFromTheStepListItIsNoLongerUpdated) {
  CPhysicsSimulation simulation;
  ShapeRef capsule = CapsuleShape(kHalfSegment);
  CharacterPtr character = MakeCharacter(CharacterDescOf(&simulation, capsule.get(), {0, 500, 0}));
  RunFrames(simulation, 3);
  const float fallen = PositionOf(*character).y;
  EXPECT_LT(fallen, 500);
  character->RemoveFromStepList();
  RunFrames(simulation, 3);
  // Exact equality, because without an update nothing may touch the position; even one more frame
  // of falling would change it.
  EXPECT_EQ(PositionOf(*character).y, fallen);
}

TEST(CharacterLifetime, OutlivingItsSimulationIsHarmless) {
  ShapeRef capsule = CapsuleShape(kHalfSegment);
  // Declared outside the block, so the simulation is destroyed first while the character lives on.
  CharacterPtr character;
  {
    CPhysicsSimulation simulation;
    character = MakeCharacter(CharacterDescOf(&simulation, capsule.get(), {0, 100, 0}));
  }
  // None of the calls after the simulation has gone may take effect: the height stays 100 rather
  // than 300, Update applies no fall, and SetShape refuses even the shape the character was made
  // with.
  character->SetPosition({0, 300, 0});
  character->Update(kFrame);
  EXPECT_FALSE(character->IsSupported());
  EXPECT_FALSE(character->SetShape(capsule.get(), true));
  EXPECT_NEAR(PositionOf(*character).y, 100, 1e-3f);
}

TEST(CharacterLifetime, ALayerThatMeetsNothingFallsThroughTheFloor) {
  CPhysicsSimulation simulation;
  ShapeRef floorShape;
  // A box with a half height of 50 centred at -50 puts the floor's top at y = 0, which kRestingY
  // assumes.
  BodyPtr floor = MakeBox(simulation, floorShape, {2000, 50, 2000}, {0, -50, 0});
  ShapeRef capsule = CapsuleShape(kHalfSegment);
  CharacterPtr character = MakeCharacter(CharacterDescOf(&simulation, capsule.get(), {0, kRestingY, 0}));
  RunFrames(simulation, 2);
  EXPECT_TRUE(character->IsSupported());
  character->SetLayer(kNoCollisionLayer);
  // No frame has run since the layer changed, so SetLayer itself has to drop the support found by
  // the last step.
  EXPECT_FALSE(character->IsSupported());
  RunFrames(simulation, 20);
  // Twenty frames are a third of a second, in which a free fall at 980 covers roughly 54 units, so
  // 10 is a wide margin.
  EXPECT_LT(PositionOf(*character).y, kRestingY - 10);
}

// The character stands on the floor under a ceiling whose underside is at y = 150; its own top is
// at 125.
TEST(CharacterLifetime, SetShapeTakesOnlyShapesThatFitAndOnlyWhenAsked) {
  // The centre stays at 65 whatever the shape. Half segment 70 would reach from -25 to 155,
  // through the ceiling at 150; 50 reaches from -5 to 135 and still counts as a fit, although it
  // dips 5 units into the floor.
  struct Row {
    const char* what;
    float halfSegment;
    bool apply;
    bool answer;
    bool taken;
  };
  const Row rows[] = {
      {"taller than the room", 70, true, false, false},
      {"taller than the room, test only", 70, false, false, false},
      {"fits, test only", 50, false, true, false},
      {"fits", 50, true, true, true},
      {"smaller", 30, true, true, true},
  };
  // The room is rebuilt for each row, since a shape taken in one row would be the starting shape
  // of the next.
  for (const Row& row : rows) {
    CPhysicsSimulation simulation;
    ShapeRef floorShape, ceilingShape;
    BodyPtr floor = MakeBox(simulation, floorShape, {2000, 50, 2000}, {0, -50, 0});
    BodyPtr ceiling = MakeBox(simulation, ceilingShape, {2000, 50, 2000}, {0, 200, 0});
    ShapeRef capsule = CapsuleShape(kHalfSegment);
    CharacterPtr character = MakeCharacter(CharacterDescOf(&simulation, capsule.get(), {0, kRestingY, 0}));
    ShapeRef other = CapsuleShape(row.halfSegment);
    EXPECT_EQ(character->SetShape(other.get(), row.apply), row.answer) << row.what;
    IPhysicsShape* held = character->GetShape();
    EXPECT_EQ(held, row.taken ? other.get() : capsule.get()) << row.what;
    // Released before the count below, which expects one reference for the test and one for the
    // character if it took the shape. The pointer stays usable afterwards because those references
    // keep the shape alive.
    held->Release();
    EXPECT_EQ(other->RefCount(), row.taken ? 2u : 1u) << row.what;
    // The ghost collides with the shape held.
    EXPECT_EQ(character->Proxy()->Ghost().getCollisionShape(), (row.taken ? other : capsule)->GetKitShape())
        << row.what;
    EXPECT_NEAR(PositionOf(*character).y, kRestingY, 1e-3f) << row.what;
    // The same shape again is a fit.
    EXPECT_TRUE(character->SetShape(held, true)) << row.what;
  }
}

TEST(CharacterLifetime, PrintContactsPrintsTheOverlappingPoints) {
  CPhysicsSimulation simulation;
  ShapeRef floorShape;
  BodyPtr floor = MakeBox(simulation, floorShape, {2000, 50, 2000}, {0, -50, 0});
  ShapeRef capsule = CapsuleShape(kHalfSegment);
  CharacterPtr character = MakeCharacter(CharacterDescOf(&simulation, capsule.get(), {0, kRestingY, 0}));
  CConsoleOutputCapture capture;
  character->PrintContacts();
  EXPECT_TRUE(capture.Take().empty());  // resting at its keep distance: nothing overlaps
  // The capsule's lowest point goes from 5 above the floor to 10 below it. No frame runs before
  // the print, so the contacts have to be found without a step.
  character->SetPosition({0, kRestingY - 15, 0});
  character->PrintContacts();
  const auto lines = capture.Take();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].text.rfind("position = ", 0), 0u) << lines[0].text;
  // 15 units into the floor below the keep distance: 0.1 kit units.
  float normalY = 0, distance = 0;
  // The starred fields are read but not stored, so a full match counts 2: the normal's y and the
  // distance.
  ASSERT_EQ(std::sscanf(lines[0].text.c_str(), "position = %*f %*f %*f \nnormal = %*f %f %*f\ndist = %f",
                        &normalY, &distance),
            2)
      << lines[0].text;
  EXPECT_NEAR(normalY, 1, 1e-4f);
  // Overlap is a negative distance, in kit units: 10 engine units deep is -0.1.
  EXPECT_NEAR(distance, -0.1f, 1e-3f);
}

}  // namespace
}  // namespace qv::test
