// The vehicle's own drive components: automatic reverse, the engine curve, the gearing aimed at
// the top speed, gear changes and the suspension spring.
#include <gtest/gtest.h>

#include <vector>

#include "engine/physics/vehicle/Vehicle.h"

namespace qv {
namespace {

struct ReverseCase {
  const char* name;
  float y;             // brake − throttle
  float forwardSpeed;  // Bullet units per second
  bool reversingBefore;
  float accelerator;
  float brake;
  bool reversingAfter;
};

TEST(VehicleDrivetrain, AutomaticReverseTable) {
  const ReverseCase cases[] = {
      {"throttle drives forward", -1, 0, false, 1, 0, false},
      {"braking while rolling forward brakes", 1, 10, false, 0, 1, false},
      {"braking at a stop engages reverse", 1, 0.5f, false, 1, 0, true},
      {"braking while reversing drives backward", 0.6f, -5, true, 0.6f, 0, true},
      {"throttle while rolling backward brakes", -1, -5, true, 0, 1, true},
      {"throttle once stopped leaves reverse", -1, -0.5f, true, 1, 0, false},
      {"no input keeps the direction", 0, -5, true, 0, 0, true},
  };
  for (const ReverseCase& c : cases) {
    bool reversing = c.reversingBefore;
    AnalogStatus status;
    status.y = c.y;
    const DriverPedals pedals = UpdateDriverInput(reversing, status, c.forwardSpeed);
    EXPECT_FLOAT_EQ(pedals.accelerator, c.accelerator) << c.name;
    EXPECT_FLOAT_EQ(pedals.brake, c.brake) << c.name;
    EXPECT_EQ(pedals.reversing, c.reversingAfter) << c.name;
    EXPECT_EQ(reversing, c.reversingAfter) << c.name;
  }
}

EngineSetup TestEngine() {
  EngineSetup e;
  e.maxTorque = 400;
  e.minRpm = 1000;
  e.optimalRpm = 4000;
  e.maxRpm = 6000;
  e.torqueFactorAtMin = 0.5f;
  e.torqueFactorAtMax = 0.75f;
  e.resistanceAtMin = 0.1f;
  e.resistanceAtOptimal = 0.2f;
  e.resistanceAtMax = 0.4f;
  return e;
}

TEST(VehicleDrivetrain, EngineCurvePeaksAtTheOptimalSpeedAndStopsPastTheMaximum) {
  const EngineSetup e = TestEngine();
  const struct {
    float rpm;
    float factor;
  } points[] = {{500, 0.5f}, {1000, 0.5f}, {2500, 0.75f}, {4000, 1.0f}, {5000, 0.875f}, {6000, 0.75f}, {6001, 0.0f}};
  for (const auto& p : points) EXPECT_NEAR(EngineTorqueFactor(e, p.rpm), p.factor, 1e-5f) << p.rpm;
  // Full throttle: the curve alone. Let go: only the resistance, none at idle, growing with speed.
  EXPECT_FLOAT_EQ(EngineTorque(e, 1.0f, 4000), 400.0f);
  EXPECT_FLOAT_EQ(EngineTorque(e, 0.0f, 1000), 0.0f);
  EXPECT_LT(EngineTorque(e, 0.0f, 5000), EngineTorque(e, 0.0f, 3000));
  EXPECT_LT(EngineTorque(e, 0.0f, 3000), 0.0f);
}

TEST(VehicleDrivetrain, ThePrimaryRatioPutsTheTopGearAtMaximumRpmAtTheTopSpeed) {
  std::vector<VehicleWheelDesc> wheels(4);
  for (size_t i = 0; i < wheels.size(); ++i) {
    wheels[i].radius = i < 2 ? 30.0f : 40.0f;  // engine units
    wheels[i].torqueShare = i < 2 ? 0.0f : 0.5f;
  }
  const float gears[] = {3.0f, 2.0f, 0.9f};
  VehicleDesc desc;
  desc.wheelCount = 4;
  desc.wheels = wheels.data();
  desc.gearCount = 3;
  desc.gearRatios = gears;
  desc.engineMaxRpm = 7000;
  desc.topSpeedMph = 120;
  desc.reverseGearRatio = 3.0f;
  const TransmissionSetup setup = MakeTransmissionSetup(desc);
  TransmissionState top;
  top.gear = 2;
  // Only the driven wheels' radius (0.4) counts: at the top speed they spin at v / r.
  const float wheelSpin = 120.0f * kMphToKit / 0.4f;
  EngineSetup engine;
  engine.maxRpm = 7000;
  EXPECT_NEAR(EngineRpm(engine, setup, top, false, wheelSpin), 7000.0f, 1.0f);

  // Nothing to aim at: a ratio of 1.
  EXPECT_EQ(PrimaryTransmissionRatio(0.0f, 0.4f, 7000, 0.9f), 1.0f);
  EXPECT_EQ(PrimaryTransmissionRatio(50.0f, 0.0f, 7000, 0.9f), 1.0f);
  EXPECT_EQ(PrimaryTransmissionRatio(50.0f, 0.4f, 7000, 0.0f), 1.0f);
  // Reverse turns the wheels the other way.
  EXPECT_LT(TotalRatio(setup, top, true), 0.0f);
}

TEST(VehicleDrivetrain, GearsChangeOneAtATimeAndNeverWhileTheClutchIsOut) {
  TransmissionSetup setup;
  setup.gearCount = 3;
  setup.gearRatios = {3.0f, 2.0f, 1.0f};
  setup.upShiftRpm = 5000;
  setup.downShiftRpm = 2000;
  setup.clutchDelay = 0.2f;
  TransmissionState state;
  const float dt = 0.05f;

  UpdateGear(setup, state, 5500, false, dt);
  EXPECT_EQ(state.gear, 1);
  EXPECT_FLOAT_EQ(state.clutchTimer, 0.2f);
  UpdateGear(setup, state, 5500, false, dt);  // the clutch is still out
  EXPECT_EQ(state.gear, 1);
  for (int i = 0; i < 4; ++i) UpdateGear(setup, state, 3000, false, dt);
  EXPECT_EQ(state.gear, 1);  // between the shift points
  UpdateGear(setup, state, 5500, false, dt);
  EXPECT_EQ(state.gear, 2);
  for (int i = 0; i < 4; ++i) UpdateGear(setup, state, 5500, false, dt);
  EXPECT_EQ(state.gear, 2);  // the top gear stays
  for (int i = 0; i < 5; ++i) UpdateGear(setup, state, 1500, false, dt);
  EXPECT_EQ(state.gear, 1);
  UpdateGear(setup, state, 1500, true, dt);
  EXPECT_EQ(state.gear, 0);  // reverse has its own ratio
}

TEST(VehicleDrivetrain, TheSpringDampsWithTheDampingOfItsDirectionAndNeverPulls) {
  VehicleWheelDesc wheel;
  wheel.suspensionStrength = 50;
  wheel.dampingCompressing = 4;
  wheel.dampingRelaxing = 2;
  EXPECT_FLOAT_EQ(SuspensionForce(wheel, 0.1f, 0.0f, 10.0f), 50.0f);
  EXPECT_FLOAT_EQ(SuspensionForce(wheel, 0.1f, 0.5f, 10.0f), 70.0f);
  EXPECT_FLOAT_EQ(SuspensionForce(wheel, 0.1f, -0.5f, 10.0f), 40.0f);
  EXPECT_FLOAT_EQ(SuspensionForce(wheel, 0.01f, -2.0f, 10.0f), 0.0f);
}

}  // namespace
}  // namespace qv
