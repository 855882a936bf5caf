// The vehicle handle and the vehicle's bookkeeping around its chassis: the driver input mapping,
// telemetry and wheel queries at their edges, wheel data smoothing, chassis contact records, the
// client-made contact rule, waking, and CreateVehicle through the engine physics interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/physics/enginephysics/ZTPhysicsSim.h"
#include "tests/physics/vehicle/VehicleTestSupport.h"

namespace qv::test {
namespace {

// One row of driver input with the analog status it must produce. The type of the same name in the
// hostile tests does not clash with it, because both live in unnamed namespaces.
struct InputCase {
  const char* name;
  float steer, throttle, brake;
  float x, y;
  bool reversePressed;
};

// The status has its own signs: x is the negated steer and y is brake minus throttle, both after
// clamping. A brake of 3 counts as 1, so y is 1. With both pedals down y is 0 and reverse is not
// pressed, although the brake is fully down.
TEST(VehicleHandle, SetInputMapsTheDriverOntoTheAnalogStatus) {
  CarScene scene;
  CarSetup setup;
  BodyPtr chassis;
  HandlePtr car = scene.Car(setup, chassis);
  ASSERT_NE(car, nullptr);
  const InputCase cases[] = {
      {"full throttle", 0, 1, 0, 0, -1, false},
      {"full brake", 0, 0, 1, 0, 1, true},
      {"both", 0, 1, 1, 0, 0, false},
      {"clamped", 0, 0, 3, 0, 1, true},
      {"steering right", 0.5f, 0, 0, -0.5f, 0, false},
  };
  for (const InputCase& c : cases) {
    // No simulation step follows, so the status has to be written by SetInput itself.
    car->SetInput(c.steer, c.throttle, c.brake, 0, 0, 0);
    const AnalogStatus& status = car->Vehicle().Status();
    EXPECT_FLOAT_EQ(status.x, c.x) << c.name;
    EXPECT_FLOAT_EQ(status.y, c.y) << c.name;
    EXPECT_EQ(status.reversePressed, c.reversePressed) << c.name;
  }
}

// Queries outside the known range must give neutral answers. An unknown channel, or a channel of a
// wheel beyond the count, reads 0.
TEST(VehicleHandle, UnknownChannelsAndWheelsOutsideTheCountAnswerNothing) {
  CarScene scene;
  CarSetup setup;
  setup.desc.wheelCount = 2;  // channels 16 and 17 have no wheel
  BodyPtr chassis;
  HandlePtr car = scene.Car(setup, chassis);
  ASSERT_NE(car, nullptr);
  // Driving first gives the car live values, so a wrong channel that read a neighbour's value
  // could show up. Channel 14 is the counter-check that real channels do answer.
  car->SetInput(0.3f, 1, 0, 1, 1, 0);
  scene.StepFor(0.2f);
  for (int channel : {6, 7, 16, 17, 19, -1, 1000}) EXPECT_EQ(car->GetValue(channel), 0.0f) << channel;
  EXPECT_GT(car->GetValue(14), 0.0f);

  for (int wheel : {-1, 2, 1000}) {
    // The transform starts with a position and a rotation that are not the defaults. The failed
    // call must therefore reset it to the identity and not just leave it alone.
    RigidTransform transform({1, 2, 3}, Quaternion{0.6f, 0, 0, 0.8f});
    EXPECT_FALSE(car->GetWheelTransform(wheel, &transform)) << wheel;
    EXPECT_EQ(transform.position.x, 0.0f) << wheel;
    EXPECT_EQ(transform.rotation.w, 1.0f) << wheel;
    VehicleWheelPlacement placement;
    // The contact query keeps the opposite rule: on failure the caller's placement is left
    // untouched, so the 7 must survive.
    placement.skid = 7.0f;
    EXPECT_FALSE(car->GetWheelContact(wheel, &placement)) << wheel;
    EXPECT_EQ(placement.skid, 7.0f) << wheel;
  }
  RigidTransform transform;
  EXPECT_TRUE(car->GetWheelTransform(1, &transform));
  EXPECT_NEAR(transform.position.x, -80.0f, 5.0f);  // wheel 1 sits at x = −80 under the chassis
}

// The two side speeds give a small and a large skid. The expectation applies the limit of 255 to
// the raw value itself, so it holds on either side of the limit.
TEST(VehicleHandle, SkidValuesAreClampedAndSmoothed) {
  for (float sideSpeed : {3.0f, 60.0f}) {
    CarScene scene;
    CarSetup setup;
    BodyPtr chassis;
    HandlePtr car = scene.Car(setup, chassis);
    ASSERT_NE(car, nullptr);
    scene.StepFor(0.5f);
    // This goes straight to the Bullet body, so the speed is in Bullet units and not in engine
    // units.
    chassis->GetKitBody()->setLinearVelocity(btVector3(sideSpeed, 0, 0));
    scene.StepFor(kFrame);
    const float raw = car->Vehicle().Wheel(0).skid;
    ASSERT_GT(raw, 0.0f);
    const float skid = std::min(raw, 255.0f);
    // The smoothing advances once per call. Without a step in between, both calls see the same raw
    // skid, which makes the result predictable.
    car->UpdateWheelData();
    car->UpdateWheelData();
    VehicleWheelPlacement placement;
    car->GetWheelContact(0, &placement);
    EXPECT_NEAR(placement.skid, 0.36f * skid, 1e-3f * skid) << sideSpeed;  // 0.2 s, then 0.8 × that + 0.2 s
  }
}

// Removal fills the gap with the last record instead of shifting the rest. Taking 10 out of 10,
// 20, 30 leaves 30, 20, so the order of the records is not stable. An id that is not there, such
// as 40, changes nothing.
TEST(VehicleHandle, RemovingAContactRecordRemovesOnlyThatIdLastInItsPlace) {
  CarScene scene;
  CarSetup setup;
  BodyPtr chassis;
  HandlePtr car = scene.Car(setup, chassis, {0, 1000, 0});  // in the air: no contacts of its own
  ASSERT_NE(car, nullptr);
  CPhysicsVehicle& vehicle = car->Vehicle();
  const struct {
    uint32_t remove;
    std::vector<uint32_t> left;
  } cases[] = {{10, {30, 20}}, {30, {10, 20}}, {20, {10, 30}}, {40, {10, 20, 30}}};
  for (const auto& c : cases) {
    // The vehicle is shared by all the cases, so the list is filled here and drained again at the
    // end of each pass.
    for (uint32_t id : {10u, 20u, 30u}) vehicle.AddChassisContact({id, btVector3(0, 1, 0), btVector3(0, 0, 0), 0});
    vehicle.RemoveChassisContact(c.remove);
    std::vector<uint32_t> left;
    for (const ChassisContactRecord& r : vehicle.ChassisContacts()) left.push_back(r.id);
    EXPECT_EQ(left, c.left) << c.remove;
    while (!vehicle.ChassisContacts().empty()) vehicle.RemoveChassisContact(vehicle.ChassisContacts()[0].id);
  }
}

// A car whose wheels cannot reach the ground: its chassis rests on what is under it.
struct LowCar {
  // The wheels get a suspension and a radius of one engine unit before the car is made, because
  // the description is read at creation.
  explicit LowCar(CarScene& scene, const Vec3& position = {0, 60, 0}) {
    for (VehicleWheelDesc& w : setup.wheels) w.suspensionLength = 1.0f;
    for (VehicleWheelDesc& w : setup.wheels) w.radius = 1.0f;
    car = scene.Car(setup, chassis, position);
  }
  // Members are destroyed in reverse order: the handle first, then the chassis, then the arrays
  // that the description points to.
  CarSetup setup;
  BodyPtr chassis;
  HandlePtr car;
};

TEST(VehicleHandle, ContactRecordsFollowTheChassisContacts) {
  CarScene scene;
  LowCar low(scene);
  ASSERT_NE(low.car, nullptr);
  scene.StepFor(0.5f);
  // A reference to the vehicle's own list, not a copy, so the check after the lift sees the
  // current records.
  const auto& records = low.car->Vehicle().ChassisContacts();
  ASSERT_FALSE(records.empty());
  std::vector<uint32_t> ids;
  for (const ChassisContactRecord& r : records) {
    EXPECT_NEAR(r.normal.y(), 1.0f, 1e-3f);  // toward the chassis
    EXPECT_EQ(r.otherMass, 0.0f);            // the fixed ground
    EXPECT_NEAR(r.position.y(), 0.0f, 0.05f);
    ids.push_back(r.id);
  }
  // std::unique finds only neighbouring duplicates, hence the sort. The ids must differ because
  // removal works by id.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());

  // Lifted clear of the ground, the records go with Bullet's points.
  low.chassis->SetTransform(RigidTransform({0, 500, 0}, Quaternion{}));
  // The extra frame gives the simulation time to drop the old contact points and the vehicle to
  // drop their records.
  scene.StepFor(2 * kFrame);
  EXPECT_TRUE(records.empty());
}

// One kind of prop under the car. When rejected is set, the chassis must pass through the prop.
struct OwnerCase {
  const char* name;
  uint16_t state;
  uint16_t objectId;
  bool keyframed;
  bool rejected;
};

// A contact is refused only when the prop is client-made, is not static and has an object id;
// 0xFFFF stands for no id. Fixed or keyframed makes no difference, and a server-made prop holds
// the car.
TEST(VehicleHandle, ClientMadePropsDoNotHoldTheChassis) {
  const OwnerCase cases[] = {
      {"client-made fixed prop", kObjectStateClientMade, 5, false, true},
      {"client-made keyframed prop", kObjectStateClientMade, 5, true, true},
      {"client-made static prop", kObjectStateClientMade | kObjectStateStatic, 5, false, false},
      {"client-made prop without an id", kObjectStateClientMade, 0xFFFF, false, false},
      {"server-made prop", kObjectStateServerMade, 5, false, false},
  };
  for (const OwnerCase& c : cases) {
    OwnerLinks links;
    CarScene scene;
    // Declared before the prop, so the prop that points to this owner is destroyed first.
    CEngineObject owner;
    owner.SetState(c.state);
    owner.objectId = c.objectId;
    // The box reaches 20 up from its centre at y = 200, so its top is at 220. The car starts above
    // that, and a height under 200 can only mean it went through.
    ShapeRef propShape = BoxShape({300, 20, 400}, 0.0f);
    RigidBodyDesc d = DescOf(scene.simulation, propShape.get(), {0, 200, 0});
    d.fixed = c.keyframed ? 0 : 1;
    d.keyframed = c.keyframed ? 1 : 0;
    d.collides = 1;
    d.layer = 2;
    d.owner = &owner;
    BodyPtr prop = MakeBody(d);
    LowCar low(scene, {0, 280, 0});  // on the prop
    ASSERT_NE(low.car, nullptr);
    scene.StepFor(0.5f);
    Vec3 position;
    low.car->GetChassisPosition(&position);
    // Held by the prop's top (y = 220) or fallen through to the ground.
    EXPECT_EQ(position.y < 200.0f, c.rejected) << c.name << " y " << position.y;
    // A refused contact must not leave a record either, while a car resting on the prop must have
    // some.
    EXPECT_EQ(low.car->Vehicle().ChassisContacts().empty(), c.rejected) << c.name;
  }
}

// A vehicle with a full boost lets its chassis sleep. One that has spent some of its charge has to
// wake it, since recharging needs the vehicle to keep updating.
TEST(VehicleHandle, ASleepingChassisIsWokenWhileTheBoostRecharges) {
  for (bool spend : {false, true}) {
    CarScene scene;
    CarSetup setup;
    BodyPtr chassis;
    HandlePtr car = scene.Car(setup, chassis);
    ASSERT_NE(car, nullptr);
    scene.StepFor(0.5f);
    if (spend) {
      car->SetInput(0, 0, 0, 0, 1, 0);
      scene.StepFor(0.2f);
      // The boost is released before the chassis is put to sleep, so the waking comes from the
      // missing charge and not from a held input.
      car->SetInput(0, 0, 0, 0, 0, 0);
    }
    // Bullet's deactivation, as it happens after two quiet seconds.
    chassis->GetKitBody()->forceActivationState(ISLAND_SLEEPING);
    scene.StepFor(kFrame);
    EXPECT_EQ(chassis->GetKitBody()->isActive(), spend) << (spend ? "spent" : "full");
  }
}

// The offset is relative to the chassis origin: 100 - 30 = 70 in y and -20 + 10 = -10 in z. Moving
// the centre of mass must not move the origin, so the transform still reads the position the car
// was made at.
TEST(VehicleHandle, TheChassisTakesTheDescriptionsCentreOfMassWhereItStands) {
  CarScene scene;
  CarSetup setup;
  setup.desc.centreOfMass = {0, -30, 10};
  BodyPtr chassis;
  HandlePtr car = scene.Car(setup, chassis, {50, 100, -20});
  ASSERT_NE(car, nullptr);
  Vec3 center;
  chassis->GetCenterOfMass(center);
  EXPECT_NEAR(center.x, 50.0f, 1e-3f);
  EXPECT_NEAR(center.y, 70.0f, 1e-3f);
  EXPECT_NEAR(center.z, -10.0f, 1e-3f);
  RigidTransform origin;
  chassis->GetTransform(origin);
  EXPECT_NEAR(origin.position.x, 50.0f, 1e-3f);
  EXPECT_NEAR(origin.position.y, 100.0f, 1e-3f);
  EXPECT_NEAR(origin.position.z, -20.0f, 1e-3f);
  // The shape stayed where it was: the car still stands on its wheels, the chassis clear of the ground.
  scene.StepFor(1.0f);
  chassis->GetTransform(origin);
  EXPECT_NEAR(origin.position.y, 100.0f, 10.0f);
  EXPECT_TRUE(car->Vehicle().ChassisContacts().empty());
}

TEST(VehicleHandle, AHandleMayOutliveItsSimulationAndChassis) {
  // Held by pointer so that the scene can be destroyed while the handle is still alive.
  auto scene = std::make_unique<CarScene>();
  CarSetup setup;
  BodyPtr chassis;
  HandlePtr car = scene->Car(setup, chassis);
  ASSERT_NE(car, nullptr);
  scene->StepFor(0.2f);
  scene.reset();  // the vehicle leaves the world with it
  chassis.reset();
  // The handle still answers (from the chassis it keeps) and is released cleanly.
  car->SetInput(0.5f, 1, 0, 0, 1, 0);
  // Channel 10 reads the boost charge. The boost was not used before the scene went away, and the
  // input above is not followed by a step, so the charge is still full.
  EXPECT_EQ(car->GetValue(10), 1.0f);
  car->UpdateWheelData();
  car.reset();
}

// A chassis carries one vehicle: a second would double the suspension and the assists, and the
// first one's release would unmark the chassis under the second.
TEST(VehicleHandle, AChassisCarriesOneVehicleAtATime) {
  CarScene scene;
  CarSetup setup;
  BodyPtr chassis;
  HandlePtr first = scene.Car(setup, chassis);
  ASSERT_NE(first, nullptr);
  // Both later attempts use the same description. The refusal can thus only come from the first
  // vehicle, and the success only from its release.
  HandlePtr second(CPhysicsVehicleHandle::Create(scene.simulation, setup.desc));
  EXPECT_EQ(second, nullptr);
  first.reset();
  HandlePtr again(CPhysicsVehicleHandle::Create(scene.simulation, setup.desc));
  ASSERT_NE(again, nullptr);
  // Creation puts the mark on the body again after the first release took it off.
  EXPECT_EQ(chassis->GetKitBody()->getUserIndex(), kVehicleChassisMark);
}

// Gives the engine's physics interface a simulation that the test can swap or take away. It does
// not own the simulation; the scene does.
class TestSidePhysics final : public CZTPhysicsSim {
 public:
  const char* GetClassName() const override { return "TestSidePhysics"; }
  CPhysicsSimulation* GetSimulation() override { return simulation; }
  CPhysicsSimulation* simulation = nullptr;
};

TEST(VehicleHandle, CreateVehicleRefusesDescriptionsNoVehicleCanBeMadeFrom) {
  CarScene scene;
  BodyPtr chassis = scene.Chassis();
  TestSidePhysics physics;
  physics.simulation = &scene.simulation;
  const struct {
    const char* name;
    void (*change)(VehicleDesc&);
  } refused[] = {
      {"no wheels", [](VehicleDesc& d) { d.wheelCount = 0; }},
      {"too many wheels", [](VehicleDesc& d) { d.wheelCount = 17; }},
      {"negative wheels", [](VehicleDesc& d) { d.wheelCount = -4; }},
      {"no gears", [](VehicleDesc& d) { d.gearCount = 0; }},
      {"no wheel array", [](VehicleDesc& d) { d.wheels = nullptr; }},
      {"no chassis", [](VehicleDesc& d) { d.chassis = nullptr; }},
  };
  for (const auto& c : refused) {
    CarSetup setup;
    // The valid chassis is set before the change, so the one changed field is what the refusal is
    // about.
    setup.desc.chassis = chassis.get();
    c.change(setup.desc);
    // The handle starts as a non-null address that is never dereferenced. A refusal must overwrite
    // it with null, so a caller cannot mistake an old value for a new vehicle.
    IPhysicsVehicleHandle* handle = reinterpret_cast<IPhysicsVehicleHandle*>(&physics);
    physics.CreateVehicle(&handle, &setup.desc);
    EXPECT_EQ(handle, nullptr) << c.name;
  }

  CarSetup setup;
  setup.desc.chassis = chassis.get();
  IPhysicsVehicleHandle* handle = nullptr;
  // A missing description and then a missing simulation are refused too. The same setup succeeds
  // once the simulation is back, which shows the description was not at fault.
  physics.CreateVehicle(&handle, nullptr);
  EXPECT_EQ(handle, nullptr);
  physics.simulation = nullptr;
  physics.CreateVehicle(&handle, &setup.desc);
  EXPECT_EQ(handle, nullptr);
  physics.simulation = &scene.simulation;
  physics.CreateVehicle(&handle, &setup.desc);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->GetValue(10), 1.0f);  // made with a full boost
  // The interface hands out a raw handle, so the test has to release it itself, while the scene
  // still exists.
  handle->Release();
}

}  // namespace
}  // namespace qv::test
