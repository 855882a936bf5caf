// The control ids shared by every input device, the device bytes and slots, and which device slot
// answers a control for an action set's device byte. Pure; the game module may include it.
#pragma once

#include <cstdint>

namespace qv {

// Keyboard: the virtual-key codes 0..255; 1 while down.
inline constexpr uint32_t kKeyboardControlCount = 256;

// Mouse.
inline constexpr uint32_t kMouseLeftButton = 1000;
inline constexpr uint32_t kMouseRightButton = 1001;
inline constexpr uint32_t kMouseMiddleButton = 1002;
inline constexpr uint32_t kMouseOffsetX = 1003;  // cursor offset from the client centre, pixels
inline constexpr uint32_t kMouseOffsetY = 1004;
inline constexpr uint32_t kMouseWheelUp = 1005;    // notches of the last wheel message
inline constexpr uint32_t kMouseWheelDown = 1006;  // as a positive count
inline constexpr uint32_t kMouseFirstControl = kMouseLeftButton;
inline constexpr uint32_t kMouseLastControl = kMouseWheelDown;

// Pads: 2000..2013 the buttons in the order of kPadButtonMasks, then triggers and sticks.
inline constexpr uint32_t kPadFirstButton = 2000;
inline constexpr uint32_t kPadButtonCount = 14;
inline constexpr uint32_t kPadRightTrigger = 2014;  // raw 0..255
inline constexpr uint32_t kPadLeftTrigger = 2015;
inline constexpr uint32_t kPadLeftStickX = 2016;  // raw -32768..32767, positive right / up
inline constexpr uint32_t kPadLeftStickY = 2017;
inline constexpr uint32_t kPadRightStickX = 2018;
inline constexpr uint32_t kPadRightStickY = 2019;
inline constexpr uint32_t kPadFirstControl = 2000;
inline constexpr uint32_t kPadLastControl = 2021;  // 2020 and 2021 are always 0

// Pad button bits, the layout every pad state uses.
inline constexpr uint16_t kPadDpadUp = 0x0001;
inline constexpr uint16_t kPadDpadDown = 0x0002;
inline constexpr uint16_t kPadDpadLeft = 0x0004;
inline constexpr uint16_t kPadDpadRight = 0x0008;
inline constexpr uint16_t kPadStart = 0x0010;
inline constexpr uint16_t kPadBack = 0x0020;
inline constexpr uint16_t kPadLeftThumb = 0x0040;
inline constexpr uint16_t kPadRightThumb = 0x0080;
inline constexpr uint16_t kPadLeftShoulder = 0x0100;
inline constexpr uint16_t kPadRightShoulder = 0x0200;
inline constexpr uint16_t kPadA = 0x1000;
inline constexpr uint16_t kPadB = 0x2000;
inline constexpr uint16_t kPadX = 0x4000;
inline constexpr uint16_t kPadY = 0x8000;
inline constexpr uint16_t kPadButtonMasks[kPadButtonCount] = {
    kPadDpadUp,     kPadDpadDown,     kPadDpadLeft,      kPadDpadRight, kPadStart, kPadBack, kPadLeftThumb,
    kPadRightThumb, kPadLeftShoulder, kPadRightShoulder, kPadA,         kPadB,     kPadX,    kPadY};

// Device bytes of an action set: 0-3 a pad, 254 keyboard and mouse, 255 none.
inline constexpr uint8_t kInputDeviceKeyboardMouse = 254;
inline constexpr uint8_t kInputDeviceNone = 255;
inline constexpr uint32_t kInputDeviceSlots = 6;

// Device slots.
inline constexpr uint32_t kKeyboardSlot = 0;
inline constexpr uint32_t kMouseSlot = 1;
inline constexpr uint32_t kFirstPadSlot = 2;
inline constexpr uint32_t kPadCount = 4;
inline constexpr uint32_t kNoSlot = 0xFFFFFFFF;

inline bool IsMouseControl(uint32_t control) {
  return control >= kMouseFirstControl && control <= kMouseLastControl;
}
inline bool IsPadControl(uint32_t control) {
  return control >= kPadFirstControl && control <= kPadLastControl;
}

// The slot that answers `control` for an action set bound to `device` (0-3 a pad, 254 keyboard and
// mouse, 255 none), or kNoSlot when the control reads 0 through that device byte.
inline uint32_t SlotForControl(uint8_t device, uint32_t control) {
  if (device == kInputDeviceNone) return kNoSlot;
  if (IsMouseControl(control)) return kMouseSlot;
  if (!IsPadControl(control)) return kKeyboardSlot;
  if (device >= kPadCount) return kNoSlot;  // 254 (keyboard and mouse only) and unknown bytes
  return kFirstPadSlot + device;
}

// The slot a reset for an action set's device byte reaches: the keyboard for 254 (a set's reset
// leaves the mouse alone), the pad's slot for 0-3, kNoSlot otherwise.
inline uint32_t ResetSlotForDevice(uint8_t device) {
  if (device == kInputDeviceKeyboardMouse) return kKeyboardSlot;
  return device < kPadCount ? kFirstPadSlot + device : kNoSlot;
}

}  // namespace qv
