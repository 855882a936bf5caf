// The pure rules of a character: the step test, the velocity rule of its update and the plane
// solver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/physics/character/CharacterProxy.h"
#include "engine/physics/character/CharacterVelocity.h"
#include "engine/physics/character/PlaneSolver.h"
#include "engine/physics/character/StepListener.h"

namespace qv {
namespace {

const btVector3 kUp(0, 1, 0);

// A capsule of radius 0.2 whose lowest point is at the origin, with a 45 degree maximum slope and
// the default keep distance 0.05.
StepTestInput StepInput(btScalar stepHeight, const btVector3& normal, btScalar contactHeight) {
  StepTestInput input;
  input.stepHeight = stepHeight;
  input.cosMaximumSlope = btCos(SIMD_PI / 4);
  input.keepDistance = 0.05f;
  input.up = kUp;
  input.contactNormal = normal.normalized();
  input.contactPoint = btVector3(0.1f, contactHeight, 0);
  input.convexShape = true;
  input.lowestPoint = btVector3(0, 0, 0);
  return input;
}

TEST(CharacterStepTest, WithoutStepHeightEveryContactBlocks) {
  const btVector3 normals[] = {{0, 1, 0}, {-1, 0, 0}, {-1, 1, 0}, {-1, 0.2f, 0}, {0, -1, 0}, {-1, -1, 0}};
  for (const btVector3& normal : normals)
    for (btScalar height : {-0.1f, 0.0f, 0.05f, 0.3f, 2.0f}) {
      EXPECT_TRUE(CharacterStepTest(StepInput(0, normal, height)))
          << normal.x() << " " << normal.y() << " at " << height;
    }
}

TEST(CharacterStepTest, AnswersByNormalAndContactHeight) {
  // Step height 0.2 and margin (cos 45 + 1) x 0.05 = 0.085: contacts lower than 0.115 are climbed.
  struct Row {
    btVector3 normal;
    btScalar height;
    bool convex;
    bool blocks;
    bool surfaceRises = false;  // above the step height
  };
  const Row rows[] = {
      {{0, 1, 0}, 0.05f, true, false},        // walkable floor: no extra plane
      {{-1, 1.2f, 0}, 0.05f, true, false},    // flatter than 45 degrees
      {{-1, 0, 0}, 0.05f, true, false},       // a wall
      {{-1, 0.005f, 0}, 0.05f, true, false},  // up component at most 0.01: a wall
      {{0, -1, 0}, 0.05f, true, false},       // a ceiling
      {{-1, 0.6f, 0}, 0.05f, true, false},    // steep and low: climbed
      {{-1, 0.6f, 0}, 0.11f, true, false},
      {{-1, 0.6f, 0}, 0.12f, true, true},  // steep above step height less margin
      {{-1, 0.6f, 0}, 0.5f, true, true},
      {{-1, 0.6f, 0}, 0.05f, false, true},  // a shape that is not convex always blocks
      {{-1, 0.6f, 0}, 0.05f, true, true, true},  // low on a slope that goes on past the step height
      {{-1, 0, 0}, 0.05f, true, false, true},    // still a wall, whatever rises
  };
  for (const Row& row : rows) {
    StepTestInput input = StepInput(0.2f, row.normal, row.height);
    input.convexShape = row.convex;
    input.surfaceRisesAboveStepHeight = row.surfaceRises;
    EXPECT_EQ(CharacterStepTest(input), row.blocks)
        << row.normal.x() << " " << row.normal.y() << " at " << row.height << (row.convex ? "" : " not convex")
        << (row.surfaceRises ? " rising" : "");
  }
}

TEST(CharacterVelocityRule, SupportGravityAndLeavingGround) {
  const btVector3 surface(3, 0, 0);
  const btScalar a = -9.8f;
  const btScalar t = 0.5f;
  struct Row {
    const char* what;
    CharacterSupport support;
    bool wasSupported;
    bool gravity;
    btVector3 expected;
    bool expectedWasSupported;
  };
  const btVector3 v(1, 2, 0);
  const Row rows[] = {
      {"supported adds the surface velocity", CharacterSupport::kSupported, false, true, {4, 2, 0}, true},
      {"unsupported keeps vertical without gravity",
       CharacterSupport::kUnsupported,
       false,
       false,
       {1, 2, 0},
       false},
      {"unsupported falls with gravity",
       CharacterSupport::kUnsupported,
       false,
       true,
       {1, 2 - 4.9f, 0},
       false},
      {"leaving support drops the up part", CharacterSupport::kUnsupported, true, false, {1, 0, 0}, false},
      {"leaving support, then gravity", CharacterSupport::kUnsupported, true, true, {1, -4.9f, 0}, false},
      {"sliding stays was-supported", CharacterSupport::kSliding, true, false, {1, 0, 0}, true},
      {"sliding from the air keeps vertical", CharacterSupport::kSliding, false, false, {1, 2, 0}, true},
  };
  for (const Row& row : rows) {
    const CharacterVelocityState next =
        ApplyCharacterSupport({v, row.wasSupported}, row.support, surface, kUp, row.gravity, a, t);
    EXPECT_NEAR(next.velocity.x(), row.expected.x(), 1e-5f) << row.what;
    EXPECT_NEAR(next.velocity.y(), row.expected.y(), 1e-5f) << row.what;
    EXPECT_EQ(next.wasSupported, row.expectedWasSupported) << row.what;
  }
}

TEST(CharacterVelocityRule, TheUpComponentGoesOnlyOnTheFirstUnsupportedUpdate) {
  CharacterVelocityState state{btVector3(0, 5, 0), true};
  state = ApplyCharacterSupport(state, CharacterSupport::kUnsupported, {0, 0, 0}, kUp, false, -9.8f, 0.1f);
  EXPECT_EQ(state.velocity.y(), 0);
  state.velocity.setY(5);  // the game jumps again in the air
  state = ApplyCharacterSupport(state, CharacterSupport::kUnsupported, {0, 0, 0}, kUp, false, -9.8f, 0.1f);
  EXPECT_EQ(state.velocity.y(), 5);
}

TEST(PlaneSolver, ClosestVelocityMeetingEveryPlane) {
  struct Row {
    const char* what;
    std::vector<SolverPlane> planes;
    btVector3 wanted;
    btVector3 expected;
  };
  const Row rows[] = {
      {"no planes", {}, {1, -2, 3}, {1, -2, 3}},
      {"moving away is untouched", {{{0, 1, 0}, 0}}, {1, 2, 0}, {1, 2, 0}},
      {"floor removes the downward part", {{{0, 1, 0}, 0}}, {1, -2, 0}, {1, 0, 0}},
      {"floor and wall leave the free axis", {{{0, 1, 0}, 0}, {{-1, 0, 0}, 0}}, {1, -2, 3}, {0, 0, 3}},
      {"corner of three walls stops",
       {{{0, 1, 0}, 0}, {{-1, 0, 0}, 0}, {{0, 0, -1}, 0}},
       {1, -2, 3},
       {0, 0, 0}},
      {"a moving plane pushes", {{{0, 1, 0}, 0.5f}}, {1, 0, 0}, {1, 0.5f, 0}},
      {"a wedge slides along its crease",
       {{btVector3(-1, 1, 0).normalized(), 0}, {btVector3(1, 1, 0).normalized(), 0}},
       {0, -1, 2},
       {0, 0, 2}},
      {"an inactive plane among active ones", {{{0, 1, 0}, 0}, {{1, 0, 0}, -5}}, {-1, -1, 0}, {-1, 0, 0}},
  };
  for (const Row& row : rows) {
    const btVector3 v =
        SolvePlaneVelocity(row.planes.data(), static_cast<int>(row.planes.size()), row.wanted);
    EXPECT_NEAR(v.x(), row.expected.x(), 1e-4f) << row.what;
    EXPECT_NEAR(v.y(), row.expected.y(), 1e-4f) << row.what;
    EXPECT_NEAR(v.z(), row.expected.z(), 1e-4f) << row.what;
  }
}

// Many planes in random directions, some repeated or reversed (several contacts of one obstacle,
// or a character squeezed between two), from a fixed seed. The answer is always finite and no
// faster than the wanted speed plus the largest push asked for; when standing still meets every
// plane (no plane asks for a push) the answer meets every plane too.
TEST(PlaneSolver, ManyParallelAndOppositePlanesStayBoundedAndMet) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(-1, 1);
  for (int trial = 0; trial < 4000; ++trial) {
    SolverPlane planes[kMaxSolverPlanes];
    const int count = 1 + static_cast<int>(random() % kMaxSolverPlanes);
    const bool pushes = trial % 2 == 0;
    btScalar largestPush = 0;
    for (int i = 0; i < count; ++i) {
      btVector3 normal(unit(random), unit(random), unit(random));
      if (i > 0 && random() % 3 == 0) normal = planes[random() % i].normal * (random() % 2 == 0 ? 1 : -1);
      if (normal.length2() < 1e-4f) normal = btVector3(0, 1, 0);
      const btScalar push = pushes && random() % 3 == 0 ? 10 * unit(random) : 0;
      planes[i] = {normal.normalized(), push};
      largestPush = std::max(largestPush, btFabs(push));
    }
    const btVector3 wanted(100 * unit(random), 100 * unit(random), 100 * unit(random));
    const btVector3 v = SolvePlaneVelocity(planes, count, wanted);
    ASSERT_TRUE(std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z())) << "trial " << trial;
    ASSERT_LE(v.length(), wanted.length() + largestPush + 1e-3f) << "trial " << trial;
    if (!pushes) {
      for (int i = 0; i < count; ++i) ASSERT_GE(planes[i].normal.dot(v), -1e-2f) << "trial " << trial << " plane " << i;
    }
  }
}

}  // namespace
}  // namespace qv
