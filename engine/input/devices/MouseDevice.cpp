/*
 * Keeps buttons and wheel counts in frames that Advance shifts from pending to current to
 * previous, while the cursor position lives outside the frames and takes effect at once. Offsets
 * are therefore computed on demand from the cursor and the client area of that moment.
 */
#include "engine/input/devices/MouseDevice.h"

#include <utility>

namespace qv {

CMouseDevice::CMouseDevice(ClientAreaSource area) : area_(std::move(area)) {}

float CMouseDevice::Read(const Frame& frame, uint32_t control) {
  switch (control) {
    case kMouseLeftButton:
    case kMouseRightButton:
    case kMouseMiddleButton:
      return frame.buttons[control - kMouseLeftButton];
    case kMouseWheelUp:
      return frame.wheelUp;
    case kMouseWheelDown:
      return frame.wheelDown;
    default:
      return 0.0f;
  }
}

float CMouseDevice::Offset(uint32_t control) {
  const ClientArea area = area_ ? area_() : ClientArea{};
  if (control == kMouseOffsetX) return static_cast<float>(cursorX_ - area.CentreX());
  return static_cast<float>(cursorY_ - area.CentreY());
}

bool CMouseDevice::HasChanged(uint32_t control) {
  if (control == kMouseOffsetX || control == kMouseOffsetY) return false;
  return Read(current_, control) != Read(previous_, control);
}

void CMouseDevice::Advance() {
  previous_ = current_;
  current_ = pending_;
  pending_.wheelUp = 0.0f;
  pending_.wheelDown = 0.0f;
}

float CMouseDevice::GetValue(uint32_t control) {
  if (control == kMouseOffsetX || control == kMouseOffsetY) return Offset(control);
  return Read(current_, control);
}

// The cursor has no history, so an offset's previous value is its present one, in line with
// HasChanged answering false.
float CMouseDevice::GetPreviousValue(uint32_t control) {
  if (control == kMouseOffsetX || control == kMouseOffsetY) return Offset(control);
  return Read(previous_, control);
}

// Only pending_ is cleared, which leaves the release for the next Advance to show. Centring the
// cursor makes both offsets read 0 while the client area stays put.
void CMouseDevice::Reset() {
  pending_ = {};
  const ClientArea area = area_ ? area_() : ClientArea{};
  cursorX_ = area.CentreX();
  cursorY_ = area.CentreY();
}

void CMouseDevice::SetPendingButton(uint32_t button, bool down) {
  if (button < 3) pending_.buttons[button] = down ? 1 : 0;
}

void CMouseDevice::SetPendingWheel(int32_t delta) {
  // Division truncates toward zero: 300 gives 2 notches up, -120 gives 1 down, and a delta of 60
  // stores 0.
  const int64_t notches = delta / 120;
  if (delta > 0) {
    pending_.wheelUp = static_cast<float>(notches);
  } else {
    pending_.wheelDown = static_cast<float>(-notches);
  }
}

void CMouseDevice::SetCursorScreenPosition(int64_t x, int64_t y) {
  cursorX_ = x;
  cursorY_ = y;
}

}  // namespace qv
