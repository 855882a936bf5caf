// One snapshot of a game pad, laid out as the pad devices read it: button bits (InputControls.h),
// triggers 0..255, sticks -32768..32767 with Y positive up, and a packet number that changes
// whenever the rest does.
#pragma once

#include <cstdint>

namespace qv {

struct PadState {
  uint32_t packet = 0;
  uint16_t buttons = 0;
  uint8_t leftTrigger = 0;
  uint8_t rightTrigger = 0;
  int16_t leftX = 0;
  int16_t leftY = 0;
  int16_t rightX = 0;
  int16_t rightY = 0;

  bool SameInput(const PadState& other) const {
    return buttons == other.buttons && leftTrigger == other.leftTrigger &&
           rightTrigger == other.rightTrigger && leftX == other.leftX && leftY == other.leftY &&
           rightX == other.rightX && rightY == other.rightY;
  }
};

// Where pad states come from and vibration goes to: pads 0 to 3. Main thread.
class IPadSource {
 public:
  virtual ~IPadSource() = default;
  // Once per frame before the pads are read: notices pads that came or went.
  virtual void Refresh() = 0;
  // The pad's state; false when no pad answers in that place.
  virtual bool GetState(uint32_t pad, PadState* state) = 0;
  // Motor speeds 0..65535, sent every frame whether or not a pad answers (left: low frequency).
  virtual void SetVibration(uint32_t pad, uint16_t left, uint16_t right) = 0;
};

}  // namespace qv
