/*
 * Passes window input on to the menu and counts key presses, characters and clicks along the way.
 * Mouse events carry the client area size, fetched anew per event, so a resized window is picked
 * up at once.
 */
#include "game/GameInputHandler.h"

#include <SDL2/SDL.h>

#include "game/GameMenu.h"

namespace game {

// The engine's SDL (a shared library, so the same windows) knows the window.
GameWindowSize EngineWindowSize() {
  SDL_Window* window = SDL_GetMouseFocus();
  // The mouse may be outside the window while events still arrive, so keyboard focus is the
  // fallback.
  if (window == nullptr) window = SDL_GetKeyboardFocus();
  GameWindowSize size;
  if (window != nullptr) SDL_GetWindowSize(window, &size.width, &size.height);
  return size;
}

void CGameInputHandler::OnDeactivate() {
  // The flag is only reported through IsActive; the handlers here do not test it before forwarding
  // input.
  active_ = false;
  menu_.FocusLost();
}

void CGameInputHandler::OnActivate() {
  active_ = true;
  menu_.FocusGained();
}

void CGameInputHandler::OnKeyDown(uint32_t engineKey, uint32_t modifiers) {
  ++keyPresses_;
  menu_.KeyDown(engineKey, modifiers);
}

void CGameInputHandler::OnKeyUp(uint32_t engineKey, uint32_t modifiers) { menu_.KeyUp(engineKey, modifiers); }

void CGameInputHandler::OnMouseButtonDown(uint32_t button, qv::InputPoint point) {
  ++clicks_;
  menu_.MouseDown(button, point, windowSize_());
}

void CGameInputHandler::OnMouseButtonUp(uint32_t button, qv::InputPoint point) {
  menu_.MouseUp(button, point, windowSize_());
}

void CGameInputHandler::OnMouseMove(qv::InputPoint point) { menu_.MouseMove(point, windowSize_()); }

void CGameInputHandler::OnMouseWheel(int32_t notches, qv::InputPoint point) {
  menu_.MouseWheel(notches, point, windowSize_());
}

}  // namespace game
