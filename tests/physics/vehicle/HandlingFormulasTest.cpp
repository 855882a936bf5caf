/*
 * Checks the pure handling formulas of the vehicle by feeding them fixed inputs and comparing the
 * results with values worked out by hand. Most tests are tables: a local Case struct holds the
 * inputs and the expected result, and one loop calls the formula and streams the row's inputs or
 * label into the failure message. No simulation is created, so a failure points at the formula
 * itself. Rows at the ends of the ranges (no time, no top speed, huge or NaN input) fix what the
 * formulas return there.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/physics/vehicle/Vehicle.h"

namespace qv {
namespace {

constexpr float kStep = 1.0f / 60.0f;

// Retention is the share of the distance to the target that is left after one 1/60 s step. With
// 0.5, two steps go 0, 0.5, 0.75; a step and a half stops midway between the last two, at 0.625.
// Falling from 1 toward -1 with 0.75 leaves 1.5 of the distance 2, which is 0.5. The snap row
// would give 0.9955 without the snap.
TEST(HandlingFormulas, Smooth60Table) {
  struct Case {
    const char* what;
    float dt, value, target, retention, expected;
  };
  const Case cases[] = {
      {"retention 0 reaches the target in one call", kStep, 0.0f, 1.0f, 0.0f, 1.0f},
      {"retention below the threshold counts as 0", kStep, -4.0f, 2.0f, 0.000009f, 2.0f},
      {"0.975 over one step moves 2.5 %", kStep, 0.0f, 1.0f, 0.975f, 0.025f},
      {"two whole steps", 2.0f * kStep, 0.0f, 1.0f, 0.5f, 0.75f},
      {"a step and a half blends the half linearly", 1.5f * kStep, 0.0f, 1.0f, 0.5f, 0.625f},
      {"half a step", 0.5f * kStep, 0.0f, 10.0f, 0.5f, 2.5f},
      {"no time leaves the value", 0.0f, 0.0f, 1.0f, 0.5f, 0.0f},
      {"within 0.01 of the target snaps to it", kStep, 0.995f, 1.0f, 0.9f, 1.0f},
      {"falling toward a lower target", kStep, 1.0f, -1.0f, 0.75f, 0.5f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(Smooth60(c.dt, c.value, c.target, c.retention), c.expected, 1e-5f) << c.what;
}

// 1e30 seconds are about 6e31 steps, so work that grew by one pass per step would not finish.
// Retention 1 keeps the whole distance, so the value must stay exactly 0 even where the step count
// overflows a float.
TEST(HandlingFormulas, Smooth60WithAHugeTimeStepEnds) {
  EXPECT_EQ(Smooth60(1e30f, 0.0f, 1.0f, 0.975f), 1.0f);
  EXPECT_EQ(Smooth60(std::numeric_limits<float>::max(), 0.0f, 1.0f, 1.0f), 0.0f);
}

// The rows fit a / ((1/b - 2)(1 - a) + 1). For b = 0.8 the factor is -0.75, so a = 0.5 gives 0.5 /
// 0.625 = 0.8.
TEST(HandlingFormulas, BiasTable) {
  struct Case {
    float a, b, expected;
  };
  const Case cases[] = {
      {0.3f, 0.5f, 0.3f},     // b = 0.5 is the identity
      {0.5f, 0.25f, 0.25f},   // the middle maps to b
      {0.5f, 0.8f, 0.8f},     //
      {0.0f, 0.25f, 0.0f},    // the ends stay
      {1.0f, 0.25f, 1.0f},    //
      {0.25f, 0.25f, 0.1f},   // 0.25 / (2 × 0.75 + 1)
  };
  for (const Case& c : cases) EXPECT_NEAR(Bias(c.a, c.b), c.expected, 1e-6f) << c.a << ", " << c.b;
}

// Speeds are in metres per second and 0.44704 converts from miles per hour. A top speed of zero or
// less gives a ratio of 1 instead of a division by it.
TEST(HandlingFormulas, SpeedRatioTable) {
  struct Case {
    float speed, topMph, ratio, clamped;
  };
  const Case cases[] = {
      {10.0f, 0.0f, 1.0f, 1.0f},                // no top speed
      {10.0f, -5.0f, 1.0f, 1.0f},               //
      {0.44704f * 50.0f, 100.0f, 0.5f, 0.5f},   // 50 mph of 100
      {0.44704f * 200.0f, 100.0f, 2.0f, 1.0f},  // over the top speed
      {0.0f, 100.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(SpeedRatio(c.speed, c.topMph), c.ratio, 1e-5f) << c.speed << " at " << c.topMph;
    EXPECT_NEAR(SpeedRatioClamped(c.speed, c.topMph), c.clamped, 1e-5f) << c.speed << " at " << c.topMph;
  }
}

// Responses up to 0.001, negative ones included, give 0, which keeps the formula away from its
// division by x. At 1e30 the square no longer fits a float, so the limit has to be reached another
// way.
TEST(HandlingFormulas, SteerRateTable) {
  struct Case {
    float response, rate;
  };
  const Case cases[] = {
      {0.0005f, 0.0f},  {0.001f, 0.0f},       {-3.0f, 0.0f},
      {1.0f, 0.925409f}, {0.5f, 0.856366f},  // (√(164 x² + 1) − 1) / (12.8 x)
      {1e30f, 1.000488f},                    // the limit √164 / 12.8, without overflowing
  };
  for (const Case& c : cases) EXPECT_NEAR(SteerRate(c.response), c.rate, 1e-5f) << c.response;
}

TEST(HandlingFormulas, BoostForceFollowsItsPhasesAsTheChargeIsSpent) {
  VehicleBoostDesc boost;
  boost.startPhase = 1.0f;
  boost.blendPhase = 2.0f;
  boost.endPhase = 3.0f;
  boost.startForce = 10.0f;
  boost.endForce = 4.0f;
  // The total is the sum of the phases, 1 + 2 + 3. The table counts down from it, so nothing below
  // makes sense if this fails.
  ASSERT_EQ(BoostTotalCharge(boost), 6.0f);
  struct Case {
    float charge, force;
  };
  // The phase follows from the charge already spent. At charge 4, 2 seconds are spent: the first
  // is the start phase, the second is half of the blend, so the force is halfway from 10 to 4,
  // which is 7.
  const Case cases[] = {
      {6.0f, 10.0f}, {5.5f, 10.0f},  // start phase: the first second spent
      {5.0f, 10.0f}, {4.0f, 7.0f},   // blend phase
      {3.0f, 4.0f},  {0.5f, 4.0f},   // end phase
  };
  for (const Case& c : cases) EXPECT_NEAR(BoostForce(boost, c.charge), c.force, 1e-5f) << c.charge;

  VehicleBoostDesc none;
  none.startForce = 10.0f;
  EXPECT_EQ(BoostForce(none, 0.0f), 0.0f);
}

TEST(HandlingFormulas, NoiseGradientsAreQuarterStepsWithinTwoAndIncludeTheTunedValues) {
  const auto& g = NoiseGradients();
  for (float v : g) {
    EXPECT_LE(std::fabs(v), 2.0f);
    // Quarter steps are exact in binary floating point, so an exact comparison is right here.
    EXPECT_EQ(v * 4.0f, std::round(v * 4.0f)) << v;
  }
  for (float tuned : {2.0f, 0.25f, -0.5f, -1.0f, -0.75f, -2.0f, 1.0f, -1.5f})
    EXPECT_NE(std::find(g.begin(), g.end(), tuned), g.end()) << tuned;
  EXPECT_GT(*std::max_element(g.begin(), g.end()), *std::min_element(g.begin(), g.end()));
}

TEST(HandlingFormulas, NoiseIsZeroAtIntegersSmoothAcrossThemAndRepeatsEvery256) {
  const auto& g = NoiseGradients();
  // A power of two, so x + h and x - h are exact for the integers used below and the slopes carry
  // no rounding from the argument.
  const float h = 1.0f / 1024.0f;
  // The range covers negative integers and several wraps of the 256 entries. The unsigned cast
  // makes the mask work below zero too: -300 picks entry 212.
  for (int k = -300; k <= 600; k += 7) {
    const float x = static_cast<float>(k);
    EXPECT_EQ(Noise(x), 0.0f) << k;
    // Both one-sided slopes at an integer are that integer's gradient: no kink across cells.
    const float gradient = g[static_cast<unsigned>(k) & 255u];
    EXPECT_NEAR((Noise(x + h) - Noise(x)) / h, gradient, 0.01f) << k;
    EXPECT_NEAR((Noise(x) - Noise(x - h)) / h, gradient, 0.01f) << k;
  }
  // Adding the period rounds away low bits of the fraction, hence the wider tolerance.
  for (float x : {0.3f, 5.75f, 17.125f, 100.5f, 255.9f})
    for (int period : {256, -256, 512}) EXPECT_NEAR(Noise(x + period), Noise(x), 1e-3f) << x << " + " << period;
  EXPECT_EQ(Noise(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_TRUE(std::isfinite(Noise(3e38f)));
}

}  // namespace
}  // namespace qv
