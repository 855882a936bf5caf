/*
 * Checks which vehicle descriptions the validation accepts and what it says about those it
 * refuses. A fixture builds a small valid description, and each test either passes it on as it is,
 * spoils one part of it, or grows its arrays to the caps. Validation returns a message, and the
 * refusal test looks for a piece of text in it that names the cause. No physics world is needed,
 * since the chassis is only an address here.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/physics/vehicle/Vehicle.h"

namespace qv {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The validation never dereferences the chassis, so any non-null address stands for one.
alignas(16) unsigned char gChassisStandIn[16];

// Builds a description that passes validation. It holds raw pointers into the two vectors, so a
// test that resizes a vector must set the pointers again, and a copied fixture would still point
// into the original's arrays.
struct DescFixture {
  // Exactly as many wheels and gears as the description claims: a validation that read past the
  // counts would be caught by AddressSanitizer.
  std::vector<VehicleWheelDesc> wheels = std::vector<VehicleWheelDesc>(4);
  std::vector<float> gears = {3.0f, 2.0f, 1.5f};
  VehicleDesc desc;

  DescFixture() {
    for (VehicleWheelDesc& w : wheels) {
      w.radius = 35.0f;
      // The direction has to be non-zero, as a zero one is refused below.
      w.suspensionDirection = {0.0f, -1.0f, 0.0f};
    }
    desc.chassis = reinterpret_cast<IPhysicsRigidBody*>(gChassisStandIn);
    desc.wheelCount = 4;
    desc.wheels = wheels.data();
    desc.gearCount = 3;
    desc.gearRatios = gears.data();
  }
};

TEST(VehicleDesc, AWellFormedDescriptionIsAccepted) {
  DescFixture f;
  EXPECT_EQ(ValidateVehicleDesc(f.desc), "");
}

// The test looks for the expected words and not just for some refusal, so a case that is turned
// down for an unrelated reason fails. Where a wheel or gear is at fault, the index is part of the
// expected text.
TEST(VehicleDesc, UnusableDescriptionsAreRefusedWithAReason) {
  struct Case {
    const char* what;
    std::function<void(DescFixture&)> spoil;
    const char* reason;  // a part of the message
  };
  // Non-finite values are placed in the last wheel and the last gear as well, which shows that the
  // checks run to the end of the arrays. The two boost phases of 3e38 are finite one by one, but
  // their sum overflows to infinity, so the sum needs a check of its own.
  const std::vector<Case> cases = {
      {"no chassis", [](DescFixture& f) { f.desc.chassis = nullptr; }, "chassis"},
      {"no wheels", [](DescFixture& f) { f.desc.wheelCount = 0; }, "wheel count 0"},
      {"negative wheels", [](DescFixture& f) { f.desc.wheelCount = -3; }, "wheel count -3"},
      {"too many wheels", [](DescFixture& f) { f.desc.wheelCount = 17; }, "wheel count 17"},
      {"missing wheel array", [](DescFixture& f) { f.desc.wheels = nullptr; }, "wheel array"},
      {"no gears", [](DescFixture& f) { f.desc.gearCount = 0; }, "gear count 0"},
      {"too many gears", [](DescFixture& f) { f.desc.gearCount = 1000; }, "gear count 1000"},
      {"missing gear array", [](DescFixture& f) { f.desc.gearRatios = nullptr; }, "gear ratio array"},
      {"NaN top speed", [](DescFixture& f) { f.desc.topSpeedMph = kNaN; }, "non-finite"},
      {"infinite boost phase", [](DescFixture& f) { f.desc.boost.startPhase = kInf; }, "non-finite"},
      {"boost phases too long together", [](DescFixture& f) { f.desc.boost.startPhase = f.desc.boost.endPhase = 3e38f; },
       "boost phases"},
      {"NaN launch time", [](DescFixture& f) { f.desc.launch.chargeTime = kNaN; }, "non-finite"},
      {"NaN lean angle", [](DescFixture& f) { f.desc.rollPitch.leanAngle = kNaN; }, "non-finite"},
      {"infinite mass factor", [](DescFixture& f) { f.desc.collisionInverseMassFactor = -kInf; }, "non-finite"},
      {"NaN centre of mass", [](DescFixture& f) { f.desc.centreOfMass.y = kNaN; }, "non-finite"},
      {"NaN in the last wheel", [](DescFixture& f) { f.wheels[3].lateralGripOnHandbrake = kNaN; }, "wheel 3"},
      {"infinite hard point", [](DescFixture& f) { f.wheels[1].hardPoint.z = kInf; }, "wheel 1"},
      {"zero suspension direction", [](DescFixture& f) { f.wheels[2].suspensionDirection = {}; },
       "wheel 2 has a zero suspension direction"},
      {"NaN gear ratio", [](DescFixture& f) { f.gears[2] = kNaN; }, "gear ratio 2"},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each case keeps one spoiled field from leaking into the next.
    DescFixture f;
    c.spoil(f);
    const std::string error = ValidateVehicleDesc(f.desc);
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

TEST(VehicleDesc, CountsAtTheCapAreAccepted) {
  DescFixture f;
  // The added wheels are copies of a valid one, so they meet the per-wheel rules and only the
  // count is put to the test.
  f.wheels.resize(kMaxVehicleWheels, f.wheels[0]);
  f.gears.resize(kMaxVehicleGears, 1.0f);
  // Growing a vector may move its storage, so the pointers must be taken after both resizes.
  f.desc.wheels = f.wheels.data();
  f.desc.wheelCount = kMaxVehicleWheels;
  f.desc.gearRatios = f.gears.data();
  f.desc.gearCount = kMaxVehicleGears;
  EXPECT_EQ(ValidateVehicleDesc(f.desc), "");
}

}  // namespace
}  // namespace qv
