// Builds SDL events and pushes them onto SDL's queue, for tests that drive the message pump the
// way a user would. Main thread; SDL video must be initialised.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/app/window/AppWindow.h"

namespace qv::test {

// SDL_PushEvent copies the event and returns 1 when it was queued, 0 when a filter dropped it and
// a negative value on error. ASSERT leaves only this helper, so the calling test runs on after a
// failure.
inline void PushSdlEvent(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

inline void PushWindowEvent(WindowHandle window, SDL_WindowEventID id) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = id;
  e.window.windowID = SDL_GetWindowID(GetSdlWindow(window));
  PushSdlEvent(e);
}

// No key state is tracked: the caller supplies the modifiers SDL would report at that moment and
// pairs presses with releases itself.
inline void PushKey(bool down, SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod = 0, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  PushSdlEvent(e);
}

inline void PushText(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // The event starts zeroed and the last byte is never written, so the text stays terminated.
  // Longer text is cut at that point.
  std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
  PushSdlEvent(e);
}

inline void PushButton(bool down, uint8_t button, int x, int y, uint8_t clicks = 1) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = clicks;
  e.button.x = x;
  e.button.y = y;
  PushSdlEvent(e);
}

// Sets the vertical count only; the horizontal one stays 0.
inline void PushWheel(int notches, int x, int y, bool flipped = false) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = notches;
  e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
  e.wheel.mouseX = x;
  e.wheel.mouseY = y;
  PushSdlEvent(e);
}

}  // namespace qv::test
