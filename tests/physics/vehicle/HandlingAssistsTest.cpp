/*
 * Steps the driving assists through time: handbrake, steering, wheel spin, launch and boost. Each
 * update function reads the driver's input and the car's motion, changes the HandlingState passed
 * in, and returns what to apply in this step. The tests therefore depend on how often and in which
 * order they call an update, and they turn seconds into loops of 1/60 s steps. Expected impulses
 * are a strength times mass times step, so 20 * 1200 / 60 gives 400.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/physics/vehicle/Vehicle.h"

namespace qv {
namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr float kMass = 1200.0f;

// Pressing sets the value to 1 at once, and releasing takes off 1 per second. The last call would
// go to -1.25 and must stop at 0.
TEST(HandlingAssists, HandbrakeIsFullWhileHeldAndFadesOverASecond) {
  HandlingState state;
  UpdateHandbrake(state, true, kStep);
  EXPECT_EQ(state.handbrake, 1.0f);
  UpdateHandbrake(state, false, 0.25f);
  EXPECT_FLOAT_EQ(state.handbrake, 0.75f);
  UpdateHandbrake(state, false, 2.0f);
  EXPECT_EQ(state.handbrake, 0.0f);
}

// The three response values differ, so each yields its own retention and a test can tell which one
// was applied. Angles are given in degrees here and come out of the update in radians.
SteeringSetup TestSteering() {
  VehicleDesc desc;
  desc.maxSteerAngleAtRest = 30.0f;
  desc.maxSteerAngleAtTopSpeed = 10.0f;
  desc.steerResponseAtRest = 0.2f;
  desc.steerResponseAtTopSpeed = 2.0f;
  desc.steerResponseReturning = 0.05f;
  return MakeSteeringSetup(desc);
}

TEST(HandlingAssists, SteeringWithoutATopSpeedUsesTheTopSpeedAngleAndResponse) {
  const SteeringSetup setup = TestSteering();
  HandlingState state;
  // A top speed of 0 gives a ratio that counts as full speed and not as standstill, which is why
  // 10 degrees and the top speed response are expected below.
  const float ratio = SpeedRatioClamped(0.0f, 0.0f);  // no top speed set
  const SteeringResult result = UpdateSteering(state, setup, 1.0f, ratio, kStep);
  EXPECT_NEAR(result.maxAngle, 10.0f * 0.017453292f, 1e-6f);
  // One 1/60 s step from 0 toward 1 moves by 1 − retention.
  EXPECT_NEAR(state.steering, 1.0f - SteerRate(2.0f), 1e-5f);
  EXPECT_NEAR(result.mainAngle, state.steering * result.maxAngle, 1e-6f);
}

// Retention is the share of the gap between current steering and input that is left after one
// step. With a retention of 0.9, steering at 0.5 with input 1 would move to 0.55. Steering back
// across the centre blends towards the returning value: halfway for -0.5, completely for a full
// swing from 1 to -1.
TEST(HandlingAssists, SteeringRetentionTable) {
  const SteeringSetup setup = TestSteering();
  struct Case {
    const char* what;
    float current, x, handbrake, retention;
  };
  const Case cases[] = {
      {"centred input returns", 0.5f, 0.05f, 0.0f, setup.retentionReturning},
      {"same side at rest", 0.5f, 1.0f, 0.0f, setup.retentionAtRest},
      {"full counter-steer returns", 1.0f, -1.0f, 0.0f, setup.retentionReturning},
      {"half counter-steer blends", -0.5f, 1.0f, 0.0f, (setup.retentionAtRest + setup.retentionReturning) / 2},
      {"handbrake quickens", 0.5f, 1.0f, 1.0f, setup.retentionAtRest * 0.975f},
  };
  for (const Case& c : cases) {
    HandlingState state;
    state.steering = c.current;
    state.handbrake = c.handbrake;
    UpdateSteering(state, setup, c.x, 0.0f, kStep);
    // Turns the new steering back into the share of the gap that was closed. A row needs an input
    // that differs from its starting value, or this divides by zero.
    const float moved = (state.steering - c.current) / (c.x - c.current);
    EXPECT_NEAR(moved, 1.0f - c.retention, 1e-4f) << c.what;
  }
}

// Common starting point of the spin tests: half steering, level car, throttle down. The order in
// the constructor matters, because the spin is meant to start from a fresh press and needs one
// step without input before the throttle goes on.
struct SpinRun {
  HandlingState state;
  VehicleInputs in;
  SpinInputs chassis;
  float limitMph = 20.0f;

  SpinRun() {
    state.steering = 0.5f;
    chassis.forwardSpeed = 0.0f;
    UpdateSpinAssist(state, in, chassis, limitMph, kStep);  // nothing pressed: the hold timer resets
    in.throttle = 1.0f;
  }
  float Step() { return UpdateSpinAssist(state, in, chassis, limitMph, kStep); }
};

TEST(HandlingAssists, FlooringItWhileSteeringSpinsTheWheelsUntilTheSteeringStraightens) {
  SpinRun run;
  run.in.brake = 0.0f;
  run.chassis.forwardSpeed = 0.1f;  // moving forward: the throttle drives
  // The return value is the step times 10 times the steering, 0.5 / 6 or about 0.083, while the
  // stored amount equals the steering itself.
  EXPECT_NEAR(run.Step(), kStep * 10.0f * 0.5f, 1e-6f);
  EXPECT_NEAR(run.state.spinAmount, 0.5f, 1e-6f);
  for (int i = 0; i < 30; ++i) run.Step();  // held past the hold window, still steering: the spin stays
  EXPECT_NEAR(run.state.spinAmount, 0.5f, 1e-6f);
  // Straightening ends the spin at once and clears the stored amount; there is no fade.
  run.state.steering = 0.1f;
  EXPECT_EQ(run.Step(), 0.0f);
  EXPECT_EQ(run.state.spinAmount, 0.0f);
}

// Each row breaks one condition and leaves the others as in the run that does spin. An up value of
// 0.95 is a tilt of about 18 degrees, past the limit at cos 15° = 0.966. The last speed is 20 mph
// in metres per second, about 8.94, plus a little.
TEST(HandlingAssists, NoSpinWhenTheCarIsTippedBrakedOnTheHandbrakeOrTooFast) {
  struct Case {
    const char* what;
    float upY, brake, handbrake, speed;
  };
  const Case cases[] = {
      {"tipped past 15 degrees", 0.95f, 0.0f, 0.0f, 0.0f},
      {"braking too", 1.0f, 0.5f, 0.0f, 0.0f},
      {"on the handbrake", 1.0f, 0.0f, 0.5f, 0.0f},
      {"above the spin speed", 1.0f, 0.0f, 0.0f, 20.0f * 0.44704f + 0.1f},
  };
  for (const Case& c : cases) {
    SpinRun run;
    run.chassis.forwardSpeed = 0.1f;
    run.chassis.upY = c.upY;
    run.chassis.speed = c.speed;
    run.in.brake = c.brake;
    run.state.handbrake = c.handbrake;
    EXPECT_EQ(run.Step(), 0.0f) << c.what;
    EXPECT_EQ(run.state.spinAmount, 0.0f) << c.what;
  }
}

VehicleLaunchDesc TestLaunch() {
  VehicleLaunchDesc launch;
  launch.chargeTime = 2.0f;
  launch.dischargeTime = 0.5f;
  launch.strength = 8.0f;
  launch.wobbleAmplitude = 1.0f;
  launch.wobbleFrequency = 3.0f;
  return launch;
}

// Throttle and brake together charge the launch, and releasing the brake spends it. Charging 60
// steps is 1 s of the 2 s charge time, so 0.5; the next 120 steps would reach 1.5 and are held at
// 1.
TEST(HandlingAssists, LaunchChargesOverTheChargeTimeThenPushesWhileTheChargeDecays) {
  const VehicleLaunchDesc launch = TestLaunch();
  HandlingState state;
  VehicleInputs in;
  in.throttle = 1.0f;
  in.brake = 1.0f;
  for (int i = 0; i < 60; ++i) {
    const LaunchResult r = UpdateLaunch(state, launch, in, 0.0f, true, true, kMass, kStep);
    ASSERT_TRUE(r.charging);
    EXPECT_EQ(r.holdFactor, 1.0f);
    EXPECT_EQ(r.pushImpulse, 0.0f);
  }
  EXPECT_NEAR(state.launchCharge, 0.5f, 1e-4f);
  for (int i = 0; i < 120; ++i) UpdateLaunch(state, launch, in, 0.0f, true, true, kMass, kStep);
  EXPECT_EQ(state.launchCharge, 1.0f);

  in.brake = 0.0f;
  // Starts one above the largest possible push, 8 * 1200 / 60 = 160, so the first push also passes
  // the strictly-smaller check that proves the decay.
  float lastPush = launch.strength * kMass * kStep + 1.0f;
  int pushes = 0;
  for (int i = 0; i < 60; ++i) {
    const LaunchResult r = UpdateLaunch(state, launch, in, 10.0f, true, true, kMass, kStep);
    EXPECT_FALSE(r.charging);
    // A push of zero marks the end of the discharge. The loop allows 60 steps, twice what is
    // needed, so a discharge that runs too long shows up in the count of pushes.
    if (r.pushImpulse == 0.0f) break;
    EXPECT_LT(r.pushImpulse, lastPush);
    lastPush = r.pushImpulse;
    ++pushes;
  }
  EXPECT_EQ(state.launchCharge, 0.0f);
  EXPECT_NEAR(pushes, 30, 1);  // the discharge time, 0.5 s
  EXPECT_EQ(state.launchWobbleTime, 0.0f);
}

// Zero times must not lead to a division by zero: the charge fills in one step and is spent in one
// step, still giving a push.
TEST(HandlingAssists, LaunchEdgeTimesAndARollingCar) {
  VehicleLaunchDesc launch = TestLaunch();
  launch.chargeTime = 0.0f;
  launch.dischargeTime = 0.0f;
  HandlingState state;
  VehicleInputs in{1.0f, 1.0f};
  UpdateLaunch(state, launch, in, 0.0f, true, false, kMass, kStep);
  EXPECT_EQ(state.launchCharge, 1.0f);  // no charge time: full at once
  in.brake = 0.0f;
  EXPECT_GT(UpdateLaunch(state, launch, in, 0.0f, true, false, kMass, kStep).pushImpulse, 0.0f);
  EXPECT_EQ(state.launchCharge, 0.0f);  // no discharge time: spent in one push

  // At a speed of 6 the car still counts as charging, but it is not held and builds no charge. Off
  // the ground it does not charge at all.
  HandlingState rolling;
  const LaunchResult r = UpdateLaunch(rolling, TestLaunch(), VehicleInputs{1.0f, 1.0f}, 6.0f, true, true, kMass, kStep);
  EXPECT_TRUE(r.charging);
  EXPECT_EQ(r.holdFactor, 0.0f);
  EXPECT_EQ(rolling.launchCharge, 0.0f);

  HandlingState airborne;
  EXPECT_FALSE(UpdateLaunch(airborne, TestLaunch(), VehicleInputs{1.0f, 1.0f}, 0.0f, false, true, kMass, kStep).charging);
}

// The three phases add up to the full charge, which is counted in seconds of boost. Half of it, 2
// s, is needed to start, and 8 s of recharging restores it at 4 / 8 = 0.5 per second.
VehicleBoostDesc TestBoost() {
  VehicleBoostDesc boost;
  boost.startPhase = 1.0f;
  boost.blendPhase = 1.0f;
  boost.endPhase = 2.0f;  // total 4 s of boost
  boost.startForce = 20.0f;
  boost.endForce = 10.0f;
  boost.rechargeTime = 8.0f;
  boost.coolDownTime = 1.0f;
  boost.minimumStartFraction = 0.5f;
  boost.speedLimitMph = 100.0f;
  boost.frontImpulseFactor = 2.0f;
  boost.rearImpulseFactor = 3.0f;
  return boost;
}

// One state goes through spending, cooling down and recharging, so each stage starts from the
// charge the previous one left. The lifts are negative, which presses the car down: 3 * 1200 / 60
// = 60 at the rear and 40 at the front.
TEST(HandlingAssists, BoostSpendsItsChargeThenRechargesAfterTheCoolDown) {
  const VehicleBoostDesc boost = TestBoost();
  VehicleDesc desc;
  desc.boost = boost;
  HandlingState state = MakeHandlingState(desc);
  EXPECT_EQ(state.boostCharge, 4.0f);
  BoostInputs in;
  in.allWheelsTouching = true;

  BoostResult first = UpdateBoost(state, boost, 1.0f, in, kMass, kStep);
  EXPECT_TRUE(state.boostActive);
  EXPECT_NEAR(first.forwardImpulse, 20.0f * kMass * kStep, 1e-3f);
  EXPECT_NEAR(first.rearLift, -3.0f * kMass * kStep, 1e-3f);
  EXPECT_NEAR(first.frontLift, -2.0f * kMass * kStep, 1e-3f);
  // Counts from 1 because the first step was taken above. Together they make 60 steps, one second
  // of boost, and leave 3 of 4.
  for (int i = 1; i < 60; ++i) UpdateBoost(state, boost, 1.0f, in, kMass, kStep);
  EXPECT_NEAR(state.boostCharge, 3.0f, 1e-4f);

  in.speed = 100.0f * 0.44704f;  // at the boost speed limit: no push, still spent
  EXPECT_EQ(UpdateBoost(state, boost, 1.0f, in, kMass, kStep).forwardImpulse, 0.0f);
  EXPECT_LT(state.boostCharge, 3.0f);
  const float spent = state.boostCharge;

  // These 60 steps are the 1 s cool-down, during which the charge stands still. The recharge
  // begins in the next loop.
  for (int i = 0; i < 60; ++i) UpdateBoost(state, boost, 0.0f, in, kMass, kStep);
  EXPECT_FALSE(state.boostActive);
  EXPECT_NEAR(state.boostCharge, spent, 1e-3f);  // cooling down
  for (int i = 0; i < 60; ++i) UpdateBoost(state, boost, 0.0f, in, kMass, kStep);
  // A full second would add 0.5; the margin of 0.05 allows for the step on which the cool-down
  // runs out.
  EXPECT_GT(state.boostCharge, spent + 0.45f);  // 4 / 8 per second
  for (int i = 0; i < 600; ++i) UpdateBoost(state, boost, 0.0f, in, kMass, kStep);
  EXPECT_EQ(state.boostCharge, 4.0f);
}

// A press that is refused stays refused for as long as it is held, even after ten seconds have
// brought the charge past the required 2. One step with the input at 0 is what arms the next
// press.
TEST(HandlingAssists, ABoostPressedWithTooLittleChargeWaitsForAFreshPress) {
  const VehicleBoostDesc boost = TestBoost();
  HandlingState state;
  state.boostCharge = 1.0f;  // below half of 4
  BoostInputs in;
  UpdateBoost(state, boost, 1.0f, in, kMass, kStep);
  EXPECT_FALSE(state.boostActive);
  for (int i = 0; i < 600; ++i) UpdateBoost(state, boost, 1.0f, in, kMass, kStep);  // held while recharging
  ASSERT_GE(state.boostCharge, 2.0f);
  EXPECT_FALSE(state.boostActive);
  UpdateBoost(state, boost, 0.0f, in, kMass, kStep);
  UpdateBoost(state, boost, 1.0f, in, kMass, kStep);
  EXPECT_TRUE(state.boostActive);
}

TEST(HandlingAssists, AnEmptyBoostStopsWhileHeld) {
  const VehicleBoostDesc boost = TestBoost();
  HandlingState state;
  state.boostCharge = 4.0f;
  BoostInputs in;
  int active = 0;
  // The first pass has to run before the active flag means anything, hence the test for i == 0.
  // The limit of 300 steps ends the loop if the boost never stops; 4 s of charge should take about
  // 240.
  for (int i = 0; i < 300 && (i == 0 || state.boostActive); ++i) {
    UpdateBoost(state, boost, 1.0f, in, kMass, kStep);
    active += state.boostActive ? 1 : 0;
  }
  EXPECT_FALSE(state.boostActive);
  EXPECT_NEAR(active, 240, 1);
}

// Sliding sideways fills the accumulator up to its maximum of 0.5. At half the top speed the push
// is 0.25 * 1200 * 6 / 60 = 30. Without a top speed there is no push, although the accumulator is
// kept.
TEST(HandlingAssists, DriftAccumulatorIsClampedAndPushesBelowTheTopSpeed) {
  VehicleBoostDesc boost = TestBoost();
  boost.driftGain = 1.0f;
  boost.driftMaximum = 0.5f;
  boost.driftBoostStrength = 6.0f;
  HandlingState state;
  BoostInputs in;
  in.sideSpeed = 10.0f;
  in.topSpeedSet = true;
  in.throttle = 1.0f;
  in.speedRatio = 0.5f;
  for (int i = 0; i < 120; ++i) UpdateBoost(state, boost, 0.0f, in, kMass, kStep);
  EXPECT_EQ(state.driftAccumulator, 0.5f);
  EXPECT_NEAR(UpdateBoost(state, boost, 0.0f, in, kMass, kStep).driftImpulse, 0.25f * kMass * 6.0f * kStep, 1e-3f);

  in.topSpeedSet = false;
  EXPECT_EQ(UpdateBoost(state, boost, 0.0f, in, kMass, kStep).driftImpulse, 0.0f);
  in.sideSpeed = 0.0f;
  // From 0.5 the accumulator is empty after about 30 steps; the rest show that it stays at 0.
  for (int i = 0; i < 60; ++i) UpdateBoost(state, boost, 0.0f, in, kMass, kStep);
  EXPECT_EQ(state.driftAccumulator, 0.0f);  // bleeds away at one per second
}

// At 1.5 times the top speed the drag is 2 * 1200 / 60 = 40. Exactly at the top speed there is
// none, so the limit itself does not count as over.
TEST(HandlingAssists, OverSpeedDragSlowsOnlyAnUnboostedCarAboveTheTopSpeed) {
  VehicleBoostDesc boost = TestBoost();
  boost.overSpeedDrag = 2.0f;
  struct Case {
    float ratio, boostInput, drag;
  };
  const Case cases[] = {
      {1.5f, 0.0f, 2.0f * kStep * kMass},
      {1.0f, 0.0f, 0.0f},
      {1.5f, 1.0f, 0.0f},  // boosting
  };
  for (const Case& c : cases) {
    HandlingState state;
    // Full charge, so that the boosting row can start its boost and the missing drag is due to
    // that and not to a refused press.
    state.boostCharge = 4.0f;
    BoostInputs in;
    in.speedRatio = c.ratio;
    in.speed = 1.0f;
    EXPECT_NEAR(UpdateBoost(state, boost, c.boostInput, in, kMass, kStep).dragFactor, c.drag, 1e-4f)
        << c.ratio << " " << c.boostInput;
  }
}

}  // namespace
}  // namespace qv
