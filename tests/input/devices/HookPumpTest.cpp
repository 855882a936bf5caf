// The input hook inside the real message pump, fed by SDL events on a headless window.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/app/window/AppWindow.h"
#include "engine/app/window/VirtualKeyCodes.h"
#include "engine/input/devices/InputControls.h"
#include "engine/input/devices/InputDevices.h"
#include "tests/app/window/SdlEventInjection.h"
#include "tests/app/window/OffscreenWindowTest.h"

namespace qv {
namespace {

class HookPumpTest : public test::OffscreenWindowTest {
 protected:
  void SetUp() override {
    SetInputHook(nullptr);
    SetWindowProcedure(nullptr);
    while (PumpMessages()) {
    }
    ResetMessagePump();
    ASSERT_TRUE(devices_.Init());
    // The window procedure looks at the keyboard after the hook has seen the message.
    SetWindowProcedure([this](const WindowMessage& m) {
      if (m.type != WindowMessageType::KeyDown && m.type != WindowMessageType::SysKeyDown) return;
      devices_.Update();
      seen_.push_back({m.wParam, devices_.GetValue(kInputDeviceKeyboardMouse, m.wParam)});
    });
  }
  void TearDown() override {
    devices_.Term();
    SetWindowProcedure(nullptr);
    ResetMessagePump();
  }

  struct Seen {
    uint32_t key;
    float valueAtProcedure;
  };
  CInputDevices devices_;
  std::vector<Seen> seen_;
};

TEST_F(HookPumpTest, EveryMessageReachesTheHookBeforeTheWindowProcedure) {
  test::PushKey(true, SDL_SCANCODE_W, SDLK_w);
  EXPECT_FALSE(PumpMessages());
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].key, uint32_t{'W'});
  EXPECT_EQ(seen_[0].valueAtProcedure, 1);
}

TEST_F(HookPumpTest, AltF4ClosesTheWindowAndRecordsNoKey) {
  test::PushKey(true, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT);
  EXPECT_TRUE(PumpMessages()) << "the posted close request ends the pump";
  EXPECT_TRUE(IsQuitSeen());
  EXPECT_EQ(GetQuitExitCode(), 0);
  ASSERT_EQ(seen_.size(), 1u) << "the window procedure still sees the key";
  EXPECT_EQ(seen_[0].key, vk::kF1 + 3);
  EXPECT_EQ(seen_[0].valueAtProcedure, 0);
}

TEST_F(HookPumpTest, TermTakesTheHookOut) {
  devices_.Term();
  test::PushKey(true, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT);
  EXPECT_FALSE(PumpMessages()) << "no hook, no close request";
}

// Built before main, so destroyed after anything the pump builds on first use.
CInputDevices g_devicesLeftHooked;

// A program that leaves without terminating its input still destroys the static device manager,
// which then takes its hook out of a pump that must still be there (ASan stops the exit otherwise).
TEST(HookPumpExit, ADeviceManagerLeftHookedUnhooksCleanlyAtExit) {
  EXPECT_EXIT(
      {
        g_devicesLeftHooked.Init();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qv
