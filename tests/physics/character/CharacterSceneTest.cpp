// Short simulations of a capsule character (radius 20, 120 units tall) at 60 Hz: standing,
// leaving the ground, climbing steps, sliding on slopes and riding a platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

#include "engine/physics/character/CharacterProxy.h"
#include "tests/physics/character/CharacterTestSupport.h"

namespace qv::test {
namespace {

constexpr float kHalfSegment = 40.0f;
constexpr float kCharacterHalfHeight = kHalfSegment + kCapsuleRadius;
// Resting on a floor at y = 0: half its height plus the keep distance (0.05 kit units).
constexpr float kRestingY = kCharacterHalfHeight + 5.0f;

struct FloorScene {
  FloorScene() : capsule(CapsuleShape(kHalfSegment)) {
    floor = MakeBox(simulation, floorShape, {2000, 50, 2000}, {0, -50, 0});
  }
  CPhysicsSimulation simulation;
  ShapeRef capsule;
  ShapeRef floorShape;
  BodyPtr floor;
};

TEST(CharacterScene, StandsOnTheFloorAtItsKeepDistance) {
  FloorScene scene;
  CharacterPtr character = MakeCharacter(CharacterDescOf(&scene.simulation, scene.capsule.get(), {0, 80, 0}));
  RunFrames(scene.simulation, 60);
  EXPECT_NEAR(PositionOf(*character).y, kRestingY, 1.0f);
  EXPECT_TRUE(character->IsSupported());
  EXPECT_EQ(character->GetSupport(), CharacterSupport::kSupported);
  EXPECT_NEAR(VelocityOf(*character).y, 0, 1.0f);
}

TEST(CharacterScene, GravityOffKeepsTheVerticalVelocityInTheAir) {
  CPhysicsSimulation simulation;
  ShapeRef capsule = CapsuleShape(kHalfSegment);
  CharacterPtr character = MakeCharacter(CharacterDescOf(&simulation, capsule.get(), {0, 500, 0}));
  character->SetGravityEnabled(false);
  character->SetLinearVelocity({30, 50, 0});
  for (int i = 0; i < 10; ++i) {
    RunFrames(simulation, 1);
    EXPECT_NEAR(VelocityOf(*character).y, 50, 1e-3f) << "frame " << i;
  }
  EXPECT_NEAR(PositionOf(*character).y, 500 + 50 * 10 * kFrame, 0.01f);
  // With gravity the same character falls.
  character->SetGravityEnabled(true);
  RunFrames(simulation, 1);
  EXPECT_NEAR(VelocityOf(*character).y, 50 - 980 * kFrame, 1e-2f);
}

TEST(CharacterScene, LeavingTheGroundDropsTheVerticalVelocityOnce) {
  FloorScene scene;
  CharacterPtr character =
      MakeCharacter(CharacterDescOf(&scene.simulation, scene.capsule.get(), {0, kRestingY, 0}));
  character->SetGravityEnabled(false);
  RunFrames(scene.simulation, 2);
  ASSERT_TRUE(character->IsSupported());
  character->SetLinearVelocity({0, 600, 0});
  RunFrames(scene.simulation, 1);  // still on the ground when the step begins: lifts off
  EXPECT_NEAR(VelocityOf(*character).y, 600, 1e-2f);
  EXPECT_GT(PositionOf(*character).y, kRestingY + 5);
  RunFrames(scene.simulation, 1);  // the first update in the air
  EXPECT_NEAR(VelocityOf(*character).y, 0, 1e-3f);
  character->SetLinearVelocity({0, 100, 0});
  RunFrames(scene.simulation, 2);  // later updates in the air keep it
  EXPECT_NEAR(VelocityOf(*character).y, 100, 1e-2f);
}

// The character walks at 200 units per second in +x towards a step whose edge is 100 units ahead.
struct StepRow {
  float stepHeight;     // of the obstacle
  float characterStep;  // the character's step height
  bool climbs;
};

void PrintTo(const StepRow& row, std::ostream* os) {
  *os << "step " << row.stepHeight << ", step height " << row.characterStep;
}

class CharacterStepScene : public ::testing::TestWithParam<StepRow> {};

TEST_P(CharacterStepScene, ClimbsOnlyLowEnoughSteps) {
  const StepRow row = GetParam();
  FloorScene scene;
  ShapeRef stepShape;
  BodyPtr step =
      MakeBox(scene.simulation, stepShape, {200, row.stepHeight / 2, 400}, {300, row.stepHeight / 2, 0});
  CharacterDesc desc = CharacterDescOf(&scene.simulation, scene.capsule.get(), {0, kRestingY, 0});
  desc.maximumSlope = SIMD_PI / 4;
  desc.stepHeight = row.characterStep;
  CharacterPtr character = MakeCharacter(desc);
  RunFrames(scene.simulation, 90, [&] { character->SetLinearVelocity({200, VelocityOf(*character).y, 0}); });
  const Vec3 end = PositionOf(*character);
  if (row.climbs) {
    EXPECT_GT(end.x, 100 + kCapsuleRadius);
    EXPECT_NEAR(end.y, kRestingY + row.stepHeight, 3.0f);
  } else {
    EXPECT_LT(end.x, 100 - kCapsuleRadius + 2.0f);
    EXPECT_NEAR(end.y, kRestingY, 3.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, CharacterStepScene,
                         ::testing::Values(StepRow{10, 20, true},   // below the step height
                                           StepRow{40, 20, false},  // above it
                                           StepRow{10, 0, false}),  // no step listener: steep edges block
                         [](const ::testing::TestParamInfo<StepRow>& info) {
                           return "Step" + std::to_string(static_cast<int>(info.param.stepHeight)) +
                                  "StepHeight" + std::to_string(static_cast<int>(info.param.characterStep));
                         });

// The character walks at 200 units per second in +x for two seconds towards the foot of a ramp
// 100 units ahead, which rises along +x at the given angle to a flat top; its maximum slope is
// 45 degrees.
struct RampRow {
  float angleDegrees;
  float rise;           // of the ramp's top above the floor
  float characterStep;  // the character's step height
  bool climbs;
};

void PrintTo(const RampRow& row, std::ostream* os) {
  *os << "ramp " << row.angleDegrees << " degrees rising " << row.rise << ", step height " << row.characterStep;
}

class CharacterRampScene : public ::testing::TestWithParam<RampRow> {};

TEST_P(CharacterRampScene, WalksUpOnlyRampsNoSteeperThanItsMaximumSlopeOrEndingWithinItsStep) {
  const RampRow row = GetParam();
  FloorScene scene;
  const float angle = row.angleDegrees * SIMD_PI / 180;
  const float foot = 100 + kCapsuleRadius;
  // The slope is the top face of a tilted box 100 thick, from 20 units under the floor up to the
  // rise; its far end lies inside the flat top, a box from where the slope ends.
  const Vec3 along{std::cos(angle), std::sin(angle), 0};
  const Vec3 normal{-std::sin(angle), std::cos(angle), 0};
  const float slopeLength = row.rise / along.y;
  const float middle = (slopeLength - 20) / 2;
  ShapeRef slopeShape;
  BodyPtr slope = MakeBox(scene.simulation, slopeShape, {(slopeLength + 20) / 2, 50, 400},
                          {foot + along.x * middle - normal.x * 50, along.y * middle - normal.y * 50, 0},
                          {0, 0, std::sin(angle / 2), std::cos(angle / 2)});
  const float topStart = foot + along.x * slopeLength;
  ShapeRef topShape;
  BodyPtr top = MakeBox(scene.simulation, topShape, {500, row.rise / 2, 400}, {topStart + 500, row.rise / 2, 0});
  CharacterDesc desc = CharacterDescOf(&scene.simulation, scene.capsule.get(), {0, kRestingY, 0});
  desc.maximumSlope = SIMD_PI / 4;
  desc.stepHeight = row.characterStep;
  CharacterPtr character = MakeCharacter(desc);
  RunFrames(scene.simulation, 120, [&] { character->SetLinearVelocity({200, VelocityOf(*character).y, 0}); });
  const Vec3 end = PositionOf(*character);
  if (row.climbs) {
    EXPECT_GT(end.y, kRestingY + std::min(row.rise, 100.0f) - 3);
  } else {
    EXPECT_LT(end.x, foot);
    EXPECT_NEAR(end.y, kRestingY, 3.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Ramps, CharacterRampScene,
                         ::testing::Values(RampRow{30, 1000, 20, true}, RampRow{40, 1000, 20, true},
                                           RampRow{50, 1000, 20, false}, RampRow{60, 1000, 20, false},
                                           RampRow{70, 1000, 20, false}, RampRow{80, 1000, 20, false},
                                           RampRow{60, 1000, 0, false},
                                           // A slanted kerb: ending within the step height, it is a step.
                                           RampRow{60, 8, 20, true}, RampRow{60, 30, 20, false}),
                         [](const ::testing::TestParamInfo<RampRow>& info) {
                           return "Ramp" + std::to_string(static_cast<int>(info.param.angleDegrees)) + "Rise" +
                                  std::to_string(static_cast<int>(info.param.rise)) + "StepHeight" +
                                  std::to_string(static_cast<int>(info.param.characterStep));
                         });

// Stairs made as one object (level geometry is): eight steps from 100 units ahead, each rise high
// and tread deep, then a long landing. Every step is well within the step height, so the character
// walks up them all, however close the next riser stands behind each step's edge.
TEST(CharacterScene, ClimbsStairsMadeAsOneObject) {
  const struct {
    float rise;
    float tread;
  } stairs[] = {{10, 10}, {10, 12}, {15, 20}};
  for (const auto& row : stairs) {
    SCOPED_TRACE(testing::Message() << "rise " << row.rise << ", tread " << row.tread);
    FloorScene scene;
    constexpr int kSteps = 8;
    tools::ShapeStreamWriter w;
    w.ListHeader(kSteps);
    const float end = 100 + kSteps * row.tread + 2000;
    for (int i = 0; i < kSteps; ++i) {
      const float start = 100 + i * row.tread;
      const float height = row.rise * (i + 1);
      w.TransformHeader({{(start + end) / 2, height / 2, 0}, {}});
      w.Box(0.0f, 0, 0, {(end - start) / 2, height / 2, 400});
    }
    ShapeRef stairsShape = ShapeOf(w);
    RigidBodyDesc stairsDesc = DescOf(scene.simulation, stairsShape.get());
    stairsDesc.fixed = 1;
    stairsDesc.collides = 1;
    stairsDesc.layer = kSceneLayer;
    BodyPtr body = MakeBody(stairsDesc);
    CharacterDesc desc = CharacterDescOf(&scene.simulation, scene.capsule.get(), {0, kRestingY, 0});
    desc.maximumSlope = SIMD_PI / 4;
    desc.stepHeight = 20;
    CharacterPtr character = MakeCharacter(desc);
    RunFrames(scene.simulation, 180, [&] { character->SetLinearVelocity({200, VelocityOf(*character).y, 0}); });
    EXPECT_NEAR(PositionOf(*character).y, kRestingY + kSteps * row.rise, 3.0f);
  }
}

// A character rests on a 60 degree slope (the surface falls towards -x); the game asks it to stand
// still every frame.
struct SlopeRow {
  float maximumSlopeDegrees;
  bool slides;
};

void PrintTo(const SlopeRow& row, std::ostream* os) { *os << "maximum slope " << row.maximumSlopeDegrees; }

class CharacterSlopeScene : public ::testing::TestWithParam<SlopeRow> {};

TEST_P(CharacterSlopeScene, SlidesOnlyWhenSteeperThanItsMaximumSlope) {
  const SlopeRow row = GetParam();
  CPhysicsSimulation simulation;
  const float angle = SIMD_PI / 3;
  ShapeRef slopeShape;
  const Quaternion tilt{0, 0, std::sin(angle / 2), std::cos(angle / 2)};
  BodyPtr slope = MakeBox(simulation, slopeShape, {2000, 50, 400}, {0, 0, 0}, tilt);
  // The lower sphere of the capsule 7 units off the surface.
  const Vec3 normal{-std::sin(angle), std::cos(angle), 0};
  const float off = 50 + kCapsuleRadius + 7;
  ShapeRef capsule = CapsuleShape(kHalfSegment);
  CharacterDesc desc =
      CharacterDescOf(&simulation, capsule.get(), {normal.x * off, normal.y * off + kHalfSegment, 0});
  desc.maximumSlope = row.maximumSlopeDegrees * SIMD_PI / 180;
  CharacterPtr character = MakeCharacter(desc);
  auto standStill = [&] { character->SetLinearVelocity({0, 0, 0}); };
  RunFrames(simulation, 20, standStill);
  const Vec3 settled = PositionOf(*character);
  RunFrames(simulation, 60, standStill);
  const Vec3 end = PositionOf(*character);
  if (row.slides) {
    EXPECT_LT(end.x, settled.x - 3);
    EXPECT_LT(end.y, settled.y - 3);
    EXPECT_EQ(character->GetSupport(), CharacterSupport::kSliding);
  } else {
    EXPECT_NEAR(end.x, settled.x, 0.5f);
    EXPECT_NEAR(end.y, settled.y, 0.5f);
    EXPECT_EQ(character->GetSupport(), CharacterSupport::kSupported);
  }
}

INSTANTIATE_TEST_SUITE_P(Slopes, CharacterSlopeScene,
                         ::testing::Values(SlopeRow{45, true}, SlopeRow{75, false}),
                         [](const ::testing::TestParamInfo<SlopeRow>& info) {
                           return "MaximumSlope" +
                                  std::to_string(static_cast<int>(info.param.maximumSlopeDegrees));
                         });

// Two characters 200 units apart walk into each other at 200 units per second for a second.
TEST(CharacterScene, CharactersBlockEachOtherWhenTheirLayersMeet) {
  constexpr uint32_t kCharacterLayer = 4;
  for (bool layersMeet : {true, false}) {
    FloorScene scene;
    scene.simulation.GetFilter().SetLayerCollision(kCharacterLayer, kCharacterLayer, layersMeet);
    CharacterDesc desc = CharacterDescOf(&scene.simulation, scene.capsule.get(), {-100, kRestingY, 0});
    desc.layer = kCharacterLayer;
    CharacterPtr left = MakeCharacter(desc);
    desc.position.x = 100;
    CharacterPtr right = MakeCharacter(desc);
    RunFrames(scene.simulation, 60, [&] {
      left->SetLinearVelocity({200, 0, 0});
      right->SetLinearVelocity({-200, 0, 0});
    });
    const float gap = PositionOf(*right).x - PositionOf(*left).x;
    if (layersMeet) {
      EXPECT_GE(gap, 2 * kCapsuleRadius);
      EXPECT_LE(gap, 2 * kCapsuleRadius + 15);
    } else {
      EXPECT_LT(gap, -100);  // passed through each other
    }
    EXPECT_NEAR(PositionOf(*left).y, kRestingY, 1.0f) << layersMeet;
  }
}

TEST(CharacterScene, RidesAMovingKeyframedPlatform) {
  CPhysicsSimulation simulation;
  ShapeRef platformShape;
  BodyPtr platform = MakeBox(simulation, platformShape, {300, 10, 300}, {0, -10, 0}, {}, true);
  ShapeRef capsule = CapsuleShape(kHalfSegment);
  CharacterPtr character = MakeCharacter(CharacterDescOf(&simulation, capsule.get(), {0, kRestingY, 0}));
  auto standStill = [&] { character->SetLinearVelocity({0, 0, 0}); };
  RunFrames(simulation, 5, standStill);
  const Vec3 start = PositionOf(*character);
  // 100 units per second along x, for two seconds.
  platform->MoveTo({{200, -10, 0}, {}}, 2.0f);
  RunFrames(simulation, 60, standStill);
  RigidTransform placement;
  platform->GetTransform(placement);
  const Vec3 end = PositionOf(*character);
  const float moved = placement.position.x;
  ASSERT_NEAR(moved, 100, 5);
  // One frame late at most: the character moves with the velocity the platform had last step.
  EXPECT_NEAR(end.x - start.x, moved, 100 * kFrame + 0.5f);
  EXPECT_NEAR(end.y, start.y, 1.0f);
  EXPECT_NEAR(VelocityOf(*character).x, 100, 2.0f);
}

}  // namespace
}  // namespace qv::test
