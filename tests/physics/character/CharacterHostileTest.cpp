// Characters under hostile calls: frame times that are not a usable duration, and operations made
// from inside a step (by another pre-step callback of the same simulation).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>

#include "engine/physics/character/CharacterProxy.h"
#include "engine/physics/world/PhysicsMember.h"
#include "tests/physics/character/CharacterTestSupport.h"

namespace qv::test {
namespace {

constexpr float kHalfSegment = 40.0f;
constexpr float kRestingY = kHalfSegment + kCapsuleRadius + 5.0f;

struct FloorScene {
  FloorScene() : capsule(CapsuleShape(kHalfSegment)) {
    floor = MakeBox(simulation, floorShape, {2000, 50, 2000}, {0, -50, 0});
  }
  CPhysicsSimulation simulation;
  ShapeRef capsule;
  ShapeRef floorShape;
  BodyPtr floor;
};

// A frame time that is no duration moves nothing and leaves the velocity as the game set it.
TEST(CharacterHostile, UpdateWithoutAUsableFrameTimeChangesNothing) {
  const float inf = std::numeric_limits<float>::infinity();
  for (float t : {inf, -inf, std::numeric_limits<float>::quiet_NaN(), 0.0f, -kFrame}) {
    FloorScene scene;
    CharacterPtr character =
        MakeCharacter(CharacterDescOf(&scene.simulation, scene.capsule.get(), {0, kRestingY + 100, 0}));
    character->SetLinearVelocity({100, 0, 0});
    character->Update(t);
    const Vec3 p = PositionOf(*character);
    const Vec3 v = VelocityOf(*character);
    EXPECT_EQ(p.x, 0) << t;
    EXPECT_EQ(p.y, kRestingY + 100) << t;
    EXPECT_EQ(v.x, 100) << t;
    EXPECT_EQ(v.y, 0) << t;
    // And the character still walks and lands afterwards.
    RunFrames(scene.simulation, 60, [&] { character->SetLinearVelocity({100, VelocityOf(*character).y, 0}); });
    EXPECT_NEAR(PositionOf(*character).y, kRestingY, 1.0f) << t;
    EXPECT_NEAR(PositionOf(*character).x, 100, 5.0f) << t;
  }
}

// A pre-step callback that runs the given action once, at its place in the simulation's list.
struct PreStepAction final : IPhysicsPreStep {
  explicit PreStepAction(CPhysicsSimulation& simulation) {
    node.object = this;
    simulation.AddPreStep(node);
  }
  void PhysicsPreStep(float) override {
    if (action) std::exchange(action, nullptr)();
  }
  std::function<void()> action;
  PhysicsPreStepNode node;
};

// The action runs before the character's update in the same step (its node comes first).
TEST(CharacterHostile, LeavingTheStepListInsideAStepEndsItsUpdatesAtOnce) {
  FloorScene scene;
  PreStepAction before(scene.simulation);
  CharacterPtr character =
      MakeCharacter(CharacterDescOf(&scene.simulation, scene.capsule.get(), {0, kRestingY + 200, 0}));
  PreStepAction after(scene.simulation);
  RunFrames(scene.simulation, 2);
  const float y = PositionOf(*character).y;
  ASSERT_LT(y, kRestingY + 200);
  bool afterRan = false;
  after.action = [&] { afterRan = true; };
  before.action = [&] { character->RemoveFromStepList(); };
  RunFrames(scene.simulation, 1);
  EXPECT_TRUE(afterRan);
  EXPECT_EQ(PositionOf(*character).y, y);
  RunFrames(scene.simulation, 3);
  EXPECT_EQ(PositionOf(*character).y, y);
}

// The last reference goes, or the layer changes, from inside a step, before and after the
// character's own update.
TEST(CharacterHostile, ReleaseAndLayerChangeInsideAStep) {
  for (bool beforeUpdate : {true, false}) {
    FloorScene scene;
    PreStepAction before(scene.simulation);
    CPhysicsCharacter* character = NewCharacter();
    ASSERT_TRUE(character->Create(CharacterDescOf(&scene.simulation, scene.capsule.get(), {0, kRestingY, 0})));
    PreStepAction after(scene.simulation);
    RunFrames(scene.simulation, 2);
    ASSERT_TRUE(character->IsSupported());
    (beforeUpdate ? before : after).action = [&] { character->SetLayer(kNoCollisionLayer); };
    RunFrames(scene.simulation, 1);
    EXPECT_FALSE(character->IsSupported()) << beforeUpdate;
    (beforeUpdate ? before : after).action = [&] { character->Release(); };
    RunFrames(scene.simulation, 3);
  }
}

// A character whose side meets a step's upright face (a box, or a capsule whose rounded bottom is
// lower than the step) walks at 200 units per second into a step whose face is 100 units ahead.
struct UprightStepRow {
  const char* name;
  bool box;             // a 40 x 120 x 40 box, else the 120 unit capsule of radius 20
  float stepHeight;     // of the obstacle
  float characterStep;  // the character's step height
  bool climbs;
};

TEST(CharacterHostile, StepsMetByAnUprightSideClimbOnlyBelowTheStepHeight) {
  const UprightStepRow rows[] = {
      {"box, low step", true, 10, 20, true},
      {"box, high step", true, 40, 20, false},
      {"box, no step listener", true, 10, 0, false},
      {"capsule, step above its rounded bottom", false, 30, 50, true},
      {"capsule, step above its step height", false, 60, 50, false},
  };
  for (const UprightStepRow& row : rows) {
    FloorScene scene;
    ShapeRef stepShape;
    BodyPtr step =
        MakeBox(scene.simulation, stepShape, {200, row.stepHeight / 2, 400}, {300, row.stepHeight / 2, 0});
    ShapeRef shape = row.box ? BoxShape({20, 60, 20}) : CapsuleShape(kHalfSegment);
    const float halfWidth = 20;
    CharacterDesc desc = CharacterDescOf(&scene.simulation, shape.get(), {0, kRestingY, 0});
    desc.maximumSlope = SIMD_PI / 4;
    desc.stepHeight = row.characterStep;
    CharacterPtr character = MakeCharacter(desc);
    RunFrames(scene.simulation, 90, [&] { character->SetLinearVelocity({200, VelocityOf(*character).y, 0}); });
    const Vec3 end = PositionOf(*character);
    if (row.climbs) {
      EXPECT_GT(end.x, 100 + halfWidth) << row.name;
      EXPECT_NEAR(end.y, kRestingY + row.stepHeight, 3.0f) << row.name;
      EXPECT_EQ(character->GetSupport(), CharacterSupport::kSupported) << row.name;
    } else {
      EXPECT_LT(end.x, 100 - halfWidth + 2.0f) << row.name;
      EXPECT_NEAR(end.y, kRestingY, 3.0f) << row.name;
    }
  }
}

}  // namespace
}  // namespace qv::test
