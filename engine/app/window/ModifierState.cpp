/*
 * Folds SDL's modifier flags into the engine's own bits; left Shift with Num Lock on gives 0x01 |
 * 0x08 = 0x09.
 */
#include "engine/app/window/ModifierState.h"

#include <SDL2/SDL_keyboard.h>

namespace qv {

uint8_t ModifierStateFromSdl(SDL_Keymod mod) {
  uint8_t word = 0;
  // KMOD_SHIFT, KMOD_CTRL and KMOD_ALT each cover both sides, so the side is lost here.
  if (mod & KMOD_SHIFT) word |= kModifierShift;
  if (mod & KMOD_CTRL) word |= kModifierControl;
  if (mod & KMOD_ALT) word |= kModifierAlt;
  if (mod & KMOD_NUM) word |= kModifierNumLock;
  if (mod & KMOD_CAPS) word |= kModifierCapsLock;
  if (mod & KMOD_SCROLL) word |= kModifierScrollLock;
  return word;
}

uint8_t CaptureModifierState() { return ModifierStateFromSdl(SDL_GetModState()); }

}  // namespace qv
