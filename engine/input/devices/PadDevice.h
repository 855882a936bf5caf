// A game pad: its current and previous state and whether it answered the last poll. A pad that
// stops answering keeps its object but reads neutral values, so a stick held at unplugging does
// not keep steering. Main thread.
#pragma once

#include <cstdint>

#include "engine/input/devices/InputDevices.h"
#include "engine/input/devices/PadState.h"

namespace qv {

class CPadDevice final : public IInputDevice {
 public:
  CPadDevice();

  bool HasChanged(uint32_t control) override;
  void Advance() override;  // previous = current
  float GetValue(uint32_t control) override;
  float GetPreviousValue(uint32_t control) override;
  float GetScale(uint32_t control) override;
  float GetDeadZone(uint32_t control) override;
  float GetMaxValue(uint32_t control) override;
  bool IsConnected() override { return connected_; }
  // Disconnecting a connected pad makes its last state previous and the current state neutral, so
  // every held control reports its release once.
  void SetConnected(bool connected) override;
  // The previous state becomes the start state, so every deflected control reports a change.
  void Reset() override;

  // A polled state: taken when its packet number differs from the current one (the current state
  // becomes previous).
  void Store(const PadState& state);

  const PadState& Current() const { return current_; }
  const PadState& Previous() const { return previous_; }

 private:
  static int32_t Raw(const PadState& state, uint32_t control);

  PadState current_;
  PadState previous_;
  bool connected_ = false;
};

}  // namespace qv
