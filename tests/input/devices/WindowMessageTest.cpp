// The keyboard and the mouse as the window's messages feed them, with a fixed client area.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/window/ModifierState.h"
#include "engine/app/window/VirtualKeyCodes.h"
#include "engine/app/window/WindowMessage.h"
#include "engine/input/devices/InputControls.h"
#include "engine/input/devices/InputDevices.h"
#include "tests/input/devices/FakePadSource.h"

namespace qv {
namespace {

using T = WindowMessageType;

// Move takes client coordinates, where the centre is (160, 100), half of the width and height. A
// move to (170, 90) therefore reads as the offsets 10 and -10.
constexpr ClientArea kArea{100, 50, 320, 200};  // centre on the screen: (260, 150)
// Virtual-key codes of the function keys are consecutive, so F4 lies three past F1.
constexpr uint32_t kF4 = vk::kF1 + 3;

WindowMessage Message(T type, uint32_t wParam = 0) {
  WindowMessage m;
  m.type = type;
  m.wParam = wParam;
  return m;
}
WindowMessage Key(T type, uint32_t key, uint8_t modifiers = 0) {
  WindowMessage m = Message(type, key);
  m.modifiers = modifiers;
  // Alt is marked both in modifiers and in the key data bits, so the message agrees with itself
  // whichever of the two is read.
  if ((modifiers & kModifierAlt) != 0) m.lParam |= kKeyDataAltDown;
  return m;
}
// The button number travels in wParam: 1 is left, 2 right and 3 middle, while 4 maps to no control
// in these tests.
WindowMessage Button(T type, uint32_t button) { return Message(type, button); }
// A notch is 120 units; positive deltas scroll up and negative ones down.
WindowMessage Wheel(int32_t delta) {
  WindowMessage m = Message(T::MouseWheel);
  m.wheelDelta = delta;
  return m;
}
WindowMessage Move(int32_t x, int32_t y) {
  WindowMessage m = Message(T::MouseMove);
  m.point = {x, y};
  return m;
}

// Runs CInputDevices on a fake pad source and a fixed client area. Tests queue input with Send,
// call Update to advance one frame, then read the result through Value and Changed, which ask for
// the keyboard and mouse set. Some tests send mouse input with no Activate first, so they rely on
// devices being active straight after Init.
class InputDevicesTest : public testing::Test {
 protected:
  void SetUp() override {
    auto source = std::make_unique<test::FakePadSource>();
    // The raw pointer must be taken before the move, which leaves source empty. devices_ owns the
    // fake from then on, and pads_ only borrows it to change pad states.
    pads_ = source.get();
    devices_.SetPadSource(std::move(source));
    devices_.SetClientAreaSource([] { return kArea; });
    ASSERT_TRUE(devices_.Init());
  }
  void Send(const std::vector<WindowMessage>& messages) {
    // No Update runs between the messages, so a whole list lands in one frame: a key pressed and
    // released in one Send reads 0 afterwards.
    for (const WindowMessage& m : messages) devices_.HandleWindowMessage(m);
  }
  float Value(uint32_t control) { return devices_.GetValue(kInputDeviceKeyboardMouse, control); }
  bool Changed(uint32_t control) { return devices_.HasChanged(kInputDeviceKeyboardMouse, control); }

