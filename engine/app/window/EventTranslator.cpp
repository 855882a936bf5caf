/*
 * Turns one SDL event into zero or more window messages, written to the caller's array in delivery
 * order. Translate picks the case by event type and leaves keys and text to their own methods. A
 * key-down records in systemCharacters_ whether the text after it must be dropped, so events have
 * to be passed in the order SDL gave them. The two engine event types get their numbers at run
 * time, so they are compared after the switch instead of being case labels.
 */
#include "engine/app/window/EventTranslator.h"

#include <algorithm>
#include <cstring>

#include "engine/app/window/ModifierState.h"
#include "engine/app/window/SdlKeyMapping.h"
#include "engine/app/window/VirtualKeyCodes.h"
#include "engine/core/string/TextConvert.h"

namespace qv {
namespace {

// A slot of 0 means not registered yet. When SDL has no event numbers left, the slot stays 0, the
// caller gets 0 and the next call tries again.
uint32_t RegisteredType(uint32_t& slot) {
  if (slot == 0) {
    const Uint32 type = SDL_RegisterEvents(1);
    if (type != static_cast<Uint32>(-1)) slot = type;
  }
  return slot;
}

uint32_t g_quitType = 0;
uint32_t g_sessionType = 0;

// Engine button numbers: 1 left, 2 right, 3 middle, 4 and 5 the extra buttons. 0: none.
uint32_t EngineButton(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return 1;
    case SDL_BUTTON_RIGHT:
      return 2;
    case SDL_BUTTON_MIDDLE:
      return 3;
    case SDL_BUTTON_X1:
      return 4;
    case SDL_BUTTON_X2:
      return 5;
    default:
      return 0;
  }
}

bool IsControlCharacterKey(uint32_t virtualKey) {
  return virtualKey == vk::kBack || virtualKey == vk::kTab || virtualKey == vk::kReturn ||
         virtualKey == vk::kEscape;
}

WindowMessage Simple(WindowMessageType type, uint32_t wParam = 0) {
  WindowMessage message;
  message.type = type;
  message.wParam = wParam;
  return message;
}

WindowMessage Mouse(WindowMessageType type, int32_t x, int32_t y, uint32_t wParam = 0) {
  WindowMessage message = Simple(type, wParam);
  message.point = {x, y};
  message.lParam = PackPointParam(message.point);
  return message;
}

}  // namespace

uint32_t EngineQuitEventType() { return RegisteredType(g_quitType); }
uint32_t SessionChangeEventType() { return RegisteredType(g_sessionType); }

// Alt together with Control counts as an ordinary key, so its text still arrives as Char. F10 is a
// system key whatever is held.
bool SdlEventTranslator::IsSystemKey(uint32_t virtualKey, bool altDown, bool controlDown) {
  return virtualKey == vk::kF10 || (altDown && !controlDown);
}

size_t SdlEventTranslator::TranslateKey(const SDL_KeyboardEvent& key, WindowMessage* out) {
  const uint32_t virtualKey = SdlKeyToVirtualKey(key.keysym);
  if (virtualKey == 0) return 0;
  const bool down = key.state == SDL_PRESSED;
  const bool altHeld = (key.keysym.mod & KMOD_ALT) != 0;
  // The Alt key itself counts as Alt held, so both its press and its release are system messages
  // whatever the modifier state in that event says.
  const bool system =
      IsSystemKey(virtualKey, altHeld || virtualKey == vk::kMenu, (key.keysym.mod & KMOD_CTRL) != 0);
  // SDL sends a key's text right after its key-down; the text of a system key is skipped.
  systemCharacters_ = down && system;

  WindowMessage message;
  if (down) {
    message.type = system ? WindowMessageType::SysKeyDown : WindowMessageType::KeyDown;
  } else {
    message.type = system ? WindowMessageType::SysKeyUp : WindowMessageType::KeyUp;
  }
  message.wParam = virtualKey;
  // The low word is a repeat count of 1 and bits 16 to 23 hold the low byte of SDL's scancode: the
  // A key, scancode 4, gives 0x00040001 before the flags are added.
  message.lParam = 1u | (static_cast<uint32_t>(key.keysym.scancode & 0xFF) << 16);
  if (IsExtendedSdlKey(key.keysym.scancode)) message.lParam |= kKeyDataExtended;
  if (altHeld) message.lParam |= kKeyDataAltDown;
  // A release or an auto-repeat implies that the key was already down; only a first press leaves
  // this flag clear.
  if (!down || key.repeat) message.lParam |= kKeyDataPreviousDown;
  if (!down) message.lParam |= kKeyDataReleased;
  message.modifiers = ModifierStateFromSdl(static_cast<SDL_Keymod>(key.keysym.mod));
  out[0] = message;
  // Only an ordinary key-down can add a second message. Auto-repeats pass here too, so a held
  // Backspace gives one Char per repeat.
  if (!down || system || !IsControlCharacterKey(virtualKey)) return 1;
  out[1] = Simple(WindowMessageType::Char, virtualKey);  // the key codes equal the characters
  return 2;
}

