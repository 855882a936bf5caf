// SDL keys to virtual-key codes. Letters follow the active layout (as the system's virtual keys
// do); every other key is taken by its position on a US keyboard. The numeric pad gives the
// navigation keys (and Clear for 5) while Num Lock is off, the numbers while it is on.
#pragma once

#include <SDL2/SDL_keyboard.h>

#include <cstdint>

namespace qv {

// The virtual-key code of the key, or 0 when it has none. Main thread or any thread (pure).
uint32_t SdlKeyToVirtualKey(const SDL_Keysym& key);

// The virtual-key code of a key by its position alone (letters too), with the numeric pad as Num
// Lock makes it; 0 when it has none.
uint32_t SdlScancodeToVirtualKey(SDL_Scancode scancode, bool numLock);

// True for keys whose scan code the system marks as extended (right-hand Control and Alt, the
// navigation block, the arrows, pad Enter and pad divide).
bool IsExtendedSdlKey(SDL_Scancode scancode);

}  // namespace qv
