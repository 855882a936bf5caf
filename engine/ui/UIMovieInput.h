// How the game's input becomes the kit's events: the mouse button numbering and the event
// contents. Pure functions; any thread.
#pragma once

#include <cstdint>

#include "kits/ui/UIKit.h"

namespace qv {

// Engine buttons 0 and 1 are the kit's left button 0; 2 to 5 are the kit's 1 to 4.
uint32_t KitMouseButton(uint32_t engineButton);

// A mouse event at (x, y) relative to the viewport's top-left corner (16-bit differences).
uikit::SEvent MakeUIMouseEvent(uikit::EEventType type, int32_t x, int32_t y, int32_t left, int32_t top);
uikit::SEvent MakeUIKeyEvent(uikit::EEventType type, uint32_t keyCode, uint8_t character,
                             char16_t wideCharacter, uint8_t modifiers);

}  // namespace qv
