// Game pads read through SDL's game controllers. A controller takes the first free place (0 to 3)
// when it appears and keeps it until it is removed, so a pad's place never moves while it is
// plugged in. SDL has no packet numbers: each place counts one up whenever its snapshot changes.
// Vibration is sent every frame with a short duration, so it stops by itself when frames stop.
// Main thread; starts SDL's game-controller subsystem on first use and stops it when destroyed.
#pragma once

#include <SDL2/SDL_gamecontroller.h>

#include "engine/input/devices/InputControls.h"
#include "engine/input/devices/PadState.h"

namespace qv {

// How long one frame's vibration lasts unless the next frame sends it again.
inline constexpr uint32_t kPadVibrationMilliseconds = 200;

// The state of a controller in the pads' layout: Y negated (SDL's points down) and clamped, as
// -(-32768) does not fit; triggers 0..32767 become 0..255. Packet 0. Pure.
PadState PadStateFromController(SDL_GameController* controller);

class SdlPadSource final : public IPadSource {
 public:
  SdlPadSource() = default;
  ~SdlPadSource() override;
  SdlPadSource(const SdlPadSource&) = delete;
  SdlPadSource& operator=(const SdlPadSource&) = delete;

  void Refresh() override;
  bool GetState(uint32_t pad, PadState* state) override;
  void SetVibration(uint32_t pad, uint16_t left, uint16_t right) override;

 private:
  struct Place {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    PadState last;
    // Counts on across the controllers that hold the place: a newcomer restarting the count
    // could repeat the packet number its predecessor left, and its state would be ignored.
    uint32_t packet = 0;
    bool fresh = false;  // opened since the last read: its first snapshot is always new
  };
  bool Holds(SDL_JoystickID id) const;

  Place places_[kPadCount];
  bool started_ = false;
  bool failed_ = false;
};

}  // namespace qv