  CInputDevices devices_;
  test::FakePadSource* pads_ = nullptr;
};

struct MessageCase {
  std::string name;
  bool active;
  std::vector<WindowMessage> messages;
  uint32_t control;
  float expected;  // after one frame
};

TEST_F(InputDevicesTest, MessagesRecordKeysAlwaysAndMouseOnlyWhileActive) {
  // In the wheel rows -360 / 120 gives 3 on the down control and 60 gives 0. In the row with 240
  // and then 120 the later count replaces the earlier, so it reads 1 and not 3. Key rows expect
  // the same result active or not, while mouse rows expect 0 when inactive.
  const std::vector<MessageCase> cases = {
      {"key down", true, {Key(T::KeyDown, 'W')}, 'W', 1},
      {"key down while inactive", false, {Key(T::KeyDown, 'W')}, 'W', 1},
      {"system key down", true, {Key(T::SysKeyDown, vk::kMenu)}, vk::kMenu, 1},
      {"key down then up", true, {Key(T::KeyDown, 'W'), Key(T::KeyUp, 'W')}, 'W', 0},
      {"key up while inactive", false, {Key(T::KeyDown, 'W'), Key(T::SysKeyUp, 'W')}, 'W', 0},
      {"Alt+F4 is not recorded", true, {Key(T::SysKeyDown, kF4, kModifierAlt)}, kF4, 0},
      {"F4 alone is", true, {Key(T::KeyDown, kF4)}, kF4, 1},
      {"left button", true, {Button(T::MouseButtonDown, 1)}, kMouseLeftButton, 1},
      {"right button", true, {Button(T::MouseButtonDown, 2)}, kMouseRightButton, 1},
      {"middle double click", true, {Button(T::MouseButtonDoubleClick, 3)}, kMouseMiddleButton, 1},
      {"button down then up",
       true,
       {Button(T::MouseButtonDown, 1), Button(T::MouseButtonUp, 1)},
       kMouseLeftButton,
       0},
      {"extra button is no control", true, {Button(T::MouseButtonDown, 4)}, kMouseMiddleButton, 0},
      {"button while inactive", false, {Button(T::MouseButtonDown, 1)}, kMouseLeftButton, 0},
      {"wheel up one notch", true, {Wheel(120)}, kMouseWheelUp, 1},
      {"wheel down three notches", true, {Wheel(-360)}, kMouseWheelDown, 3},
      {"wheel counts are stored, not added", true, {Wheel(240), Wheel(120)}, kMouseWheelUp, 1},
      {"part of a notch is none", true, {Wheel(60)}, kMouseWheelUp, 0},
      {"up does not touch down", true, {Wheel(-120), Wheel(240)}, kMouseWheelDown, 1},
      {"wheel while inactive", false, {Wheel(120)}, kMouseWheelUp, 0},
      {"move sets the offset", true, {Move(170, 90)}, kMouseOffsetX, 10},
      {"move sets the vertical offset", true, {Move(170, 90)}, kMouseOffsetY, -10},
      {"move while inactive", false, {Move(170, 90)}, kMouseOffsetX, 0},
  };
  // All rows share one devices_, so each must start from a reset; otherwise the 'W' left down by
  // the first row, or the inactive state of the second, would leak into later rows.
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    Send({Message(T::Activate)});  // resets everything
    if (!c.active) Send({Message(T::Deactivate)});
    EXPECT_EQ(devices_.IsActive(), c.active);
    Send(c.messages);
    devices_.Update();
    EXPECT_FLOAT_EQ(Value(c.control), c.expected);
  }
}

TEST_F(InputDevicesTest, AdvanceMovesPendingToCurrentAndCurrentToPrevious) {
  Send({Key(T::KeyDown, 'A'), Button(T::MouseButtonDown, 1)});
  EXPECT_EQ(Value('A'), 0) << "pending input shows only after the frame advances";
  struct Frame {
    std::vector<WindowMessage> before;
    float current;
    float previous;
    bool changed;
  };
  // The press was sent before the loop, so the first row needs no messages. The rows are then the
  // press, the hold, the release and the rest, and changed is true exactly where current and
  // previous differ.
  const Frame frames[] = {
      {{}, 1, 0, true},
      {{}, 1, 1, false},
      {{Key(T::KeyUp, 'A'), Button(T::MouseButtonUp, 1)}, 0, 1, true},
      {{}, 0, 0, false},
  };
  int index = 0;
  for (const Frame& frame : frames) {
    SCOPED_TRACE(index++);
    Send(frame.before);
    devices_.Update();
    // A braced list in a range-for must have a single element type, so the character is converted
    // to uint32_t explicitly.
    for (uint32_t control : {uint32_t{'A'}, kMouseLeftButton}) {
      EXPECT_EQ(Value(control), frame.current);
      EXPECT_EQ(devices_.GetPreviousValue(kInputDeviceKeyboardMouse, control), frame.previous);
      EXPECT_EQ(Changed(control), frame.changed);
    }
  }
}

TEST_F(InputDevicesTest, AWheelScrollIsTakenOnceWhateverItsSize) {
  for (int32_t delta : {120, 240, -360}) {
    SCOPED_TRACE(delta);
    const uint32_t control = delta > 0 ? kMouseWheelUp : kMouseWheelDown;
    // The sign is dropped before the division, so -360 gives 3 notches on the down control.
    const float notches = static_cast<float>(delta > 0 ? delta / 120 : -delta / 120);
    Send({Wheel(delta)});
    devices_.Update();
    EXPECT_EQ(Value(control), notches);
    EXPECT_TRUE(Changed(control));
    devices_.Update();
    EXPECT_EQ(Value(control), 0) << "a scroll must not read as held";
    EXPECT_EQ(devices_.GetPreviousValue(kInputDeviceKeyboardMouse, control), notches);
    // Falling back to 0 is a change too, so one scroll gives two changed frames: the count
    // arriving and the count leaving. The third Update leaves both values at 0, which also
    // prepares the next delta.
    EXPECT_TRUE(Changed(control));
    devices_.Update();
    EXPECT_FALSE(Changed(control));
  }
}

TEST_F(InputDevicesTest, ActivationEitherWayResetsEveryDevice) {
  for (T activation : {T::Deactivate, T::Activate}) {
    SCOPED_TRACE(static_cast<int>(activation));
    // The leading Activate matters in the second round, because the first one ends deactivated and
    // the mouse messages would be ignored. Move(0, 0) puts the cursor 160 left of the centre,
    // hence the -160 below.
    Send({Message(T::Activate), Key(T::KeyDown, 'S'), Button(T::MouseButtonDown, 2), Wheel(120), Move(0, 0)});
    devices_.Update();
    ASSERT_EQ(Value('S'), 1);
    ASSERT_EQ(Value(kMouseOffsetX), -160);
    Send({Message(activation)});
    // The offsets are checked before any Update, since the reset moves the cursor at once; the
    // keys, buttons and wheel are checked only after the frame advances.
    EXPECT_EQ(Value(kMouseOffsetX), 0) << "the cursor goes to the client centre";
    EXPECT_EQ(Value(kMouseOffsetY), 0);
    devices_.Update();
    EXPECT_EQ(Value('S'), 0) << "a key held across the switch does not stay down";
    EXPECT_EQ(Value(kMouseRightButton), 0);
    EXPECT_EQ(Value(kMouseWheelUp), 0);
  }
}

// An action bound to a held button must see its release when the window loses or regains the
// activation; a release that never shows leaves the action down.
TEST_F(InputDevicesTest, AControlHeldAcrossAnActivationChangeReportsItsReleaseOnce) {
  struct Held {
    WindowMessage press;
    uint32_t control;
  };
  const Held held[] = {
      {Key(T::KeyDown, 'S'), 'S'},
      {Button(T::MouseButtonDown, 1), kMouseLeftButton},
      {Button(T::MouseButtonDown, 3), kMouseMiddleButton},
  };
  for (T activation : {T::Deactivate, T::Activate}) {
    for (const Held& h : held) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(activation) << " " << h.control);
      Send({Message(T::Activate), h.press});
      devices_.Update();
      // The second Update carries the press into the previous value as well. The control is then
      // steadily held, and a change seen later can come only from the release.
      devices_.Update();
      ASSERT_EQ(Value(h.control), 1);
      // The reset must leave the current value alone and clear only what is pending. The next
      // Update then gives current 0 and previous 1; wiping all the stages at once would make both
      // 0 and hide the release.
      Send({Message(activation)});
      devices_.Update();
      EXPECT_EQ(Value(h.control), 0);
      EXPECT_EQ(devices_.GetPreviousValue(kInputDeviceKeyboardMouse, h.control), 1);
      EXPECT_TRUE(Changed(h.control));
      devices_.Update();
      EXPECT_FALSE(Changed(h.control));
    }
  }
}

