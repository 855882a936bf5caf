// A module that links no input library includes the face alone and calls whatever service it is
// handed through it. The stand-in below answers through the face only.
#include <gtest/gtest.h>

#include "engine/input/actions/InputFace.h"

namespace qv::test {
namespace {

// Implements the whole input interface with fixed answers, so a caller can be tested without the
// input library. Update and SetBindingCurve alone leave a trace, a call count and the x of the
// settings, which the test reads back from the object after calling through an IEngineInput
// reference. A pure virtual method added to the interface needs an override here, or StandIn can
// no longer be created.
class StandIn final : public IEngineInput {
 public:
  const char* GetClassName() const override { return "StandIn"; }
  bool Init() override { return true; }
  void Update() override { ++updates; }
  void Term() override {}
  bool IsRandomInputMode() override { return false; }
  InputActionSet* CreateActionSet(uint32_t) override { return nullptr; }
  bool DestroyActionSet(InputActionSet*) override { return false; }
  bool SetActionSetDevice(InputActionSet*, uint8_t) override { return false; }
  uint32_t GetDeviceSlotCount() override { return 6; }
  bool IsDeviceConnected(uint32_t) override { return false; }
  bool SetDeviceCallback(InputDeviceCallback, void*) override { return true; }
  bool SetDeviceVibration(InputActionSet*, uint32_t, float) override { return false; }
  InputAction* GetAction(InputActionSet*, uint32_t) override { return nullptr; }
  bool ResetActionSet(InputActionSet*) override { return false; }
  bool BindControl(InputAction*, int32_t, uint32_t) override { return false; }
  bool SetBindingCurve(InputAction*, const Vec3& settings, uint32_t) override {
    // The gain is stored although the call reports false, so the test checks the stored value and
    // not the result.
    lastGain = settings.x;
    return false;
  }
  bool SetActionCallback(InputAction*, InputActionCallback, uint32_t) override { return false; }
  InputActionCallback GetActionCallback(InputAction*, uint32_t*) override { return nullptr; }
  float GetActionValue(InputAction*) override { return 0.0f; }
  float GetActionRawValue(InputAction*) override { return 0.0f; }
  bool IsActionDown(InputAction*) override { return false; }
  bool DetectInput(InputDetectCallback, void*) override { return false; }
  bool GetControlName(int32_t, char16_t*, uint32_t) override { return false; }
  bool ReservedFalse() override { return false; }

  int updates = 0;
  float lastGain = 0.0f;
};

TEST(InputFace, GameModuleCallsThroughTheFaceAlone) {
  StandIn standIn;
  // Calls go through the base reference, so they reach StandIn by virtual dispatch alone.
  IEngineInput& input = standIn;
  input.Update();
  // A null action will do because StandIn ignores it; only the 2.0 in x is kept.
  input.SetBindingCurve(nullptr, Vec3{2.0f, 0.1f, 0.5f}, 0);
  EXPECT_EQ(standIn.updates, 1);
  EXPECT_EQ(standIn.lastGain, 2.0f);
  EXPECT_EQ(input.GetDeviceSlotCount(), 6u);
}

}  // namespace
}  // namespace qv::test
