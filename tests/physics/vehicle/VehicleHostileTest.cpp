// Vehicles made from descriptions and driven with inputs at the far edges of what validation
// lets through: whatever the figures, the chassis must keep finite motion and the handle must keep
// answering numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/physics/vehicle/VehicleTestSupport.h"

namespace qv::test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

bool Finite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

// Every number the chassis and the handle give out is finite.
void ExpectFiniteCar(CPhysicsVehicleHandle& car, const btRigidBody& body, const char* name) {
  EXPECT_TRUE(Finite(body.getLinearVelocity())) << name;
  EXPECT_TRUE(Finite(body.getAngularVelocity())) << name;
  EXPECT_TRUE(Finite(body.getCenterOfMassPosition())) << name;
  // Covers the channels from 0 to 18, whether or not a wheel stands behind them.
  for (int channel = 0; channel < 19; ++channel)
    EXPECT_TRUE(std::isfinite(car.GetValue(channel))) << name << " channel " << channel;
  // Wheels are counted by the vehicle and not by the setup, so a case may change the count without
  // touching this check.
  for (int wheel = 0; wheel < car.Vehicle().WheelCount(); ++wheel) {
    RigidTransform t;
    car.GetWheelTransform(wheel, &t);
    EXPECT_TRUE(std::isfinite(t.position.x) && std::isfinite(t.position.y) && std::isfinite(t.position.z) &&
                std::isfinite(t.rotation.w))
        << name << " wheel " << wheel;
  }
}

// The fields follow the order of SetInput's arguments, except that its fourth argument has no
// field here and is supplied by the tests.
struct InputCase {
  const char* name;
  float steer, throttle, brake, boost, pitch;
};

// Each bad value has to be replaced or clamped before it is combined with others. With throttle
// and brake both infinite, brake minus throttle would be NaN if the clamping came after the
// subtraction.
TEST(VehicleHostile, InputsThatAreNotNumbersOrOutOfRangeNeverReachTheChassis) {
  const InputCase cases[] = {
      {"steer NaN", kNaN, 1, 0, 0, 0},
      {"steer infinite", kInf, 1, 0, 0, 0},
      {"throttle NaN", 0.5f, kNaN, 0, 0, 0},
      {"throttle infinite", 0.5f, kInf, 0, 0, 0},
      {"throttle and brake infinite", 0, kInf, kInf, 0, 0},
      {"brake NaN", 0, 0, kNaN, 0, 0},
      {"boost NaN", 0, 1, 0, kNaN, 0},
      {"boost huge", 0, 1, 0, 1e30f, 0},
      {"pitch infinite", 0, 1, 0, 0, -kInf},
      {"pitch huge", 0, 1, 0, 0, 1e30f},
      {"throttle huge after a launch charge", 0, 1e30f, 0, 0, 0},
  };
  for (const InputCase& c : cases) {
    CarScene scene;
    CarSetup setup;
    // These gains and factors give the pitch and boost inputs a way to act on the chassis, so a
    // bad value that slipped through would show in its motion.
    setup.desc.rollPitch.enabled = 1;
    setup.desc.rollPitch.pitchGain = 1.0f;
    setup.desc.rollPitch.rollGain = 1.0f;
    setup.desc.rollPitch.airSteeringGain = 1.0f;
    setup.desc.boost.frontImpulseFactor = 1.0f;
    setup.desc.boost.rearImpulseFactor = 1.0f;
    BodyPtr chassis;
    HandlePtr car = scene.Car(setup, chassis);
    ASSERT_NE(car, nullptr);
    // Time for the car to settle on its wheels before the launch charge is built up.
    scene.StepFor(0.3f);
    // A launch charge first, so a throttle released into the push counts too.
    car->SetInput(0, 1, 1, 0, 0, 0);
    scene.StepFor(0.5f);
    car->SetInput(c.steer, c.throttle, c.brake, 0, c.boost, c.pitch);
    scene.StepFor(0.5f);
    ExpectFiniteCar(*car, *chassis->GetKitBody(), c.name);
    // The two bounds also catch NaN, since comparisons with NaN are false and both checks would
    // fail.
    EXPECT_GE(car->Vehicle().Status().y, -1.0f) << c.name;
    EXPECT_LE(car->Vehicle().Status().y, 1.0f) << c.name;
  }
}


