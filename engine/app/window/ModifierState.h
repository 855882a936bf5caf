// The 6-bit modifier word queued with every key event.
#pragma once

#include <SDL2/SDL_keycode.h>

#include <cstdint>

namespace qv {

constexpr uint8_t kModifierShift = 1u << 0;       // down
constexpr uint8_t kModifierControl = 1u << 1;     // down
constexpr uint8_t kModifierAlt = 1u << 2;         // down
constexpr uint8_t kModifierNumLock = 1u << 3;     // on
constexpr uint8_t kModifierCapsLock = 1u << 4;    // on
constexpr uint8_t kModifierScrollLock = 1u << 5;  // on

// The word for an SDL modifier state (pure).
uint8_t ModifierStateFromSdl(SDL_Keymod mod);

// The keyboard's current word (SDL_GetModState). Main thread; video initialised.
uint8_t CaptureModifierState();

}  // namespace qv