// Window messages carry whatever the system gives: points and client areas at the ends of their
// range must not overflow the arithmetic (UBSan stops the test otherwise).
TEST_F(InputDevicesTest, ExtremePointsAndAreasDoNotOverflow) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  struct Row {
    ClientArea area;
    int32_t x;
    int32_t y;
  };
  // The first row adds 100 to the largest int32_t, the third adds -100 to the smallest, and the
  // fourth puts the largest size at the largest position, so plain 32-bit sums would leave the
  // range. The last area is empty, and its centre is its own corner.
  const Row rows[] = {
      {kArea, kMax, kMax},
      {kArea, kMin, kMin},
      {{-100, -50, 320, 200}, kMin, kMin},
      {{kMax, kMax, kMax, kMax}, kMax, kMax},
      {{kMin, kMin, kMax, kMax}, kMin, kMax},
      {{kMax, kMin, 0, 0}, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.area.left << "," << r.area.top << " " << r.x << "," << r.y);
    devices_.SetClientAreaSource([&r] { return r.area; });
    // Term deletes the devices and Init builds new ones, so each row starts with its own area in
    // place, in the same order as SetUp.
    devices_.Term();
    ASSERT_TRUE(devices_.Init());
    Send({Message(T::Activate), Move(r.x, r.y)});
    devices_.Update();
    const float x = Value(kMouseOffsetX);
    const float y = Value(kMouseOffsetY);
    // Only finiteness is required here; the exact offsets at these extremes are left open.
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
    Send({Message(T::Deactivate)});
    EXPECT_EQ(Value(kMouseOffsetX), 0) << "a reset puts the cursor at the centre";
  }
}

