// Response curves: the shaped value of a control, and the press/release state driven through the
// service frame by frame.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/input/actions/InputResponseCurve.h"
#include "tests/input/actions/FakeDevices.h"

namespace qv::test {
namespace {

// Checks how a control's value becomes a response, and how that response becomes a pressed or
// released action. A table tests CurveResponse alone; the other tests put values into fake
// devices, let CZTInput read them, and compare callback frames, IsActionDown and the action
// values. The set-up follows an order: the set gets a device, the action a control, and then the
// curve goes on the same binding slot. The last test has the pad arrive after all of that.
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(ResponseCurve, ShapesValuesOnBothSidesWithoutUpperClamp) {
  struct Row {
    float value, deadZone, gain, expected;
  };
  // Outside the dead zone d the remaining range is stretched back to full scale and the sign is
  // kept: (|v| - d) / (1 - d) * gain. For v 0.6 and d 0.2 that is 0.4 / 0.8 = 0.5; 1.8 gives 2, as
  // nothing caps the result.
  const Row rows[] = {
      {0.0f, 0.0f, 1.0f, 0.0f},     {0.5f, 0.0f, 1.0f, 0.5f},    {0.5f, 0.0f, 2.0f, 1.0f},
      {0.1f, 0.2f, 1.0f, 0.0f},     {0.2f, 0.2f, 1.0f, 0.0f},    {0.6f, 0.2f, 1.0f, 0.5f},
      {1.0f, 0.2f, 1.0f, 1.0f},     {1.8f, 0.2f, 1.0f, 2.0f},    {1.0f, 0.0f, 3.0f, 3.0f},
      {-0.1f, 0.2f, 1.0f, 0.0f},    {-0.6f, 0.2f, 1.0f, -0.5f},  {-1.0f, 0.2f, 2.0f, -2.0f},
      {-1.8f, 0.2f, 1.0f, -2.0f},   {-0.5f, 0.0f, 1.0f, -0.5f},
      // Nothing lies outside a dead zone of 1 or more.
      {1.0f, 1.0f, 1.0f, 0.0f},     {5.0f, 1.0f, 1.0f, 0.0f},    {-5.0f, 1.0f, 1.0f, 0.0f},
      {3.0f, 2.0f, 1.0f, 0.0f},     {-3.0f, 2.0f, 1.0f, 0.0f},
      // A value at rest or inside the dead zone reads 0 even through an infinite gain.
      {0.0f, 0.0f, kInf, 0.0f},     {0.1f, 0.2f, kInf, 0.0f},    {0.2f, 0.2f, kInf, 0.0f},
      {-0.1f, 0.2f, kInf, 0.0f},    {-0.2f, 0.2f, -kInf, 0.0f},
  };
  for (const Row& row : rows) {
    const float response = CurveResponse(row.value, row.gain, row.deadZone);
    // Zero times an infinite gain would be NaN, so a value at rest has to give 0 without that
    // product.
    EXPECT_TRUE(std::isfinite(response));
    EXPECT_NEAR(response, row.expected, 1e-6f) << "v=" << row.value << " d=" << row.deadZone << " g=" << row.gain;
  }
}

// Per-frame values of a stick bound with a curve, and the frames on which the callback runs.
struct TriggerCase {
  const char* name;
  Vec3 curve;  // gain, dead zone, threshold
  std::vector<float> frames;
  // Presses and releases share this list: {1, 4} is a press on the second frame and a release on
  // the fifth.
  std::vector<int> triggers;  // frame indexes
  bool downAtEnd;
};

class TriggerSequence : public ::testing::Test {
 protected:
  FakeDeviceSource devices;
};

TEST_F(TriggerSequence, FiresOnPressAndReleaseOnly) {
  // The threshold measures travel, not level: from 0.8 down to 0.4 is a fall of only 0.4, so the
  // action stays down, while 0.9 to 0.35 is 0.55 and releases it. A response of 1 presses and a
  // response of 0 releases whatever the threshold, so even 5 works. With dead zone 0.5, 0.45 reads
  // 0 and 0.8 reads 0.3 / 0.5 = 0.6.
  const TriggerCase cases[] = {
      {"rise past threshold", {1, 0, 0.5f}, {0.3f, 0.6f, 0.8f, 0.4f, 0.0f}, {1, 4}, false},
      {"accumulated rise", {1, 0, 0.5f}, {0.2f, 0.4f, 0.3f, 0.55f}, {3}, true},
      {"accumulated fall", {1, 0, 0.5f}, {0.9f, 0.7f, 0.8f, 0.5f, 0.35f}, {0, 4}, false},
      {"threshold 1 acts as 0.9", {1, 0, 1.0f}, {0.95f, 0.0f}, {0, 1}, false},
      {"threshold 1 does not press at 0.85", {1, 0, 1.0f}, {0.85f, 0.5f}, {}, false},
      {"reaching 1 presses at once", {1, 0, 5.0f}, {0.5f, 1.0f}, {1}, true},
      {"gain reaches 1 early", {2, 0, 5.0f}, {0.3f, 0.5f}, {1}, true},
      {"reaching 0 releases at once", {1, 0, 5.0f}, {1.0f, 0.9f, 0.0f}, {0, 2}, false},
      {"dead zone swallows small moves", {1, 0.5f, 0.2f}, {0.3f, 0.45f, 0.8f}, {2}, true},
      {"negative side never presses", {1, 0, 0.5f}, {-0.7f, -1.0f}, {}, false},
      {"unchanged frame does nothing", {1, 0, 0.5f}, {0.7f, 0.7f, 0.7f}, {0}, true},
      {"infinite gain releases at rest", {kInf, 0, 0.5f}, {0.5f, 0.0f}, {0, 1}, false},
  };
  for (const TriggerCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    FakeDeviceSource source;
    FakeDevice& pad = source.Add(2);
    CZTInput input(source);
    InputActionSet* set = input.CreateActionSet(1);
    ASSERT_TRUE(input.SetActionSetDevice(set, 0));
    InputAction* action = input.GetAction(set, 7);
    std::vector<int> fired;
    static std::vector<int>* s_fired;
    static int s_frame;
    // The lambda can use static locals without capturing them. The pointer must be set again in
    // each case, because it refers to that case's own vector.
    s_fired = &fired;
    ASSERT_TRUE(input.SetActionCallback(action, [](uint32_t, uint32_t) { s_fired->push_back(s_frame); }, 0));
    ASSERT_TRUE(input.BindControl(action, 2016, 0));
    ASSERT_TRUE(input.SetBindingCurve(action, tc.curve, 0));
    for (size_t f = 0; f < tc.frames.size(); ++f) {
      s_frame = static_cast<int>(f);
      pad.Set(2016, tc.frames[f]);
      input.Update();
    }
    EXPECT_EQ(fired, tc.triggers);
    EXPECT_EQ(input.IsActionDown(action), tc.downAtEnd);
  }
}

TEST_F(TriggerSequence, CurveStartsFromTheControlsValueWhenMadeAndRebound) {
  FakeDevice& keyboard = devices.Add(0);
  CZTInput input(devices);
  InputActionSet* set = input.CreateActionSet(1);
  input.SetActionSetDevice(set, kInputDeviceKeyboardMouse);
  keyboard.Set(65, 1.0f);
  input.Update();
  InputAction* action = input.GetAction(set, 1);
  input.BindControl(action, 65, 0);
  // No Update follows from here on, so the state can only be right if making the curve and
  // rebinding take up the control's current value themselves.
  input.SetBindingCurve(action, {1.0f, 0.0f, 0.5f}, 0);
  EXPECT_TRUE(input.IsActionDown(action));
  input.BindControl(action, 66, 0);  // up key: the state follows
  EXPECT_FALSE(input.IsActionDown(action));
  input.BindControl(action, 65, 0);
  EXPECT_TRUE(input.IsActionDown(action));
  input.BindControl(action, kInputControlUnbound, 0);
  EXPECT_FALSE(input.IsActionDown(action));
}

TEST_F(TriggerSequence, NegativeDeadZoneTakesTheControlsDefault) {
  FakeDevice& pad = devices.Add(3);
  pad.SetDeadZone(2017, 0.25f);
  pad.Set(2017, 0.625f);
  devices.Update();
  CZTInput input(devices);
  InputActionSet* set = input.CreateActionSet(1);
  input.SetActionSetDevice(set, 1);
  InputAction* action = input.GetAction(set, 1);
  input.BindControl(action, 2017, 1);
  // The default of 0.25 applies: (0.625 - 0.25) / 0.75 = 0.5, while the raw value stays unshaped.
  input.SetBindingCurve(action, {1.0f, -1.0f, 0.5f}, 1);
  EXPECT_FLOAT_EQ(input.GetActionValue(action), 0.5f);
  EXPECT_FLOAT_EQ(input.GetActionRawValue(action), 0.625f);
}

// Bindings are usually made at start-up, before the first poll has created the pad's device or
// before the set is given its pad; the control's default dead zone still applies once it answers.
TEST_F(TriggerSequence, DefaultDeadZoneAppliesToAPadThatComesLater) {
  struct Case {
    const char* name;
    uint8_t deviceAtBinding;
  };
  const Case cases[] = {{"pad not polled yet", 1}, {"set without a device yet", kInputDeviceNone}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDeviceSource source;
    CZTInput input(source);
    InputActionSet* set = input.CreateActionSet(1);
    input.SetActionSetDevice(set, c.deviceAtBinding);
    InputAction* action = input.GetAction(set, 1);
    input.BindControl(action, 2017, 0);
    input.SetBindingCurve(action, {1.0f, -1.0f, 0.5f}, 0);
    input.SetActionSetDevice(set, 1);
    FakeDevice& pad = source.Add(3);
    pad.SetDeadZone(2017, 0.25f);
    pad.Set(2017, 0.2f);  // a resting stick's drift
    input.Update();
    // Had the default been fixed as 0 at binding time, the drift of 0.2 would show here; inside
    // 0.25 it reads exactly 0.
    EXPECT_EQ(input.GetActionValue(action), 0.0f);
    EXPECT_FALSE(input.IsActionDown(action));
    pad.Set(2017, 0.625f);
    input.Update();
    EXPECT_FLOAT_EQ(input.GetActionValue(action), 0.5f);
  }
}

}  // namespace
}  // namespace qv::test
