/*
 * Turns SDL keys into virtual-key codes through one position table that both public mappings
 * share. SdlKeyToVirtualKey first lets the layout choose a letter and falls back to the table;
 * SdlScancodeToVirtualKey goes straight to it. Several keys end in the same code, and
 * IsExtendedSdlKey is what still tells many of those apart, such as the two Enter keys. No state
 * is kept, so Num Lock is passed in with each call.
 */
#include "engine/app/window/SdlKeyMapping.h"

#include "engine/app/window/VirtualKeyCodes.h"

namespace qv {
namespace {

// sc must lie in SDL_SCANCODE_KP_1 to SDL_SCANCODE_KP_0; the caller checks this, and any other
// value would index outside the table.
uint32_t PadKey(SDL_Scancode sc, bool numLock) {
  // Pad 1..9 then 0, with their navigation meanings when Num Lock is off.
  static constexpr uint32_t kNavigation[10] = {vk::kEnd,   vk::kDown, vk::kNext, vk::kLeft,  vk::kClear,
                                               vk::kRight, vk::kHome, vk::kUp,   vk::kPrior, vk::kInsert};
  const int index = sc - SDL_SCANCODE_KP_1;  // SDL orders the pad as 1..9, 0
  // Pad 1 has index 0 and gives 0x61, pad 9 has index 8 and gives 0x69; pad 0 comes last in SDL
  // but first in the codes, so index 9 is taken apart to give 0x60.
  if (numLock) return index == 9 ? vk::kNumpad0 : vk::kNumpad0 + 1 + index;
  return kNavigation[index];
}

// Runs of keys that have the same order in both numberings are mapped by offset; the switch takes
// the rest. A new key needs an entry here to be seen by both the key events and the key-state
// read.
uint32_t ScancodeToVirtualKey(SDL_Scancode sc, bool numLock) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return vk::kA + (sc - SDL_SCANCODE_A);
  // SDL puts 0 after 9 while the codes put it before 1, so this run stops at 9 and 0 has its own
  // case. Key 1 gives 0x31.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return vk::k0 + 1 + (sc - SDL_SCANCODE_1);
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return vk::kF1 + (sc - SDL_SCANCODE_F1);
  // F13 to F24 need their own range because SDL does not number them straight after F12, though
  // the codes do: F12 is 0x7B and F13 is 0x7C.
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return vk::kF13 + (sc - SDL_SCANCODE_F13);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_0) return PadKey(sc, numLock);
  switch (sc) {
    case SDL_SCANCODE_0:
      return vk::k0;
    case SDL_SCANCODE_RETURN:
      return vk::kReturn;
    case SDL_SCANCODE_RETURN2:
      return vk::kReturn;
    case SDL_SCANCODE_ESCAPE:
      return vk::kEscape;
    case SDL_SCANCODE_BACKSPACE:
      return vk::kBack;
    case SDL_SCANCODE_TAB:
      return vk::kTab;
    case SDL_SCANCODE_SPACE:
      return vk::kSpace;
    case SDL_SCANCODE_MINUS:
      return vk::kOemMinus;
    case SDL_SCANCODE_EQUALS:
      return vk::kOemPlus;
    case SDL_SCANCODE_LEFTBRACKET:
      return vk::kOem4;
    case SDL_SCANCODE_RIGHTBRACKET:
      return vk::kOem6;
    case SDL_SCANCODE_BACKSLASH:
      return vk::kOem5;
    // The ISO key beside Enter shares the backslash code, so the two cannot be told apart by code.
    case SDL_SCANCODE_NONUSHASH:
      return vk::kOem5;
    case SDL_SCANCODE_SEMICOLON:
      return vk::kOem1;
    case SDL_SCANCODE_APOSTROPHE:
      return vk::kOem7;
    case SDL_SCANCODE_GRAVE:
      return vk::kOem3;
    case SDL_SCANCODE_COMMA:
      return vk::kOemComma;
    case SDL_SCANCODE_PERIOD:
      return vk::kOemPeriod;
    case SDL_SCANCODE_SLASH:
      return vk::kOem2;
    case SDL_SCANCODE_NONUSBACKSLASH:
      return vk::kOem102;
    case SDL_SCANCODE_CAPSLOCK:
      return vk::kCapital;
    case SDL_SCANCODE_PRINTSCREEN:
      return vk::kSnapshot;
    case SDL_SCANCODE_SCROLLLOCK:
      return vk::kScroll;
    case SDL_SCANCODE_PAUSE:
      return vk::kPause;
    case SDL_SCANCODE_INSERT:
      return vk::kInsert;
    case SDL_SCANCODE_HOME:
      return vk::kHome;
    case SDL_SCANCODE_PAGEUP:
      return vk::kPrior;
    case SDL_SCANCODE_DELETE:
      return vk::kDelete;
    case SDL_SCANCODE_END:
      return vk::kEnd;
    case SDL_SCANCODE_PAGEDOWN:
      return vk::kNext;
    case SDL_SCANCODE_RIGHT:
      return vk::kRight;
    case SDL_SCANCODE_LEFT:
      return vk::kLeft;
    case SDL_SCANCODE_DOWN:
      return vk::kDown;
    case SDL_SCANCODE_UP:
      return vk::kUp;
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return vk::kNumLock;
    case SDL_SCANCODE_KP_DIVIDE:
      return vk::kDivide;
    case SDL_SCANCODE_KP_MULTIPLY:
      return vk::kMultiply;
    case SDL_SCANCODE_KP_MINUS:
      return vk::kSubtract;
    case SDL_SCANCODE_KP_PLUS:
      return vk::kAdd;
    // Same code as the main Enter key; only the extended mark separates them.
    case SDL_SCANCODE_KP_ENTER:
      return vk::kReturn;
    // The pad's point follows Num Lock like the pad digits but lies outside their run in SDL.
    case SDL_SCANCODE_KP_PERIOD:
      return numLock ? vk::kDecimal : vk::kDelete;
    case SDL_SCANCODE_KP_COMMA:
      return vk::kSeparator;
    case SDL_SCANCODE_APPLICATION:
      return vk::kApps;
    case SDL_SCANCODE_HELP:
      return vk::kHelp;
    case SDL_SCANCODE_SELECT:
      return vk::kSelect;
    case SDL_SCANCODE_EXECUTE:
      return vk::kExecute;
    case SDL_SCANCODE_CLEAR:
      return vk::kClear;
    case SDL_SCANCODE_SLEEP:
      return vk::kSleep;
    case SDL_SCANCODE_MUTE:
      return vk::kVolumeMute;
    case SDL_SCANCODE_VOLUMEUP:
      return vk::kVolumeUp;
    case SDL_SCANCODE_VOLUMEDOWN:
      return vk::kVolumeDown;
    case SDL_SCANCODE_AUDIONEXT:
      return vk::kMediaNextTrack;
    case SDL_SCANCODE_AUDIOPREV:
      return vk::kMediaPrevTrack;
    case SDL_SCANCODE_AUDIOSTOP:
      return vk::kMediaStop;
    case SDL_SCANCODE_AUDIOPLAY:
      return vk::kMediaPlayPause;
    case SDL_SCANCODE_MAIL:
      return vk::kLaunchMail;
    case SDL_SCANCODE_MEDIASELECT:
      return vk::kLaunchMediaSelect;
    case SDL_SCANCODE_AC_SEARCH:
      return vk::kBrowserSearch;
    case SDL_SCANCODE_AC_HOME:
      return vk::kBrowserHome;
    case SDL_SCANCODE_AC_BACK:
      return vk::kBrowserBack;
    case SDL_SCANCODE_AC_FORWARD:
      return vk::kBrowserForward;
    case SDL_SCANCODE_AC_STOP:
      return vk::kBrowserStop;
    case SDL_SCANCODE_AC_REFRESH:
      return vk::kBrowserRefresh;
    case SDL_SCANCODE_AC_BOOKMARKS:
      return vk::kBrowserFavorites;
    // Both sides give the unsided code; key-state reads for one side use the scan code instead.
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
      return vk::kControl;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
      return vk::kShift;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
      return vk::kMenu;
    case SDL_SCANCODE_LGUI:
      return vk::kLWin;
    case SDL_SCANCODE_RGUI:
      return vk::kRWin;
    // Zero means no code, and key dispatch still passes such keys on.
    default:
      return 0;
  }
}

}  // namespace

uint32_t SdlKeyToVirtualKey(const SDL_Keysym& key) {
  // Letters move with the layout; a layout whose key gives no Latin letter keeps the position.
  if (key.sym >= SDLK_a && key.sym <= SDLK_z) {
    // On a French layout the key at the US Q position has the symbol a, so it gives 0x41 and not
    // the code for Q.
    return vk::kA + static_cast<uint32_t>(key.sym - SDLK_a);
  }
  // A Cyrillic letter is outside a to z and lands here, so shortcuts keep working by position.
  // Digits and punctuation always take this path, whatever the layout prints on them.
  return ScancodeToVirtualKey(key.scancode, (key.mod & KMOD_NUM) != 0);
}

uint32_t SdlScancodeToVirtualKey(SDL_Scancode scancode, bool numLock) {
  return ScancodeToVirtualKey(scancode, numLock);
}

// The pad's own navigation keys are absent on purpose of the distinction: with Num Lock off, pad 1
// and End both give kEnd, but only End is extended. Right Shift is not extended either, unlike
// right Control and Alt.
bool IsExtendedSdlKey(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_KP_DIVIDE:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_PRINTSCREEN:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_APPLICATION:
      return true;
    default:
      return false;
  }
}

}  // namespace qv
