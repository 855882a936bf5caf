// SDL events to engine window messages. Keys come as the system would send them: Alt (without
// Control) and F10 make system-key messages, and the control characters Backspace, Tab, Enter and
// Escape follow their key-down as Char messages, since SDL's text input leaves them out. Text input
// is split into UTF-16 units, one Char each.
#pragma once

#include <SDL2/SDL_events.h>

#include <cstddef>
#include <cstdint>

#include "engine/app/window/WindowMessage.h"

namespace qv {

// The most messages one SDL event becomes (a full text-input event).
constexpr size_t kMaxMessagesPerEvent = SDL_TEXTINPUTEVENT_TEXT_SIZE + 1;

// The engine's own SDL event types, registered on first use. Main thread.
// Quit with an exit code in user.code; session changes with the reason (kSession*) in user.code.
uint32_t EngineQuitEventType();
uint32_t SessionChangeEventType();

// Main thread (it remembers whether the last key-down was a system key).
class SdlEventTranslator {
 public:
  // Writes the messages for event to out (room for kMaxMessagesPerEvent) and returns how many;
  // events the engine does not use give 0.
  size_t Translate(const SDL_Event& event, WindowMessage* out);

  // Alt (not with Control) or F10: the key's messages are system-key messages. Pure.
  static bool IsSystemKey(uint32_t virtualKey, bool altDown, bool controlDown);

 private:
  size_t TranslateKey(const SDL_KeyboardEvent& key, WindowMessage* out);
  size_t TranslateText(const char* text, WindowMessage* out);

  bool systemCharacters_ = false;  // the next text is a system key's, not Char
};

}  // namespace qv
