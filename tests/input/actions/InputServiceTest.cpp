// The input service over devices the tests drive: triggers, values, connection reports, handle
// checks, set order, input detection, and callbacks that change the sets while Update runs.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/input/actions/FakeDevices.h"

namespace qv::test {
namespace {

// Runs CZTInput against fake devices: a test sets control values, calls Update, which advances the
// devices and triggers callbacks, and then compares the recorded calls and the values read back.
// The callbacks are plain functions, so they reach the running test through global pointers that
// the fixture or the test sets before Update and clears afterwards. Slot 0 is the keyboard, slot 1
// the mouse and slots 2 to 5 the pads, so a set's pad device 0 reads slot 2 and device 1 reaches
// slot 3.
constexpr uint32_t kKeyA = 65;
constexpr int32_t kLeftStickX = 2016;

std::vector<uint32_t>* g_calls = nullptr;
void RecordUserValue(uint32_t, uint32_t userValue) { g_calls->push_back(userValue); }

class InputService : public ::testing::Test {
 protected:
  InputService() {
    g_calls = &calls;
  }
  ~InputService() override { g_calls = nullptr; }

  InputActionSet* MakeSet(CZTInput& input, uint8_t device, uint32_t capacity = 4) {
    // ASSERT macros need a function returning void, so these helpers use EXPECT and go on after a
    // failure.
    InputActionSet* set = input.CreateActionSet(capacity);
    EXPECT_NE(set, nullptr);
    EXPECT_TRUE(input.SetActionSetDevice(set, device));
    return set;
  }
  InputAction* Bind(CZTInput& input, InputActionSet* set, uint32_t key, int32_t control, uint32_t userValue) {
    InputAction* action = input.GetAction(set, key);
    EXPECT_NE(action, nullptr);
    EXPECT_TRUE(input.BindControl(action, control, 0));
    EXPECT_TRUE(input.SetActionCallback(action, &RecordUserValue, userValue));
    return action;
  }

