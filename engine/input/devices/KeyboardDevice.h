// The keyboard: one byte per virtual-key code for the current frame, the previous frame and what
// the window's messages have set since (pending). Always connected. Main thread.
#pragma once

#include <array>
#include <cstdint>

#include "engine/input/devices/InputControls.h"
#include "engine/input/devices/InputDevices.h"

namespace qv {

class CKeyboardDevice final : public IInputDevice {
 public:
  bool HasChanged(uint32_t control) override;
  void Advance() override;  // previous = current, current = pending
  float GetValue(uint32_t control) override;
  float GetPreviousValue(uint32_t control) override;
  float GetScale(uint32_t) override { return 1.0f; }
  float GetDeadZone(uint32_t) override { return 0.0f; }
  float GetMaxValue(uint32_t) override { return 1.0f; }
  bool IsConnected() override { return true; }
  void SetConnected(bool) override {}
  void Reset() override;  // every pending key up

  // Window messages: key down (true) or up.
  void SetPending(uint32_t virtualKey, bool down);

 private:
  using Keys = std::array<uint8_t, kKeyboardControlCount>;
  Keys current_{};
  Keys previous_{};
  Keys pending_{};
};

}  // namespace qv
