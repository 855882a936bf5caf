// A module that links no physics library (the game module) includes these headers alone and holds
// what the engine hands out through its faces. This file is built the same way: Bullet's headers
// are not on its include path and no engine library is linked, so the build is the first check.
// The stand-ins below implement each face here and are called only through it: with the dynamic
// type check on, every such call needs the face's type information in this executable, which a face
// whose virtual operations are defined in the engine would not provide.
#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include "engine/physics/enginephysics/EnginePhysics.h"
#include "engine/physics/vehicle/VehicleDesc.h"

#ifdef BT_BULLET_VERSION
#error "a game-facing physics header brought Bullet's headers in"
#endif

namespace qv::test {
namespace {

static_assert(std::is_same_v<decltype(VehicleDesc::chassis), IPhysicsRigidBody*>,
              "the vehicle description names the chassis by the body face");

// Counts its references; the count lives outside, so that the last release can be seen after the
// object is gone.
template <class Face>
class Counted : public Face {
 public:
  explicit Counted(int& live) : live_(live) { ++live_; }
  ~Counted() override { --live_; }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  int& live_;
  uint32_t refs_ = 1;
};

class Data final : public Counted<IPhysicsConstraintData> {
 public:
  using Counted::Counted;
};

class Joint final : public Counted<IPhysicsConstraint> {
 public:
  using Counted::Counted;
  void WakeUp() override { ++wakeUps; }
  int wakeUps = 0;
};

class Breakable final : public Counted<IPhysicsBreakableConstraint> {
 public:
  using Counted::Counted;
  bool IsBroken() const override { return broken_; }
  void SetBroken(bool broken) override {
    if (broken && !broken_ && callback_ != nullptr) {
      IPhysicsBreakableConstraint* self = this;
      callback_(&self, user_);
    }
    broken_ = broken;
  }
  void SetCallback(BreakCallback callback, uintptr_t user) override {
    callback_ = callback;
    user_ = user;
  }

 private:
  bool broken_ = false;
  BreakCallback callback_ = nullptr;
  uintptr_t user_ = 0;
};

class Vehicle final : public Counted<IPhysicsVehicleHandle> {
 public:
  using Counted::Counted;
  void SetInput(float steer, float, float, uint8_t, float, float) override { lastSteer = steer; }
  float GetValue(int32_t channel) override { return static_cast<float>(channel); }
  bool GetWheelTransform(int32_t, RigidTransform*) override { return false; }
  bool GetWheelContact(int32_t, VehicleWheelPlacement*) override { return false; }
  void UpdateWheelData() override {}
  void GetChassisVelocity(Vec3* out) override { *out = Vec3{}; }
  void GetChassisPosition(Vec3* out) override { *out = Vec3{}; }
  float lastSteer = 0.0f;
};

void CountBreak(IPhysicsBreakableConstraint* const* breakable, uintptr_t user) {
  if (*breakable != nullptr) ++*reinterpret_cast<int*>(user);
}

TEST(ModuleFaces, WhatAModuleHoldsIsUsedAndReleasedThroughTheFacesAlone) {
  int live = 0;
  IPhysicsConstraintData* data = new Data(live);
  IPhysicsConstraint* joint = new Joint(live);
  IPhysicsBreakableConstraint* breakable = new Breakable(live);
  IPhysicsVehicleHandle* vehicle = new Vehicle(live);
  ASSERT_EQ(live, 4);

  joint->WakeUp();
  EXPECT_EQ(static_cast<Joint*>(joint)->wakeUps, 1);
  int breaks = 0;
  breakable->SetCallback(&CountBreak, reinterpret_cast<uintptr_t>(&breaks));
  breakable->SetBroken(true);
  EXPECT_TRUE(breakable->IsBroken());
  EXPECT_EQ(breaks, 1);
  vehicle->SetInput(0.5f, 1.0f, 0.0f, 0, 0.0f, 0.0f);
  EXPECT_EQ(vehicle->GetValue(7), 7.0f);

  EXPECT_EQ(data->AddRef(), 2u);
  EXPECT_EQ(data->Release(), 1u);
  for (uint32_t left : {data->Release(), joint->Release(), breakable->Release(), vehicle->Release()}) {
    EXPECT_EQ(left, 0u);
  }
  EXPECT_EQ(live, 0) << "every face's release reaches its implementation's destructor";
}

}  // namespace
}  // namespace qv::test
