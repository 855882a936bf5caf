/*
 * Fills kit events from the game's mouse and key input, with no state of its own.
 */
#include "engine/ui/UIMovieInput.h"

namespace qv {

// Testing for 0 and 1 first keeps 0 - 1 from wrapping to a huge button number.
uint32_t KitMouseButton(uint32_t engineButton) { return engineButton <= 1 ? 0 : engineButton - 1; }

uikit::SEvent MakeUIMouseEvent(uikit::EEventType type, int32_t x, int32_t y, int32_t left, int32_t top) {
  uikit::SEvent event;
  event.type = type;
  // Wrapping arithmetic: only the low 16 bits of the difference count.
  event.x = static_cast<float>(static_cast<int16_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(left)));
  // With top = 30, y = 10 gives -20; with top = 0, y = 70000 gives 4464.
  event.y = static_cast<float>(static_cast<int16_t>(static_cast<uint32_t>(y) - static_cast<uint32_t>(top)));
  return event;
}

uikit::SEvent MakeUIKeyEvent(uikit::EEventType type, uint32_t keyCode, uint8_t character,
                             char16_t wideCharacter, uint8_t modifiers) {
  uikit::SEvent event;
  event.type = type;
  event.keyCode = keyCode;
  event.asciiCode = character;
  event.wideCode = wideCharacter;
  event.modifiers = modifiers;
  event.keyboardIndex = 0;
  return event;
}

}  // namespace qv
