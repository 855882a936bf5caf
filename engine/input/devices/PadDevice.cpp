/*
 * Holds a pad's raw current and previous states and scales them when they are read. There is no
 * pending state: Advance makes the two equal, and a Store with a new packet then sets them apart,
 * which is what HasChanged reports. Advance therefore has to come before Store in each frame.
 */
#include "engine/input/devices/PadDevice.h"

#include "engine/input/devices/InputControls.h"

namespace qv {
namespace {

// The previous sticks start half deflected: harmless there (it only forces one change report),
// never a current value.
constexpr int16_t kStartStick = 16384;

PadState StartState() {
  PadState state;
  state.leftX = state.leftY = state.rightX = state.rightY = kStartStick;
  return state;
}

}  // namespace

CPadDevice::CPadDevice() : previous_(StartState()) {}

int32_t CPadDevice::Raw(const PadState& state, uint32_t control) {
  if (control >= kPadFirstButton && control < kPadFirstButton + kPadButtonCount) {
    // The control's distance from 2000 picks the mask: 2010 is index 10, kPadA.
    return (state.buttons & kPadButtonMasks[control - kPadFirstButton]) != 0 ? 1 : 0;
  }
  switch (control) {
    case kPadRightTrigger:
      return state.rightTrigger;
    case kPadLeftTrigger:
      return state.leftTrigger;
    case kPadLeftStickX:
      return state.leftX;
    case kPadLeftStickY:
      return state.leftY;
    case kPadRightStickX:
      return state.rightX;
    case kPadRightStickY:
      return state.rightY;
    default:
      return 0;
  }
}

bool CPadDevice::HasChanged(uint32_t control) { return Raw(current_, control) != Raw(previous_, control); }

void CPadDevice::Advance() { previous_ = current_; }

float CPadDevice::GetValue(uint32_t control) {
  // Scaling brings triggers to 0..1 and sticks to -1..1: a raw stick of 16384 reads 0.5, and
  // -32768 reads -1.
  return static_cast<float>(Raw(current_, control)) * GetScale(control);
}

float CPadDevice::GetPreviousValue(uint32_t control) {
  return static_cast<float>(Raw(previous_, control)) * GetScale(control);
}

float CPadDevice::GetScale(uint32_t control) {
  if (control == kPadRightTrigger || control == kPadLeftTrigger) return 1.0f / 255.0f;
  if (control >= kPadLeftStickX && control <= kPadRightStickY) return 1.0f / 32768.0f;
  return 1.0f;
}

// Given in the scaled units of GetValue, so the two compare directly: about 0.12 for triggers,
// 0.24 for the left stick and 0.27 for the right.
float CPadDevice::GetDeadZone(uint32_t control) {
  if (control == kPadRightTrigger || control == kPadLeftTrigger) return 30.0f / 255.0f;
  if (control == kPadLeftStickX || control == kPadLeftStickY) return 7849.0f / 32768.0f;
  if (control == kPadRightStickX || control == kPadRightStickY) return 8689.0f / 32768.0f;
  return 0.0f;
}

// Raw units, unlike GetDeadZone: multiplied by GetScale, each of these comes to 1.
float CPadDevice::GetMaxValue(uint32_t control) {
  if (control == kPadRightTrigger || control == kPadLeftTrigger) return 255.0f;
  if (control >= kPadLeftStickX && control <= kPadRightStickY) return 32768.0f;
  return 1.0f;
}

void CPadDevice::SetConnected(bool connected) {
  // Acts only on the change from connected to not; a repeat would overwrite the last state with
  // the neutral one and lose the releases.
  if (connected_ && !connected) {
    previous_ = current_;
    current_ = PadState{};
  }
  connected_ = connected;
}

void CPadDevice::Reset() { previous_ = StartState(); }

void CPadDevice::Store(const PadState& state) {
  // With an unchanged packet both states stay as Advance left them, equal, so a steadily held
  // control reports no change.
  if (state.packet == current_.packet) return;
  previous_ = current_;
  current_ = state;
}

}  // namespace qv
