// The sample game's input handler: the window's keys and mouse, as the engine hands them to the
// client shell, go on to the menu movie (GameMenu.h), which clicks its buttons with them, mouse
// positions with the size of the window's client area they are in; the handler keeps counts for
// the shell's report.
//
// Threads: main thread only, inside the engine's client-side scope.
#pragma once

#include <cstdint>

#include "engine/app/gamemodule/ClientShell.h"

namespace game {

class CGameMenu;
struct GameWindowSize;

// The client area of the engine's window: the one that holds the mouse (the window the mouse
// events come from), else the one with the keyboard focus; 0 x 0 without either.
GameWindowSize EngineWindowSize();

class CGameInputHandler final : public qv::IClientInputHandler {
 public:
  using WindowSizeSource = GameWindowSize (*)();

  // `menu` outlives the handler; `windowSize` gives the client area the mouse positions are in.
  explicit CGameInputHandler(CGameMenu& menu, WindowSizeSource windowSize = &EngineWindowSize)
      : menu_(menu), windowSize_(windowSize) {}
  ~CGameInputHandler() override = default;
  CGameInputHandler(const CGameInputHandler&) = delete;
  CGameInputHandler& operator=(const CGameInputHandler&) = delete;

  void OnDeactivate() override;
  void OnActivate() override;
  void OnRenderingResumed() override {}
  void OnRenderingSuspended() override {}
  void OnChar(char16_t) override { ++characters_; }
  void OnInputLanguageChanged() override {}
  void OnKeyDown(uint32_t engineKey, uint32_t modifiers) override;
  void OnKeyUp(uint32_t engineKey, uint32_t modifiers) override;
  void OnMouseButtonDown(uint32_t button, qv::InputPoint point) override;
  void OnMouseButtonUp(uint32_t button, qv::InputPoint point) override;
  void OnMouseMove(qv::InputPoint point) override;
  void OnMouseLeave() override {}
  void OnMouseWheel(int32_t notches, qv::InputPoint point) override;

  bool IsActive() const { return active_; }
  uint64_t GetKeyPresses() const { return keyPresses_; }
  uint64_t GetCharacters() const { return characters_; }
  uint64_t GetClicks() const { return clicks_; }

 private:
  CGameMenu& menu_;
  WindowSizeSource windowSize_;
  bool active_ = true;
  uint64_t keyPresses_ = 0;
  uint64_t characters_ = 0;
  uint64_t clicks_ = 0;
};

}  // namespace game
