// The engine's own window messages: what the message pump makes of the SDL events of the game
// window before the input hook and the window procedure see them.
#pragma once

#include <cstdint>

namespace qv {

enum class WindowMessageType : uint8_t {
  Activate,    // the application became the active one
  Deactivate,  // the application lost the activation
  Minimise,
  Restore,
  Close,  // the user asked to close the window; delivered, then ends the pump
  Quit,   // PostQuitMessage or the system's quit request; ends the pump, never dispatched
  KeyDown,
  KeyUp,
  SysKeyDown,  // Alt held (without Control), the Alt key itself, or F10
  SysKeyUp,
  Char,  // one UTF-16 unit in wParam
  MouseMove,
  MouseLeave,
  MouseButtonDown,  // button 1 left, 2 right, 3 middle, 4 and 5 the extra buttons
  MouseButtonUp,
  MouseButtonDoubleClick,  // the second press of a double click instead of MouseButtonDown
  MouseWheel,              // wheelDelta in multiples of 120 per notch, positive away from the user
  InputLanguageChanged,
  SessionLock,    // wParam: 2 console disconnect, 6 logoff, 7 lock
  SessionUnlock,  // wParam: 8
};

// Session change reasons carried in wParam of SessionLock / SessionUnlock.
constexpr uint32_t kSessionConsoleDisconnect = 2;
constexpr uint32_t kSessionLogoff = 6;
constexpr uint32_t kSessionLock = 7;
constexpr uint32_t kSessionUnlock = 8;

// Key data in lParam of key messages, laid out as the engine has always read it.
constexpr uint32_t kKeyDataRepeatMask = 0xFFFF;  // repeat count
constexpr uint32_t kKeyDataExtended = 1u << 24;
constexpr uint32_t kKeyDataAltDown = 1u << 29;       // context code
constexpr uint32_t kKeyDataPreviousDown = 1u << 30;  // the key was down before (auto-repeat, key up)
constexpr uint32_t kKeyDataReleased = 1u << 31;      // transition state of key-up messages

struct WindowPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// Packs a client point as the low (x) and high (y) signed 16-bit words of an lParam.
inline uint32_t PackPointParam(WindowPoint p) {
  return (static_cast<uint32_t>(static_cast<uint16_t>(p.y)) << 16) | static_cast<uint16_t>(p.x);
}
inline WindowPoint UnpackPointParam(uint32_t lParam) {
  return {static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>(lParam >> 16)};
}

struct WindowMessage {
  WindowMessageType type = WindowMessageType::Activate;
  // Keys: the virtual-key code. Char: the UTF-16 unit. Mouse buttons: the button 1..5.
  // Quit / Close: the exit code. Session changes: the reason.
  uint32_t wParam = 0;
  // Keys: the key data (kKeyData*). Mouse messages: the packed client point.
  uint32_t lParam = 0;
  WindowPoint point;       // mouse messages: client coordinates
  int32_t wheelDelta = 0;  // MouseWheel
  uint8_t modifiers = 0;   // key messages: the modifier word at the time of the event (ModifierState.h)
};

}  // namespace qv
