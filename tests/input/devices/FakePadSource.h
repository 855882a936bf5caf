// A pad source whose pads a test plugs in, moves and pulls out, and which records every vibration
// it is sent.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/input/devices/InputControls.h"
#include "engine/input/devices/PadState.h"

namespace qv::test {

class FakePadSource final : public IPadSource {
 public:
  struct Vibration {
    uint32_t pad;
    uint16_t left;
    uint16_t right;
    bool operator==(const Vibration&) const = default;
  };

  // Shared with the test, which keeps a pointer after handing the source over.
  std::optional<PadState> pads[kPadCount];
  std::vector<Vibration> sent;

  void Refresh() override {}
  bool GetState(uint32_t pad, PadState* state) override {
    if (!pads[pad]) return false;
    *state = *pads[pad];
    return true;
  }
  void SetVibration(uint32_t pad, uint16_t left, uint16_t right) override {
    sent.push_back({pad, left, right});
  }

  // A new snapshot with the next packet number.
  void Move(uint32_t pad, PadState state) {
    state.packet = ++packet_;
    pads[pad] = state;
  }

 private:
  uint32_t packet_ = 0;
};

}  // namespace qv::test
