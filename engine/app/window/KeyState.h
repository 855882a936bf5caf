// Whether a key or mouse button is held now, asked by virtual-key code (the engine client's
// IsKeyDown). Read from SDL's keyboard and mouse state, which follow the window's focus: a key
// held while another program has the focus does not count.
//
// The read is the inverse of the key events' mapping (SdlKeyMapping.h): a virtual key is down
// when a held key maps to it. Codes 1, 2, 4, 5 and 6 are the left, right and middle mouse buttons
// and the two extra ones. Shift, Control and Alt (0x10-0x12) are either side; 0xA0-0xA5 one side.
//
// Threads: main thread (SDL's state is the event pump's).
#pragma once

#include <SDL2/SDL_keyboard.h>

#include <cstdint>

namespace qv {

// One look at the input state.
struct KeyStateSnapshot {
  const uint8_t* keys = nullptr;  // by SDL scan code, non-zero when held
  int keyCount = 0;
  uint32_t mouseButtons = 0;  // SDL_BUTTON masks
  bool numLock = false;
  // The layout's key of a scan code; null: a US layout (keys by position).
  SDL_Keycode (*keyOf)(SDL_Scancode scancode) = nullptr;
};

// False for codes past 255 and keys no held key maps to.
bool IsVirtualKeyDown(uint32_t virtualKey, const KeyStateSnapshot& state);

// SDL's current state; false while SDL video is not started or runs without a display.
bool ReadVirtualKeyDown(uint32_t virtualKey);

}  // namespace qv
