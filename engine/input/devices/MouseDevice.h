// The mouse: three buttons (current, previous, pending), wheel notch counts up and down (current,
// previous, pending) and the cursor's last position in screen coordinates. The offsets from the
// client centre are measured when read and never count as changed. Always connected. Main thread.
#pragma once

#include <cstdint>

#include "engine/input/devices/ClientArea.h"
#include "engine/input/devices/InputControls.h"
#include "engine/input/devices/InputDevices.h"

namespace qv {

class CMouseDevice final : public IInputDevice {
 public:
  // area: where the client area is now (read at every offset query and reset).
  explicit CMouseDevice(ClientAreaSource area);

  bool HasChanged(uint32_t control) override;
  // Buttons and wheel counts: previous = current, current = pending. A pending wheel count is
  // taken once: left pending, a scroll would read as held for every later frame.
  void Advance() override;
  float GetValue(uint32_t control) override;
  float GetPreviousValue(uint32_t control) override;
  float GetScale(uint32_t) override { return 1.0f; }
  float GetDeadZone(uint32_t) override { return 0.0f; }
  float GetMaxValue(uint32_t) override { return 1.0f; }
  bool IsConnected() override { return true; }
  void SetConnected(bool) override {}
  // Pending buttons and wheel counts 0, so a held button reads released from the next frame and
  // reports that change as a key does; the cursor at the client centre at once.
  void Reset() override;

  // Window messages. button: 0 left, 1 right, 2 middle.
  void SetPendingButton(uint32_t button, bool down);
  // A wheel message's delta (120 a notch, positive up): its whole notches are stored, not added,
  // as the pending count of the delta's direction.
  void SetPendingWheel(int32_t delta);
  void SetCursorScreenPosition(int64_t x, int64_t y);

 private:
  struct Frame {
    uint8_t buttons[3] = {};
    float wheelUp = 0.0f;
    float wheelDown = 0.0f;
  };
  static float Read(const Frame& frame, uint32_t control);
  float Offset(uint32_t control);

  ClientAreaSource area_;
  Frame current_;
  Frame previous_;
  Frame pending_;
  // Wide enough that no point or client area the system reports overflows the sums.
  int64_t cursorX_ = 0;
  int64_t cursorY_ = 0;
};

}  // namespace qv
