// A four-wheel car on a flat fixed mesh: properties of its resting, driving, steering, launching
// and boosting, each measured over a few simulated seconds with tolerances.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/physics/vehicle/VehicleTestSupport.h"

namespace qv::test {
namespace {

constexpr int kChannelSpeed = 1;
constexpr int kChannelForwardSpeed = 2;
constexpr int kChannelRpm = 3;
constexpr int kChannelGear = 4;
constexpr int kChannelBoostFull = 10;
constexpr int kChannelBoostActive = 11;
constexpr int kChannelYawRate = 13;
constexpr int kChannelFirstSuspension = 14;

// A stalled frame is split into a few long substeps; the springs must not throw the car off the
// ground on them: at most a gentle lift back to the springs' rest length (a few centimetres).
TEST(VehicleScene, AStalledFrameSplitIntoLongSubstepsDoesNotThrowTheCar) {
  for (const float frameSeconds : {1.0f / 60.0f, 4.0f / 60.0f, 8.0f / 60.0f, 16.0f / 60.0f}) {
    CarScene scene;
    CarSetup setup;
    BodyPtr chassis;
    HandlePtr car = scene.Car(setup, chassis);
    ASSERT_NE(car, nullptr);
    car->SetInput(0, 1, 0, 0, 0, 0);
    scene.simulation.Step(frameSeconds, kFrame, 2);
    scene.simulation.Step(kFrame, kFrame, 2);
    Vec3 position, velocity;
    car->GetChassisPosition(&position);
    car->GetChassisVelocity(&velocity);
    EXPECT_LT(velocity.y, 200.0f) << "frame of " << frameSeconds << " s";
    EXPECT_LT(position.y, 115.0f) << "frame of " << frameSeconds << " s";
  }
}

TEST(VehicleScene, AnIdleCarRestsOnItsSpringsAtTheirStaticLoadAndSleeps) {
  CarScene scene;
  CarSetup setup;
  BodyPtr chassis;
  HandlePtr car = scene.Car(setup, chassis);
  ASSERT_NE(car, nullptr);
  scene.StepFor(1.5f);
  Vec3 before;
  car->GetChassisPosition(&before);
  scene.StepFor(0.5f);

  // Four springs carry the car: each is compressed by g / (4 × strength).
  const float compression = 9.8f / (4.0f * kSpringStrength);
  const float expected = (kRestLength - compression) / kRestLength * 100.0f;
  car->UpdateWheelData();
  // A slight tilt of the resting chassis shares the load unevenly; the mean carries it all.
  float mean = 0.0f;
  for (int wheel = 0; wheel < 4; ++wheel) {
    const float length = car->GetValue(kChannelFirstSuspension + wheel);
    EXPECT_NEAR(length, expected, 2.0f) << "wheel " << wheel;
    mean += length / 4.0f;
    VehicleWheelPlacement placement;
    EXPECT_TRUE(car->GetWheelContact(wheel, &placement)) << "wheel " << wheel;
    EXPECT_NEAR(placement.normal.y, 1.0f, 1e-4f);
    EXPECT_NEAR(placement.point.y, 5.0f, 0.01f);  // 0.05 above the ground, engine units
  }
  EXPECT_NEAR(mean, expected, 0.3f);
  // At rest: the chassis stays where it is (engine units).
  Vec3 after;
  car->GetChassisPosition(&after);
  EXPECT_NEAR(after.x, before.x, 0.5f);
  EXPECT_NEAR(after.y, before.y, 0.5f);
  EXPECT_NEAR(after.z, before.z, 0.5f);

  // Left alone, Bullet puts the chassis to sleep; zero input leaves it asleep, a little throttle wakes it.
  scene.StepFor(3.0f);
  btRigidBody& body = *chassis->GetKitBody();
  ASSERT_FALSE(body.isActive());
  car->SetInput(0, 0, 0, 0, 0, 0);
  EXPECT_FALSE(body.isActive());
  car->SetInput(0, 0.1f, 0, 0, 0, 0);
  EXPECT_TRUE(body.isActive());
}

TEST(VehicleScene, FullThrottleAcceleratesWithRisingRpmAndShiftsUpAtTheUpShiftSpeed) {
  CarScene scene;
  CarSetup setup;
  BodyPtr chassis;
  HandlePtr car = scene.Car(setup, chassis);
  ASSERT_NE(car, nullptr);
  scene.StepFor(0.5f);

  car->SetInput(0, 1, 0, 0, 0, 0);
  float lastSpeed = car->GetValue(kChannelForwardSpeed);
  float lastRpm = car->GetValue(kChannelRpm);
  int topGear = 0;
  float shiftRpm = 0.0f;  // the engine speed that made the last up-shift, until the next frame
  for (int frame = 0; frame < 180; ++frame) {
    scene.StepFor(kFrame);
    const float speed = car->GetValue(kChannelForwardSpeed);
    const float rpm = car->GetValue(kChannelRpm);
    const int gear = static_cast<int>(car->GetValue(kChannelGear));
    if (shiftRpm > 0.0f) {
      EXPECT_LT(rpm, shiftRpm * 0.9f) << "frame " << frame;  // a higher gear turns the engine slower
      shiftRpm = 0.0f;
    } else if (gear == topGear && frame > 0 && car->Vehicle().Gearbox().clutchTimer == 0.0f) {
      EXPECT_GE(rpm, lastRpm - 1.0f) << "frame " << frame;  // rising within a gear, the clutch in
    }
    if (gear > topGear) {
      // The engine speed of the step that shifted: past the up-shift speed by at most one step's rise.
      EXPECT_GT(rpm, setup.desc.upShiftRpm) << "frame " << frame;
      EXPECT_LT(rpm, setup.desc.upShiftRpm * 1.05f) << "frame " << frame;
      shiftRpm = rpm;
      topGear = gear;
    }
    if (frame % 30 == 29) {
      EXPECT_GT(speed, lastSpeed) << "frame " << frame;  // faster every half second
      lastSpeed = speed;
    }
    lastRpm = rpm;
  }
  EXPECT_GE(topGear, 1);
}

struct SteerCase {
  const char* name;
  float steer;
  float yawSign;
};

class VehicleSteering : public testing::TestWithParam<SteerCase> {};

TEST_P(VehicleSteering, SteeringTurnsTheCarTheWayTheDriverSteers) {
  const SteerCase& c = GetParam();
  CarScene scene;
  CarSetup setup;
  BodyPtr chassis;
  HandlePtr car = scene.Car(setup, chassis);
  ASSERT_NE(car, nullptr);
  scene.StepFor(0.3f);
  car->SetInput(0, 0.6f, 0, 0, 0, 0);
  scene.StepFor(1.0f);
  car->SetInput(c.steer, 0.6f, 0, 0, 0, 0);
  scene.StepFor(1.0f);
  // Steering right (+1) about the up axis y is a negative yaw for a car facing +z.
  EXPECT_GT(car->GetValue(kChannelYawRate) * c.yawSign, 0.2f);
  EXPECT_GT(car->GetValue(kChannelSpeed), 100.0f);
}

INSTANTIATE_TEST_SUITE_P(BothWays, VehicleSteering,
                         testing::Values(SteerCase{"right", 1.0f, -1.0f}, SteerCase{"left", -1.0f, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Forward speed (engine units) 0.4 s after the brake is let go, from a hold of throttle and brake
// of the given length.
float SpeedAfterRelease(float holdSeconds) {
  CarScene scene;
  CarSetup setup;
  BodyPtr chassis;
  HandlePtr car = scene.Car(setup, chassis);
  EXPECT_NE(car, nullptr);
  scene.StepFor(0.5f);
  car->SetInput(0, 1, 1, 0, 0, 0);
  scene.StepFor(holdSeconds);
  EXPECT_LT(car->GetValue(kChannelSpeed), 50.0f);  // held in place while charging
  if (holdSeconds > 0.0f) {
    EXPECT_NEAR(car->Vehicle().Handling().launchCharge, std::min(holdSeconds / setup.desc.launch.chargeTime, 1.0f),
                0.1f);
  }
  car->SetInput(0, 1, 0, 0, 0, 0);
  scene.StepFor(0.4f);
  // The charge drains over the discharge time (0.5 s) once the brake is let go.
  EXPECT_NEAR(car->Vehicle().Handling().launchCharge, holdSeconds > 0.0f ? 0.2f : 0.0f, 0.05f);
  return car->GetValue(kChannelForwardSpeed);
}

TEST(VehicleScene, ThrottleAndBrakeChargeALaunchThatTheReleaseSpends) {
  const float plain = SpeedAfterRelease(0.0f);
  const float launched = SpeedAfterRelease(1.2f);
  // The charge pushes 20 m/s² at full charge, decaying over half a second.
  EXPECT_GT(launched, plain + 150.0f);
}

TEST(VehicleScene, ABoostSpendsItsChargeThenRechargesAfterTheCoolDown) {
  CarScene scene;
  CarSetup setup;
  BodyPtr chassis;
  HandlePtr car = scene.Car(setup, chassis);
  ASSERT_NE(car, nullptr);
  scene.StepFor(0.5f);
  const float total = BoostTotalCharge(setup.desc.boost);
  EXPECT_EQ(car->GetValue(kChannelBoostFull), 1.0f);

  car->SetInput(0, 0, 0, 0, 1, 0);
  scene.StepFor(0.5f);
  EXPECT_EQ(car->GetValue(kChannelBoostActive), 1.0f);
  EXPECT_NEAR(car->Vehicle().Handling().boostCharge, total - 0.5f, 0.05f);
  EXPECT_GT(car->GetValue(kChannelForwardSpeed), 300.0f);  // ~10 m/s² for half a second

  car->SetInput(0, 0, 0, 0, 0, 0);
  scene.StepFor(0.3f);  // cooling down: nothing comes back yet
  EXPECT_EQ(car->GetValue(kChannelBoostActive), 0.0f);
  EXPECT_NEAR(car->Vehicle().Handling().boostCharge, total - 0.5f, 0.05f);
  scene.StepFor(1.0f);  // cooled down after 0.5 s, then back at total / recharge time per second
  EXPECT_EQ(car->GetValue(kChannelBoostFull), 1.0f);
}

TEST(VehicleScene, AirLevellingTurnsARolledCarTowardLevelAfterHalfASecondInTheAir) {
  CarScene scene;
  CarSetup setup;
  BodyPtr chassis;
  HandlePtr car = scene.Car(setup, chassis, {0, 1500, 0});  // about 1.7 s of falling
  ASSERT_NE(car, nullptr);
  const float roll = 0.35f;  // radians about the forward axis
  chassis->SetTransform(RigidTransform({0, 1500, 0}, Quaternion{0, 0, std::sin(roll / 2), std::cos(roll / 2)}));
  const auto sideY = [&] { return chassis->GetKitBody()->getWorldTransform().getBasis().getColumn(0).y(); };
  scene.StepFor(0.5f);
  // The levelling pulls like a spring toward level: the roll swings through zero and back without
  // growing (pushed the wrong way, the car would roll over).
  ASSERT_GT(sideY(), 0.2f);
  float lowest = sideY();
  float highest = sideY();
  for (int frame = 0; frame < 66; ++frame) {
    scene.StepFor(kFrame);
    lowest = std::min(lowest, sideY());
    highest = std::max(highest, sideY());
  }
  for (int wheel = 0; wheel < 4; ++wheel) ASSERT_FALSE(car->Vehicle().Wheel(wheel).touching);
  EXPECT_LT(lowest, 0.0f);
  EXPECT_LT(highest, 0.6f);
}

}  // namespace
}  // namespace qv::test

