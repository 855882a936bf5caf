/*
 * Answers "is this key held" from a snapshot of the input state. Mouse buttons are tested by mask
 * and sided modifiers by their one scan code; any other code is looked for by mapping each held
 * key forward until one gives the code asked for. ReadVirtualKeyDown fills the snapshot from SDL
 * and hands it to IsVirtualKeyDown, which itself reads no SDL state.
 */
#include "engine/app/window/KeyState.h"

#include <SDL2/SDL.h>

#include "engine/app/window/GameWindow.h"
#include "engine/app/window/SdlKeyMapping.h"
#include "engine/app/window/VirtualKeyCodes.h"

namespace qv {

namespace {

uint32_t MouseMask(uint32_t virtualKey) {
  switch (virtualKey) {
    case vk::kLButton:
      return SDL_BUTTON_LMASK;
    case vk::kRButton:
      return SDL_BUTTON_RMASK;
    case vk::kMButton:
      return SDL_BUTTON_MMASK;
    case vk::kXButton1:
      return SDL_BUTTON_X1MASK;
    case vk::kXButton2:
      return SDL_BUTTON_X2MASK;
    default:
      return 0;
  }
}

// The one scan code of a sided modifier, else SDL_SCANCODE_UNKNOWN.
SDL_Scancode SidedModifier(uint32_t virtualKey) {
  switch (virtualKey) {
    case vk::kLShift:
      return SDL_SCANCODE_LSHIFT;
    case vk::kRShift:
      return SDL_SCANCODE_RSHIFT;
    case vk::kLControl:
      return SDL_SCANCODE_LCTRL;
    case vk::kRControl:
      return SDL_SCANCODE_RCTRL;
    case vk::kLMenu:
      return SDL_SCANCODE_LALT;
    case vk::kRMenu:
      return SDL_SCANCODE_RALT;
    default:
      return SDL_SCANCODE_UNKNOWN;
  }
}

// The bounds test covers a snapshot with fewer keys than SDL has scan codes: such a key counts as
// not held.
bool IsHeld(const KeyStateSnapshot& state, int scancode) {
  return state.keys != nullptr && scancode >= 0 && scancode < state.keyCount && state.keys[scancode] != 0;
}

}  // namespace

bool IsVirtualKeyDown(uint32_t virtualKey, const KeyStateSnapshot& state) {
  if (virtualKey == 0 || virtualKey >= vk::kCount) return false;
  if (const uint32_t mask = MouseMask(virtualKey); mask != 0) return (state.mouseButtons & mask) != 0;
  // The event mapping gives only the unsided codes for Shift, Control and Alt, so the search below
  // would never find 0xA0 to 0xA5.
  if (const SDL_Scancode sided = SidedModifier(virtualKey); sided != SDL_SCANCODE_UNKNOWN) {
    return IsHeld(state, sided);
  }
  // Several keys may share a code, so one held key is enough: 0x10 is found through either Shift.
  // A null key array is allowed here only with a key count of 0.
  for (int scancode = 0; scancode < state.keyCount && scancode < SDL_NUM_SCANCODES; ++scancode) {
    if (state.keys[scancode] == 0) continue;
    SDL_Keysym key{};
    key.scancode = static_cast<SDL_Scancode>(scancode);
    key.sym = state.keyOf != nullptr ? state.keyOf(key.scancode) : SDLK_UNKNOWN;
    // Num Lock decides what a held pad key answers to: pad 1 counts as End (0x23) while it is off
    // and as 0x61 while it is on.
    key.mod = state.numLock ? KMOD_NUM : KMOD_NONE;
    // Without a layout a letter key is taken where a US keyboard has it.
    const uint32_t mapped = state.keyOf != nullptr ? SdlKeyToVirtualKey(key)
                                                   : SdlScancodeToVirtualKey(key.scancode, state.numLock);
    if (mapped == virtualKey) return true;
  }
  return false;
}

bool ReadVirtualKeyDown(uint32_t virtualKey) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || IsWindowSystemHeadless()) return false;
  KeyStateSnapshot state;
  // This is SDL's own live array, not a copy, so the snapshot is used at once and not kept.
  state.keys = SDL_GetKeyboardState(&state.keyCount);
  state.mouseButtons = SDL_GetMouseState(nullptr, nullptr);
  state.numLock = (SDL_GetModState() & KMOD_NUM) != 0;
  state.keyOf = [](SDL_Scancode scancode) { return SDL_GetKeyFromScancode(scancode); };
  return IsVirtualKeyDown(virtualKey, state);
}

}  // namespace qv