// One change to an otherwise ordinary car. The scene is passed as well because the chassis mass
// belongs to the shape that the scene holds.
struct DescCase {
  const char* name;
  void (*change)(CarSetup&, CarScene&);
};

// These figures are finite and within the counts, so creation must succeed. It is then up to the
// vehicle code to cope with zero divisors, overflowing products and forces far too large for the
// mass.
TEST(VehicleHostile, ExtremeDescriptionsThatPassValidationKeepTheChassisFinite) {
  const DescCase cases[] = {
      {"wheel radius 0", [](CarSetup& s, CarScene&) { for (auto& w : s.wheels) w.radius = 0; }},
      {"suspension length 0", [](CarSetup& s, CarScene&) { for (auto& w : s.wheels) w.suspensionLength = 0; }},
      {"suspension length negative",
       [](CarSetup& s, CarScene&) { for (auto& w : s.wheels) w.suspensionLength = -50; }},
      {"gear ratios 0", [](CarSetup& s, CarScene&) { s.gears = {0, 0, 0, 0}; s.desc.reverseGearRatio = 0; }},
      {"top speed 0", [](CarSetup& s, CarScene&) { s.desc.topSpeedMph = 0; }},
      {"top speed negative", [](CarSetup& s, CarScene&) { s.desc.topSpeedMph = -50; }},
      {"top speed tiny, engine speed huge",
       [](CarSetup& s, CarScene&) { s.desc.topSpeedMph = 1e-30f; s.desc.engineMaxRpm = 1e30f; }},
      {"maximum RPM below minimum RPM",
       [](CarSetup& s, CarScene&) { s.desc.engineMinRpm = 6000; s.desc.engineMaxRpm = 1000; }},
      {"torque shares summing to 0",
       [](CarSetup& s, CarScene&) { s.wheels[2].torqueShare = 0.5f; s.wheels[3].torqueShare = -0.5f; }},
      {"torque shares nearly cancelling", [](CarSetup& s, CarScene&) {
         // The two shares add up to about 1.2e-7. The sum is not zero, so a plain test for zero
         // would miss it, yet dividing by it gives enormous values.
         s.wheels[2].torqueShare = 1.0f;
         s.wheels[3].torqueShare = -0.9999999f;
         s.wheels[3].radius = 1e-3f;
       }},
      {"no driven wheel", [](CarSetup& s, CarScene&) { for (auto& w : s.wheels) w.torqueShare = 0; }},
      {"hard points far outside the chassis",
       [](CarSetup& s, CarScene&) { for (auto& w : s.wheels) w.hardPoint = {w.hardPoint.x * 1000.0f, w.hardPoint.y, w.hardPoint.z * 1000.0f}; }},
      {"suspension strength huge", [](CarSetup& s, CarScene&) { for (auto& w : s.wheels) w.suspensionStrength = 1e30f; }},
      {"suspension damping huge", [](CarSetup& s, CarScene&) {
         // A damping force is the damping times the speed of the suspension, so even a slow
         // movement gives a force of a size no step can integrate sensibly.
         for (auto& w : s.wheels) w.dampingCompressing = w.dampingRelaxing = 1e30f;
       }},
      {"tyre grip huge", [](CarSetup& s, CarScene&) {
         for (auto& w : s.wheels) w.lateralGrip = w.longitudinalGrip = w.lateralGripOnInput = 1e30f;
       }},
      {"every wheel in the air with a landing probe of almost no length", [](CarSetup& s, CarScene&) {
         // Pointing the suspension upward keeps the wheels off the ground, which leaves the
         // landing probe to act.
         for (auto& w : s.wheels) w.suspensionDirection = {0, 1, 0};
         s.desc.landingProbeStrength = 1.0f;
         // Just above the smallest normal float. Dividing as little as 40 by it already exceeds
         // the float range.
         s.desc.landingProbeLength = 1e-37f;
       }},
      {"boost and launch without times", [](CarSetup& s, CarScene&) {
         // The default boost is restored first and only then given a start force, so a force is
         // asked for without the phases that would time it.
         s.desc.boost = VehicleBoostDesc{};
         s.desc.boost.startForce = 10.0f;
         // With both times at 0, charge progress cannot be worked out as elapsed time over total
         // time.
         s.desc.launch.chargeTime = 0;
         s.desc.launch.dischargeTime = 0;
       }},
      {"anti-roll without an angle limit",
       [](CarSetup& s, CarScene&) { s.desc.antiRollStrength = 1e30f; s.desc.antiRollAngleLimit = 0; }},
      {"chassis mass tiny", [](CarSetup&, CarScene& scene) { scene.chassisShape = BoxShape({100, 40, 200}, 1e-6f); }},
      {"chassis mass huge", [](CarSetup&, CarScene& scene) { scene.chassisShape = BoxShape({100, 40, 200}, 1e9f); }},
      {"chassis mass 1e15", [](CarSetup&, CarScene& scene) { scene.chassisShape = BoxShape({100, 40, 200}, 1e15f); }},
      {"chassis mass at the float limit",
       [](CarSetup&, CarScene& scene) { scene.chassisShape = BoxShape({100, 40, 200}, 3e38f); }},
      {"chassis mass 0", [](CarSetup&, CarScene& scene) { scene.chassisShape = BoxShape({100, 40, 200}, 0.0f); }},
  };
  for (const DescCase& c : cases) {
    CarScene scene;
    CarSetup setup;
    setup.desc.rollPitch.enabled = 1;
    setup.desc.rollPitch.pitchGain = 1.0f;
    setup.desc.rollPitch.rollGain = 1.0f;
    setup.desc.rollPitch.airSteeringGain = 1.0f;
    // The probe is switched on for all cases; the one about a tiny probe length overrides these
    // values.
    setup.desc.landingProbeStrength = 1.0f;
    setup.desc.landingProbeLength = 0.5f;
    // Runs after the common settings so that a case can override them, and before the car is made,
    // because creation reads the description and the chassis shape.
    c.change(setup, scene);
    BodyPtr chassis;
    HandlePtr car = scene.Car(setup, chassis);
    // A null handle would mean that the description was refused, and the case would then no longer
    // test what it is meant to.
    ASSERT_NE(car, nullptr) << c.name;
    // The order matters: the launch row follows the row that holds throttle and brake together, so
    // the charge built up there is released into the push. Reverse comes last and has to work
    // against the speed gained before.
    const InputCase drive[] = {
        {"idle", 0, 0, 0, 0, 0}, {"floored while steering", 0.8f, 1, 0, 0, 0}, {"launch charge", 0, 1, 1, 0, 0},
        {"launch", -0.5f, 1, 0, 1, 0.5f}, {"reverse", 1, 0, 1, 0, -1},
    };
    for (const InputCase& d : drive) {
      // The fourth argument is on only in the reverse row, the one row that steers by more than
      // 0.9.
      car->SetInput(d.steer, d.throttle, d.brake, d.steer > 0.9f ? 1 : 0, d.boost, d.pitch);
      scene.StepFor(0.3f);
      // Feeds the smoothed wheel values after each phase, so the wheel data read at the end has
      // passed through all five.
      car->UpdateWheelData();
    }
    ExpectFiniteCar(*car, *chassis->GetKitBody(), c.name);
  }
}

}  // namespace
}  // namespace qv::test