TEST_F(InputDevicesTest, OffsetsAreMeasuredWhenReadAndNeverChange) {
  ClientArea area = kArea;
  // The area is captured by reference, so the edits below reach the next read without another
  // message or Update.
  devices_.SetClientAreaSource([&area] { return area; });
  devices_.Term();
  ASSERT_TRUE(devices_.Init());
  Send({Move(160, 100)});
  devices_.Update();
  EXPECT_EQ(Value(kMouseOffsetX), 0);
  // The cursor sits at (260, 150) on the screen. With left at 107 the centre moves to 267, giving
  // -7; with height 100 it moves up to 50 + 50 = 100, giving 50.
  area.left += 7;  // the window moved; the cursor stayed on the screen
  area.height = 100;
  EXPECT_EQ(Value(kMouseOffsetX), -7);
  EXPECT_EQ(Value(kMouseOffsetY), 50);
  EXPECT_FALSE(Changed(kMouseOffsetX));
  EXPECT_FALSE(Changed(kMouseOffsetY));
}

TEST_F(InputDevicesTest, ControlsAreRoutedByTheSetsDevice) {
  // Pad 1 is the only pad given a state, and its pressed kPadA is what control 2010 reads in the
  // routes below.
  pads_->Move(1, PadState{0, kPadA});
  Send({Key(T::KeyDown, 'W'), Button(T::MouseButtonDown, 1)});
  devices_.Update();
  struct Route {
    uint8_t device;
    uint32_t control;
    float expected;
  };
  const Route routes[] = {
      {kInputDeviceKeyboardMouse, 'W', 1},
      {kInputDeviceKeyboardMouse, kMouseLeftButton, 1},
      {1, 'W', 1},  // a pad's set reads the keyboard and mouse too
      {1, kMouseLeftButton, 1},
      {1, 2010, 1},
      {0, 2010, 0},  // pad 0 is missing
      {kInputDeviceKeyboardMouse, 2010, 0},
      {kInputDeviceNone, 'W', 0},
      {kInputDeviceNone, kMouseLeftButton, 0},
      {7, 2010, 0},
      {1, 5000, 0},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(testing::Message() << int{r.device} << " " << r.control);
    EXPECT_EQ(devices_.GetValue(r.device, r.control), r.expected);
    // Just one Update has run since the input arrived, so the previous values are still 0 and a
    // control has changed exactly when it reads nonzero.
    EXPECT_EQ(devices_.HasChanged(r.device, r.control), r.expected != 0);
  }
  // The dead zone is a fraction of the stick's range, here about 0.24.
  EXPECT_FLOAT_EQ(devices_.GetDeadZone(1, kPadLeftStickX), 7849.0f / 32768.0f);
  EXPECT_EQ(devices_.GetDeadZone(kInputDeviceKeyboardMouse, kPadLeftStickX), 0);
}

