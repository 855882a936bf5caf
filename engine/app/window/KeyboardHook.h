// The low-level keyboard hook's decision. The system has no such hook here, so only the decision
// is kept (the nearest stand-in is ApplySystemKeyGrab); it is what a hook would apply to every key
// event before any window sees it.
#pragma once

#include <cstdint>

namespace qv {

constexpr uint32_t kLowLevelAltDownFlag = 0x20;  // the event's flags: Alt was down

enum class KeyboardHookMessage : uint8_t { KeyDown, KeyUp, SysKeyDown, SysKeyUp };

struct KeyboardHookEvent {
  bool isAction = true;  // the hook code was "action"; other codes always pass on
  KeyboardHookMessage message = KeyboardHookMessage::KeyDown;
  uint32_t virtualKey = 0;
  uint32_t flags = 0;
};

struct KeyboardHookContext {
  bool blockSystemKeys = false;  // the client's system-keys flag
  bool rendererWindowed = true;
  bool active = false;  // the application's active flag
};

// True: swallow the event (the hook answers 1 and calls no further hook). Pure.
bool ShouldSwallowKeyEvent(const KeyboardHookEvent& event, const KeyboardHookContext& context);

}  // namespace qv
