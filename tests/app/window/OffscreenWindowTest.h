// A test fixture with one game window for the whole suite: SDL's offscreen video driver (the dummy
// one where offscreen is missing), opened before the suite's first test and closed after its last.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/app/window/AppWindow.h"
#include "engine/app/window/GameWindow.h"

namespace qv::test {

class OffscreenWindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!InitWindowSystem(true)) {
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      ASSERT_TRUE(InitWindowSystem(true)) << SDL_GetError();
    }
    window_ = CreateGameWindow({});
    ASSERT_NE(window_, nullptr) << SDL_GetError();
  }
  static void TearDownTestSuite() {
    DestroyGameWindow(window_);
    window_ = nullptr;
    ShutdownWindowSystem();
  }

  static inline WindowHandle window_ = nullptr;
};

}  // namespace qv::test