TEST_F(InputDevicesTest, DetectInputScansInOrderAndAdvancesEachScannedDevice) {
  struct Offer {
    uint32_t control;
    uint32_t slot;
  };
  struct Log {
    std::vector<Offer> offers;
    // The first scan keeps this 0, which matches none of its offers, so each is rejected and the
    // scan runs to its end.
    uint32_t acceptControl = 0;
  } log;
  // The lambda captures nothing and reaches the log through the user pointer. Returning true
  // accepts the control and ends the scan.
  auto callback = [](uint32_t control, uint32_t slot, void* user) {
    auto* l = static_cast<Log*>(user);
    l->offers.push_back({control, slot});
    return control == l->acceptControl;
  };
  PadState pad;
  pad.leftX = 7000;  // inside the stick's dead zone
  pad.rightY = -20000;
  pad.rightTrigger = 200;
  pads_->Move(2, pad);
  devices_.Update();
  Send({Key(T::KeyDown, 'Q'), Button(T::MouseButtonDown, 1), Move(160, 100)});

  // Scanned before its advance: what is pending now is offered only by the next scan.
  EXPECT_FALSE(devices_.DetectInput(callback, &log));
  ASSERT_EQ(log.offers.size(), 2u);
  EXPECT_EQ(log.offers[0].control, kPadRightTrigger);
  // Pad slots follow the two slots of the keyboard and mouse, so pad 2 is slot 4.
  EXPECT_EQ(log.offers[0].slot, 4u);
  EXPECT_EQ(log.offers[1].control, kPadRightStickY);
  EXPECT_FALSE(devices_.HasChanged(2, kPadRightTrigger)) << "the scanned pad was advanced";

  // The trigger goes from 200 to 100 so that pad 2 has a fresh change waiting, which shows
  // afterwards whether the scan reached it.
  pad.rightTrigger = 100;
  pads_->Move(2, pad);
  Send({Button(T::MouseButtonDown, 2)});
  devices_.Update();
  log.offers.clear();
  log.acceptControl = kMouseRightButton;
  EXPECT_TRUE(devices_.DetectInput(callback, &log));
  // 'Q' and the left button, sent before the first scan, are offered now along with the right
  // button sent after it. Accepting the last one stops the scan before the pads.
  ASSERT_EQ(log.offers.size(), 3u);
  EXPECT_EQ(log.offers[0].control, uint32_t{'Q'});
  EXPECT_EQ(log.offers[0].slot, 0u);
  EXPECT_EQ(log.offers[1].control, kMouseLeftButton);
  EXPECT_EQ(log.offers[2].control, kMouseRightButton);
  // Mouse controls are offered under slot 0, the same slot number as the keyboard's.
  EXPECT_EQ(log.offers[2].slot, 0u);
  EXPECT_FALSE(devices_.HasChanged(kInputDeviceKeyboardMouse, 'Q'))
      << "the keyboard was scanned and advanced";
  EXPECT_FALSE(devices_.HasChanged(kInputDeviceKeyboardMouse, kMouseRightButton))
      << "so was the accepting mouse";
  // The pads were not scanned, so not advanced: their change is still there for the frame.
  EXPECT_TRUE(devices_.HasChanged(2, kPadRightTrigger));
  EXPECT_FALSE(devices_.DetectInput(nullptr, nullptr));
}

// A settings screen may close input from inside the offer it rejects: the scan must stop reading
// devices that are gone (ASan reports the read otherwise).
TEST_F(InputDevicesTest, DetectInputStopsAtDevicesTheCallbackTerminated) {
  // Two keys are down so that a second offer would follow if the scan went on after Term.
  Send({Key(T::KeyDown, 'A'), Key(T::KeyDown, 'B')});
  devices_.Update();
  struct Ctx {
    CInputDevices* devices;
    int offers = 0;
  } ctx{&devices_};
  auto terminating = [](uint32_t, uint32_t, void* user) {
    auto* c = static_cast<Ctx*>(user);
    ++c->offers;
    c->devices->Term();
    return false;
  };
  EXPECT_FALSE(devices_.DetectInput(terminating, &ctx));
  EXPECT_EQ(ctx.offers, 1);
  EXPECT_EQ(devices_.GetDevice(kKeyboardSlot), nullptr);
}

TEST_F(InputDevicesTest, ResetDeviceReachesOnlyTheNamedDevice) {
  Send({Key(T::KeyDown, 'E'), Button(T::MouseButtonDown, 1)});
  // The reset comes before the Update, so the pending 'E' is dropped and never becomes current,
  // while the mouse button goes through.
  devices_.ResetDevice(kInputDeviceKeyboardMouse);
  devices_.ResetDevice(kInputDeviceNone);
  devices_.ResetDevice(3);  // missing pad
  devices_.Update();
  EXPECT_EQ(Value('E'), 0);
  EXPECT_EQ(Value(kMouseLeftButton), 1) << "the keyboard's set resets the keyboard only";
}

TEST_F(InputDevicesTest, TermUnhooksAndDeletesTheDevices) {
  pads_->Move(0, PadState{});
  // A pad's connection shows only once Update has polled it; slot 2 is pad 0.
  devices_.Update();
  ASSERT_TRUE(devices_.IsConnected(2));
  devices_.Term();
  for (uint32_t slot = 0; slot < kInputDeviceSlots; ++slot) {
    EXPECT_EQ(devices_.GetDevice(slot), nullptr);
    EXPECT_FALSE(devices_.IsConnected(slot));
  }
  // Reads after Term must give 0 even though no device is left to ask.
  EXPECT_EQ(devices_.GetValue(kInputDeviceKeyboardMouse, 'W'), 0);
  ASSERT_TRUE(devices_.Init());
  EXPECT_TRUE(devices_.IsConnected(0));
  EXPECT_TRUE(devices_.IsConnected(1));
  EXPECT_FALSE(devices_.IsConnected(2)) << "pads come back at their next poll";
}

}  // namespace
}  // namespace qv