size_t SdlEventTranslator::TranslateText(const char* text, WindowMessage* out) {
  if (systemCharacters_) {  // Alt+key characters are system characters, not Char
    // One system key-down drops at most one text event; clearing the flag lets later text through.
    systemCharacters_ = false;
    return 0;
  }
  // UTF-8 never takes fewer bytes than the UTF-16 units it stands for, so this buffer holds a full
  // text event. A four-byte character becomes two surrogate units and so two Char messages.
  char16_t units[SDL_TEXTINPUTEVENT_TEXT_SIZE + 1];
  const size_t length = strnlen(text, SDL_TEXTINPUTEVENT_TEXT_SIZE);
  const size_t count = Utf8ToUtf16(text, length, units, sizeof(units) / sizeof(units[0]));
  size_t written = 0;
  for (size_t i = 0; i < count; ++i) {
    // Control characters come from their keys; a text event never repeats them.
    if (units[i] < 0x20 || units[i] == 0x7F) continue;
    out[written++] = Simple(WindowMessageType::Char, units[i]);
  }
  return written;
}

size_t SdlEventTranslator::Translate(const SDL_Event& event, WindowMessage* out) {
  switch (event.type) {
    case SDL_QUIT:
      out[0] = Simple(WindowMessageType::Quit, 0);
      return 1;
    case SDL_KEYMAPCHANGED:
      out[0] = Simple(WindowMessageType::InputLanguageChanged);
      return 1;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return TranslateKey(event.key, out);
    case SDL_TEXTINPUT:
      return TranslateText(event.text.text, out);
    case SDL_MOUSEMOTION:
      out[0] = Mouse(WindowMessageType::MouseMove, event.motion.x, event.motion.y);
      return 1;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const uint32_t button = EngineButton(event.button.button);
      if (button == 0) return 0;
      WindowMessageType type = WindowMessageType::MouseButtonUp;
      // Click counts 1, 2, 3, 4 give down, double click, down, double click. A release is
      // MouseButtonUp whatever its count.
      if (event.type == SDL_MOUSEBUTTONDOWN) {
        // SDL counts clicks on; the system starts again after each double click.
        type = event.button.clicks >= 2 && event.button.clicks % 2 == 0
                   ? WindowMessageType::MouseButtonDoubleClick
                   : WindowMessageType::MouseButtonDown;
      }
      out[0] = Mouse(type, event.button.x, event.button.y, button);
      return 1;
    }
    case SDL_MOUSEWHEEL: {
      // The delta travels as a signed 16-bit word, as the system's wheel message carries it: a
      // larger count from SDL is cut to the most notches that fit (273 * 120 = 32760).
      constexpr int32_t kMostNotches = 32767 / 120;
      // Clamping comes before the sign change, so the negation cannot overflow: a count of 400
      // becomes 273, and flipped it gives a delta of -32760.
      int32_t notches = std::clamp(event.wheel.y, -kMostNotches, kMostNotches);
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      if (notches == 0) return 0;  // sideways scrolling has no message here
      out[0] = Mouse(WindowMessageType::MouseWheel, event.wheel.mouseX, event.wheel.mouseY);
      out[0].wheelDelta = notches * 120;
      // The shift is done on the unsigned value, which keeps the sign bits in the high word: one
      // notch of -120 gives 0xFF880000.
      out[0].wParam = static_cast<uint32_t>(out[0].wheelDelta) << 16;  // signed delta in the high word
      return 1;
    }
    case SDL_WINDOWEVENT:
      // A focus change may come between a system key-down and its text. Left set, the flag would
      // swallow the next text that arrives without a key-down of its own.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
          event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        systemCharacters_ = false;
      }
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          out[0] = Simple(WindowMessageType::Activate);
          return 1;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          out[0] = Simple(WindowMessageType::Deactivate);
          return 1;
        case SDL_WINDOWEVENT_MINIMIZED:
          out[0] = Simple(WindowMessageType::Minimise);
          return 1;
        case SDL_WINDOWEVENT_RESTORED:
          out[0] = Simple(WindowMessageType::Restore);
          return 1;
        case SDL_WINDOWEVENT_CLOSE:
          out[0] = Simple(WindowMessageType::Close, 0);
          return 1;
        case SDL_WINDOWEVENT_LEAVE:
          out[0] = Simple(WindowMessageType::MouseLeave);
          return 1;
        default:
          return 0;
      }
    default:
      break;
  }
  // The check against 0 keeps an event of type 0 from matching while the engine type is still
  // unregistered. The exit code goes into wParam as unsigned, so -1 becomes 0xFFFFFFFF.
  if (event.type == g_quitType && g_quitType != 0) {
    out[0] = Simple(WindowMessageType::Quit, static_cast<uint32_t>(event.user.code));
    return 1;
  }
  if (event.type == g_sessionType && g_sessionType != 0) {
    const uint32_t reason = static_cast<uint32_t>(event.user.code);
    if (reason == kSessionUnlock) {
      out[0] = Simple(WindowMessageType::SessionUnlock, reason);
      return 1;
    }
    // Three reasons share one message type and stay distinguishable through wParam. Any reason not
    // listed here or above gives no message.
    if (reason == kSessionConsoleDisconnect || reason == kSessionLogoff || reason == kSessionLock) {
      out[0] = Simple(WindowMessageType::SessionLock, reason);
      return 1;
    }
  }
  return 0;
}

}  // namespace qv