  FakeDeviceSource devices;
  std::vector<uint32_t> calls;
};

TEST_F(InputService, KeyWithoutCurveCallsOnceOnPressAndOnceOnRelease) {
  FakeDevice& keyboard = devices.Add(0);
  CZTInput input(devices);
  InputAction* action = Bind(input, MakeSet(input, kInputDeviceKeyboardMouse), 1, kKeyA, 0);
  // The key changes in frames 1, 4 and 6, and only there does the total of calls grow; holding in
  // frames 2 and 3 or resting in frame 5 adds none.
  const float frames[] = {0, 1, 1, 1, 0, 0, 1};
  const bool down[] = {false, true, true, true, false, false, true};
  std::vector<uint32_t> frameCalls;
  for (size_t f = 0; f < std::size(frames); ++f) {
    keyboard.Set(kKeyA, frames[f]);
    input.Update();
    frameCalls.push_back(static_cast<uint32_t>(calls.size()));
    EXPECT_EQ(input.IsActionDown(action), down[f]) << "frame " << f;
  }
  EXPECT_EQ(frameCalls, (std::vector<uint32_t>{0, 1, 1, 1, 2, 2, 3}));
}

TEST_F(InputService, SetWithoutDeviceIsNotUpdatedAndReadsZero) {
  FakeDevice& keyboard = devices.Add(0);
  CZTInput input(devices);
  InputActionSet* set = MakeSet(input, kInputDeviceNone);
  InputAction* action = Bind(input, set, 1, kKeyA, 0);
  keyboard.Set(kKeyA, 1);
  input.Update();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(input.GetActionValue(action), 0.0f);
  EXPECT_FALSE(input.IsActionDown(action));
}

TEST_F(InputService, PadControlsReadOnlyThroughAPadDevice) {
  devices.Add(0);
  FakeDevice& pad = devices.Add(2);
  pad.Set(kLeftStickX, 0.5f);
  CZTInput input(devices);
  InputActionSet* set = MakeSet(input, kInputDeviceKeyboardMouse);
  InputAction* action = Bind(input, set, 1, kLeftStickX, 0);
  input.Update();
  EXPECT_EQ(input.GetActionRawValue(action), 0.0f);
  EXPECT_TRUE(calls.empty());
  // The new value shows without another Update: the pad was already advanced by the one above, and
  // the reading follows the set's device at once.
  input.SetActionSetDevice(set, 0);
  EXPECT_EQ(input.GetActionRawValue(action), 0.5f);
}

TEST_F(InputService, ActionValueKeepsTheEarlierBindingOnEqualMagnitude) {
  struct Row {
    float key, stick, expected;
  };
  const Row rows[] = {{1, -1, 1}, {-1, 1, -1}, {0.5f, -0.75f, -0.75f}, {0, -0.25f, -0.25f}, {0, 0, 0}};
  FakeDevice& keyboard = devices.Add(0);
  FakeDevice& pad = devices.Add(2);
  CZTInput input(devices);
  // A pad set still reads the keyboard for its key binding, which the row with key 1 and stick -1
  // shows. The larger magnitude wins with its sign kept: 0.5 against -0.75 gives -0.75.
  InputActionSet* set = MakeSet(input, 0);
  InputAction* action = input.GetAction(set, 1);
  input.BindControl(action, kKeyA, 0);
  input.BindControl(action, kLeftStickX, 1);
  for (const Row& row : rows) {
    keyboard.Set(kKeyA, row.key);
    pad.Set(kLeftStickX, row.stick);
    input.Update();
    EXPECT_EQ(input.GetActionValue(action), row.expected) << row.key << " vs " << row.stick;
    EXPECT_EQ(input.GetActionRawValue(action), row.expected) << row.key << " vs " << row.stick;
  }
}

std::vector<std::pair<uint32_t, bool>>* g_connections = nullptr;
void RecordConnection(uint32_t slot, bool connected, void* user) {
  EXPECT_EQ(user, &g_connections);
  g_connections->push_back({slot, connected});
}

TEST_F(InputService, ConnectionReportsGiveDisconnectionsFirst) {
  devices.Add(4);
  CZTInput input(devices);  // slot 4 connected from the start: no report for it
  std::vector<std::pair<uint32_t, bool>> reports;
  g_connections = &reports;
  input.SetDeviceCallback(&RecordConnection, &g_connections);
  devices.Add(5);
  input.Update();
  EXPECT_EQ(reports, (std::vector<std::pair<uint32_t, bool>>{{5, true}}));

  reports.clear();
  devices.Add(2);
  devices.At(5).connected = false;  // the pad object stays
  devices.Remove(4);
  input.Update();
  // Both ways of losing a pad are reported alike, a cleared flag and an emptied slot. Slot 2 comes
  // last although it is the lowest, because its report is a connection.
  EXPECT_EQ(reports, (std::vector<std::pair<uint32_t, bool>>{{4, false}, {5, false}, {2, true}}));

  // Without a callback the states still follow, so nothing is reported twice.
  reports.clear();
  input.SetDeviceCallback(nullptr, nullptr);
  devices.Remove(2);
  input.Update();
  input.SetDeviceCallback(&RecordConnection, &g_connections);
  input.Update();
  EXPECT_TRUE(reports.empty());
  g_connections = nullptr;
}

TEST_F(InputService, DeadHandlesAnswerFalseZeroOrNull) {
  FakeDevice& keyboard = devices.Add(0);
  devices.Add(2);
  keyboard.Set(kKeyA, 1);
  devices.Update();
  CZTInput input(devices);
  InputActionSet* kept = MakeSet(input, 0);
  InputActionSet* gone = MakeSet(input, 0);
  InputAction* action = Bind(input, gone, 1, kKeyA, 0);
  InputAction* resetAction = Bind(input, kept, 2, kKeyA, 0);
  // Shows the handle working first, so that the zeros below come from its death and not from a
  // missing value.
  ASSERT_EQ(input.GetActionValue(action), 1.0f);
  ASSERT_TRUE(input.DestroyActionSet(gone));
  // Reset ends the actions but keeps the set, so kept is not among the dead sets below and gives a
  // new action later.
  ASSERT_TRUE(input.ResetActionSet(kept));

  for (InputAction* dead : {action, resetAction, static_cast<InputAction*>(nullptr)}) {
    uint32_t user = 99;
    EXPECT_FALSE(input.BindControl(dead, kKeyA, 0));
    EXPECT_FALSE(input.SetBindingCurve(dead, {1, 0, 0.5f}, 0));
    EXPECT_FALSE(input.SetActionCallback(dead, &RecordUserValue, 0));
    EXPECT_EQ(input.GetActionCallback(dead, &user), nullptr);
    EXPECT_EQ(user, 99u);
    EXPECT_EQ(input.GetActionValue(dead), 0.0f);
    EXPECT_EQ(input.GetActionRawValue(dead), 0.0f);
    EXPECT_FALSE(input.IsActionDown(dead));
  }
  for (InputActionSet* dead : {gone, static_cast<InputActionSet*>(nullptr)}) {
    EXPECT_FALSE(input.DestroyActionSet(dead));
    EXPECT_FALSE(input.SetActionSetDevice(dead, 0));
    EXPECT_FALSE(input.SetDeviceVibration(dead, 0, 0.5f));
    EXPECT_EQ(input.GetAction(dead, 1), nullptr);
    EXPECT_FALSE(input.ResetActionSet(dead));
  }
  // A record of the block past the actions in use is not an action either.
  InputAction* live = input.GetAction(kept, 3);
  EXPECT_FALSE(input.BindControl(live + 1, kKeyA, 0));
  // Bindings are 0 or 1.
  EXPECT_FALSE(input.BindControl(live, kKeyA, 2));
  EXPECT_FALSE(input.SetBindingCurve(live, {1, 0, 0.5f}, 2));
  // The sets outlive the devices.
  input.Term();
  EXPECT_TRUE(input.BindControl(live, kKeyA, 1));
  // The key was held at 1, yet without devices the binding reads 0.
  EXPECT_EQ(input.GetActionValue(live), 0.0f);
}

TEST_F(InputService, FullSetGivesNoNewActionAndResetKeepsCapacity) {
  FakeDevice& keyboard = devices.Add(0);
  CZTInput input(devices);
  InputActionSet* set = MakeSet(input, kInputDeviceKeyboardMouse, 2);
  InputAction* first = input.GetAction(set, 10);
  EXPECT_EQ(input.GetAction(set, 10), first);
  EXPECT_NE(input.GetAction(set, 11), nullptr);
  EXPECT_EQ(input.GetAction(set, 12), nullptr);
  input.ResetActionSet(set);
  // Reset passes on to the device as well, and it frees both places: keys 12 and 13 fit, and 14 is
  // refused as 12 was before.
  EXPECT_EQ(keyboard.resets, 1);
  EXPECT_NE(input.GetAction(set, 12), nullptr);
  EXPECT_NE(input.GetAction(set, 13), nullptr);
  EXPECT_EQ(input.GetAction(set, 14), nullptr);
}

TEST_F(InputService, CapacityBeyondTheLimitGivesNoSet) {
  struct Row {
    uint32_t capacity;
    bool made;
  };
  const Row rows[] = {{0, true}, {kMaxActionSetCapacity, true}, {kMaxActionSetCapacity + 1, false},
                      {0x10000000u, false}, {0xFFFFFFFFu, false}};
  CZTInput input(devices);
  for (const Row& row : rows) {
    InputActionSet* set = input.CreateActionSet(row.capacity);
    EXPECT_EQ(set != nullptr, row.made) << row.capacity;
  }
  // A set of capacity 0 is live but holds nothing.
  InputActionSet* empty = input.GetActionSets().front();
  EXPECT_TRUE(input.SetActionSetDevice(empty, kInputDeviceKeyboardMouse));
  EXPECT_EQ(input.GetAction(empty, 1), nullptr);
  EXPECT_EQ(input.GetActionSets().size(), 2u);
}

TEST_F(InputService, VibrationGoesToTheSetsPadOnly) {
  devices.Add(3);
  CZTInput input(devices);
  InputActionSet* pad1 = MakeSet(input, 1);
  InputActionSet* pad2 = MakeSet(input, 2);  // no pad in slot 4
  InputActionSet* keyboard = MakeSet(input, kInputDeviceKeyboardMouse);
  EXPECT_TRUE(input.SetDeviceVibration(pad1, 1, 0.25f));
  EXPECT_FALSE(input.SetDeviceVibration(pad1, 2, 0.25f));
  EXPECT_FALSE(input.SetDeviceVibration(pad2, 0, 0.25f));
  EXPECT_FALSE(input.SetDeviceVibration(keyboard, 0, 0.25f));
  // One record shows that the refused calls (motor 2, a missing pad, a keyboard set) did not reach
  // the source.
  ASSERT_EQ(devices.vibrations.size(), 1u);
  EXPECT_EQ(devices.vibrations[0].slot, 3u);
  EXPECT_EQ(devices.vibrations[0].motor, 1u);
  EXPECT_EQ(devices.vibrations[0].level, 0.25f);
}

TEST_F(InputService, DestroyingASetMovesTheLastIntoItsPlace) {
  FakeDevice& keyboard = devices.Add(0);
  CZTInput input(devices);
  InputActionSet* sets[4];
  for (uint32_t i = 0; i < 4; ++i) {
    sets[i] = MakeSet(input, kInputDeviceKeyboardMouse);
    Bind(input, sets[i], 1, kKeyA, i);
  }
  input.DestroyActionSet(sets[1]);
  // Destroying index 1 of {0, 1, 2, 3} moves set 3 there, and the next Update runs in that order,
  // so code that relies on creation order breaks once a set is destroyed.
  EXPECT_EQ(input.GetActionSets(), (std::vector<InputActionSet*>{sets[0], sets[3], sets[2]}));
  keyboard.Set(kKeyA, 1);
  input.Update();
  EXPECT_EQ(calls, (std::vector<uint32_t>{0, 3, 2}));
}

struct Offer {
  uint32_t control, slot;
  bool operator==(const Offer&) const = default;
};
struct DetectState {
  std::vector<Offer> offers;
  uint32_t acceptControl = 0;
};
bool RecordOffer(uint32_t control, uint32_t slot, void* user) {
  auto* state = static_cast<DetectState*>(user);
  state->offers.push_back({control, slot});
  // True accepts the control and ends the scan. No control offered here is numbered 0, so the
  // default acceptControl declines them all.
  return control == state->acceptControl;
}

TEST_F(InputService, DetectInputScansKeyboardMouseThenPadsBeyondTheirDeadZones) {
  FakeDevice& keyboard = devices.Add(0);
  FakeDevice& mouse = devices.Add(1);
  FakeDevice& pad3 = devices.Add(3);
  FakeDevice& pad5 = devices.Add(5);
  keyboard.Set(90, 1);
  keyboard.Set(70, 1);
  mouse.Set(1001, 1);
  mouse.Set(1003, -4);
  pad3.SetDeadZone(2016, 0.25f);
  pad3.Set(2016, 0.2f);  // inside the dead zone
  pad3.Set(2017, -0.5f);
  // No dead zone is set for this pad, so it reads as 0 and a value of 0.25 is enough.
  pad5.Set(2014, 0.25f);
  pad5.Set(kKeyA, 1);  // not a pad control: never asked of a pad
  devices.Update();
  CZTInput input(devices);

  EXPECT_FALSE(input.DetectInput(nullptr, nullptr));
  DetectState none;
  EXPECT_FALSE(input.DetectInput(&RecordOffer, &none));
  EXPECT_EQ(none.offers, (std::vector<Offer>{{70, 0}, {90, 0}, {1001, 0}, {1003, 0}, {2017, 3}, {2014, 5}}));
  // One advance came from devices.Update and one from the scan, so the call with a null callback
  // advanced nothing.
  for (FakeDevice* device : {&keyboard, &mouse, &pad3, &pad5}) EXPECT_EQ(device->advances, 2);

  DetectState atMouse{{}, 1003};
  EXPECT_TRUE(input.DetectInput(&RecordOffer, &atMouse));
  EXPECT_EQ(atMouse.offers, (std::vector<Offer>{{70, 0}, {90, 0}, {1001, 0}, {1003, 0}}));
  EXPECT_EQ(keyboard.advances, 3);
  EXPECT_EQ(mouse.advances, 3);
  // Accepting a mouse control stops the scan before the pads, so this one was not advanced.
  EXPECT_EQ(pad3.advances, 2);
}

// Callbacks that change the sets while Update runs them. Four sets of two actions each, all on one
// key; each callback records (set * 10 + action), and the first action of one set acts once.
enum class Op { DestroySet, ResetSet };
// actor is the set whose first action performs op on the set target, and expected lists the user
// values recorded in that first frame.
struct ChangeCase {
  const char* name;
  uint32_t actor;
  Op op;
  uint32_t target;
  std::vector<uint32_t> expected;
};
struct ChangeState {
  CZTInput* input = nullptr;
  InputActionSet* sets[4] = {};
  const ChangeCase* change = nullptr;
  bool done = false;
  std::vector<uint32_t> calls;
};
ChangeState* g_change = nullptr;

void ChangingCallback(uint32_t, uint32_t userValue) {
  ChangeState& s = *g_change;
  s.calls.push_back(userValue);
  // The user value of a set's first action is its index times 10, so actor 2 acts on 20. done
  // stops a second act in the next frame, when the target's handle may be dead.
  if (s.done || userValue != s.change->actor * 10) return;
  s.done = true;
  InputActionSet* target = s.sets[s.change->target];
  if (s.change->op == Op::DestroySet) {
    EXPECT_TRUE(s.input->DestroyActionSet(target));
  } else {
    EXPECT_TRUE(s.input->ResetActionSet(target));
  }
}

TEST_F(InputService, CallbacksThatDestroyOrResetSetsNeitherSkipNorRepeatOthers) {
  // A set destroyed or reset before its turn loses its calls: when set 1 destroys set 2, 20 and 21
  // are missing. One that acts on itself loses only its second action, so 11 is missing, and an
  // earlier set has already run, so all eight calls stay. Destroying set 1 in its own callback
  // also leaves 20 and 21 before 30 and 31, so the move of the last set into its place does not
  // show in the running frame.
  const ChangeCase cases[] = {
      {"destroy own", 1, Op::DestroySet, 1, {0, 1, 10, 20, 21, 30, 31}},
      {"destroy a later set", 1, Op::DestroySet, 2, {0, 1, 10, 11, 30, 31}},
      {"destroy an earlier set", 2, Op::DestroySet, 0, {0, 1, 10, 11, 20, 21, 30, 31}},
      {"destroy the last set", 0, Op::DestroySet, 3, {0, 1, 10, 11, 20, 21}},
      {"reset own", 1, Op::ResetSet, 1, {0, 1, 10, 20, 21, 30, 31}},
      {"reset a later set", 0, Op::ResetSet, 2, {0, 1, 10, 11, 30, 31}},
      {"reset an earlier set", 3, Op::ResetSet, 0, {0, 1, 10, 11, 20, 21, 30, 31}},
  };
  for (const ChangeCase& change : cases) {
    SCOPED_TRACE(change.name);
    FakeDeviceSource source;
    FakeDevice& keyboard = source.Add(0);
    CZTInput input(source);
    ChangeState state;
    state.input = &input;
    state.change = &change;
    g_change = &state;
    for (uint32_t s = 0; s < 4; ++s) {
      state.sets[s] = MakeSet(input, kInputDeviceKeyboardMouse);
      for (uint32_t a = 0; a < 2; ++a) {
        InputAction* action = input.GetAction(state.sets[s], a + 1);
        input.BindControl(action, kKeyA, 0);
        input.SetActionCallback(action, &ChangingCallback, s * 10 + a);
      }
    }
    keyboard.Set(kKeyA, 1);
    input.Update();
    EXPECT_EQ(state.calls, change.expected);
    // The next frame runs what is left, once each.
    state.calls.clear();
    keyboard.Set(kKeyA, 0);
    input.Update();
    size_t expectedNext = 0;
    // Counts the actions still in use: three sets of two give 6 after one is destroyed, and so
    // does a reset set, whose count is 0 beside three full ones.
    for (InputActionSet* set : input.GetActionSets()) expectedNext += set->count;
    EXPECT_EQ(state.calls.size(), expectedNext);
    g_change = nullptr;
  }
}

// A callback that calls Update again: the frame in progress is not advanced under the sets still
// to run, so every action triggered by this frame's change still runs, once.
struct ReentryState {
  CZTInput* input = nullptr;
  FakeDeviceSource* source = nullptr;
  bool term = false;
  int reentries = 0;
  std::vector<uint32_t> calls;
};
ReentryState* g_reentry = nullptr;

void ReenteringCallback(uint32_t, uint32_t userValue) {
  ReentryState& s = *g_reentry;
  s.calls.push_back(userValue);
  // Only the first action of the first set re-enters. The counter is raised only for that value
  // and lets one entry through, so a nested Update that ran the action again could not recurse
  // without end.
  if (userValue != 0 || s.reentries++ > 0) return;
  if (s.term) s.input->Term();
  s.input->Update();
}

TEST_F(InputService, CallbackThatReentersUpdateLeavesTheFrameWhole) {
  struct Case {
    const char* name;
    bool term;
    std::vector<uint32_t> expected;
  };
  // In the first case the nested Update adds no calls of its own, so each action appears once; in
  // the second, action 1 and the second set no longer see a change and stay silent.
  const Case cases[] = {
      {"update", false, {0, 1, 10, 11}},
      // Without devices the rest of the frame reads nothing.
      {"term then update", true, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDeviceSource source;
    FakeDevice& keyboard = source.Add(0);
    CZTInput input(source);
    ReentryState state;
    state.input = &input;
    state.source = &source;
    state.term = c.term;
    g_reentry = &state;
    for (uint32_t s = 0; s < 2; ++s) {
      InputActionSet* set = MakeSet(input, kInputDeviceKeyboardMouse);
      for (uint32_t a = 0; a < 2; ++a) {
        InputAction* action = input.GetAction(set, a + 1);
        input.BindControl(action, kKeyA, 0);
        input.SetActionCallback(action, &ReenteringCallback, s * 10 + a);
      }
    }
    keyboard.Set(kKeyA, 1);
    input.Update();
    EXPECT_EQ(state.calls, c.expected);
    // The source's Term destroys its devices, so the keyboard reference must not be used in the
    // case that calls it.
    if (!c.term) {
      EXPECT_EQ(keyboard.advances, 1);
    }
    g_reentry = nullptr;
  }
}

TEST_F(InputService, ControlNamesComeFromTheDevices) {
  // No device is added: the names come from the source itself, which needs none for them.
  CZTInput input(devices);
  char16_t name[8] = {};
  EXPECT_TRUE(input.GetControlName(kKeyA, name, 8));
  EXPECT_EQ(name[0], u'K');
  EXPECT_FALSE(input.GetControlName(-1, name, 8));
  EXPECT_FALSE(input.GetControlName(kKeyA, nullptr, 8));
}

}  // namespace
}  // namespace qv::test
