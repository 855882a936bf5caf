/*
 * Runs the functions that steady a car's chassis, each with hand-worked inputs and results. They
 * take a HandlingState, which carries timers and smoothed values from one step to the next, and
 * return the correction for the current step. Tests that follow a course over time reuse one
 * state, so the order of their calls matters; the table tests build a fresh state for each row.
 */
#include <vector>

#include <gtest/gtest.h>

#include "engine/physics/vehicle/Vehicle.h"

namespace qv {
namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr float kMass = 1000.0f;

// The contact sample holds a normal and a body mass, where 0 stands for a fixed wall. Against the
// 1000 chassis a body of 400 is ignored and one of 500 counts. In the last row a yaw rate of 5 may
// change by no more than 100 / 60 in one step, so it ends near 3.33 and not at the target.
TEST(ChassisAttitude, WallYawAssistTable) {
  const ChassisContactSample wall{{1.0f, 0.0f, 0.0f}, 0.0f};
  struct Case {
    const char* what;
    ChassisContactSample contact;
    float throttle, brake, forwardSpeed, yawRate, expected;
  };
  const Case cases[] = {
      {"pressed on a wall turns along it", wall, 1.0f, 0.0f, 1.0f, 0.0f, -0.25f},
      {"a floor contact does nothing", {{0.0f, 1.0f, 0.0f}, 0.0f}, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f},
      {"a light body does nothing", {{1.0f, 0.0f, 0.0f}, 400.0f}, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f},
      {"a heavy body counts", {{1.0f, 0.0f, 0.0f}, 500.0f}, 1.0f, 0.0f, 1.0f, 0.0f, -0.25f},
      {"no input and slow does nothing", wall, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
      {"coasting fast counts", wall, 0.0f, 0.0f, 3.0f, 0.0f, -0.25f},
      {"braking slowly turns the other way", wall, 0.0f, 1.0f, 1.0f, 0.0f, 0.25f},
      {"already turning harder is left alone", wall, 1.0f, 0.0f, 1.0f, -1.0f, -1.0f},
      {"turning the wrong way is pulled back by at most 100/s", wall, 1.0f, 0.0f, 1.0f, 5.0f, 5.0f - 100.0f * kStep},
  };
  for (const Case& c : cases) {
    HandlingState state;
    state.steering = 0.5f;
    VehicleInputs in;
    in.throttle = c.throttle;
    in.brake = c.brake;
    EXPECT_NEAR(UpdateWallYawAssist(state, in, c.forwardSpeed, &c.contact, 1, kMass, c.yawRate, 0.0f, kStep),
                c.expected, 1e-5f)
        << c.what;
  }
}

// With no contacts the assist just fades. Over 0.1 s it drops from 1 to 0.9 at standstill, but to
// 1 - 0.1 / 0.25 = 0.6 at top speed.
TEST(ChassisAttitude, WallYawAssistFadesFasterAtTopSpeed) {
  for (float ratio : {0.0f, 1.0f}) {
    HandlingState state;
    state.yawAssist = 1.0f;
    UpdateWallYawAssist(state, VehicleInputs{}, 0.0f, nullptr, 0, kMass, 0.0f, ratio, 0.1f);
    EXPECT_NEAR(state.yawAssist, 1.0f - 0.1f / (1.0f - 0.75f * ratio), 1e-6f) << ratio;
  }
}

// The same state runs through a whole landing: no wheels down, two of four, then all four. From
// there the factor falls by 2 per second, so 0.25 s leaves 0.5, and a further second stops at 0
// without going negative.
TEST(ChassisAttitude, LandingFactorIsFullInTheAirAndFadesOnceEveryWheelIsDown) {
  HandlingState state;
  EXPECT_NEAR(UpdateLandingProbe(state, 0, 4, 2.0f, kStep), 2.0f * 10.0f / 4.0f, 1e-6f);
  UpdateLandingProbe(state, 2, 4, 2.0f, kStep);
  EXPECT_EQ(state.landingFactor, 1.0f);  // partly down: kept
  UpdateLandingProbe(state, 4, 4, 2.0f, 0.25f);
  EXPECT_NEAR(state.landingFactor, 0.5f, 1e-6f);
  EXPECT_EQ(UpdateLandingProbe(state, 4, 4, 2.0f, 1.0f), 0.0f);
}

// Air time adds up across the calls: at 0.5 s there is no levelling yet, at 1.5 s it is 0.5, and
// after that it is held at 1. Touching the ground sets the time back to zero, while touching a
// wall gives full levelling at once.
TEST(ChassisAttitude, AirLevellingStartsAfterHalfASecondAirborneOrAtOnceOnAWall) {
  HandlingState state;
  EXPECT_EQ(UpdateAirLevelling(state, false, false, 0.5f), 0.0f);
  EXPECT_NEAR(UpdateAirLevelling(state, false, false, 1.0f), 0.5f, 1e-6f);
  EXPECT_EQ(UpdateAirLevelling(state, false, false, 10.0f), 1.0f);
  EXPECT_EQ(UpdateAirLevelling(state, true, false, kStep), 0.0f);
  EXPECT_EQ(state.airborneTime, 0.0f);
  EXPECT_EQ(UpdateAirLevelling(state, true, true, kStep), 1.0f);
}

// The lean is steering times the 0.2 passed in, here 0.1, and reaches its full size at a speed of
// 5. Where lean and ground roll point the same way the larger wins, so 0.1 and 0.3 give 0.3 and
// not 0.4. The side tilt is subtracted.
TEST(ChassisAttitude, RollErrorAndPitchRestoreTable) {
  struct Case {
    const char* what;
    float roll, groundRoll, steering, speed;
    bool touching;
    float sinSideY, error;
  };
  const Case cases[] = {
      {"level on level ground", 0.0f, 0.0f, 0.0f, 0.0f, true, 0.0f, 0.0f},
      {"tipped chassis on level ground", 0.0f, 0.0f, 0.0f, 0.0f, true, 0.2f, -0.2f},
      {"ground roll is smoothed", 0.0f, 1.0f, 0.0f, 0.0f, true, 0.0f, 0.1f},
      {"leaning into a turn at speed", 0.0f, 0.0f, 0.5f, 10.0f, true, 0.0f, 0.1f},
      {"half the lean at half the lean speed", 0.0f, 0.0f, 0.5f, 2.5f, true, 0.0f, 0.05f},
      {"no lean in the air", 0.0f, 0.0f, 0.5f, 10.0f, false, 0.0f, 0.0f},
      {"lean and roll clamp to the larger", 0.3f, 0.3f, 0.5f, 10.0f, true, 0.0f, 0.3f},
  };
  for (const Case& c : cases) {
    HandlingState state;
    state.smoothedRoll = c.roll;
    state.steering = c.steering;
    EXPECT_NEAR(UpdateRollError(state, c.groundRoll, c.touching, c.speed, 0.2f, c.sinSideY), c.error, 1e-6f)
        << c.what;
  }
  EXPECT_EQ(PitchRestore(0.3f, 0.3f), 0.0f);
  EXPECT_NEAR(PitchRestore(1.5707964f, 0.0f), -20.0f, 1e-4f);  // nose up a full quarter: pushed down
  // The response is squared with its sign kept: half of a quarter turn gives a quarter of 20,
  // which is 5.
  EXPECT_NEAR(PitchRestore(-0.7853982f, 0.0f), 5.0f, 1e-4f);   // nose down: pushed up, squared
}

}  // namespace
}  // namespace qv
