// The engine client's platform operations through the registered table: key state, video
// settings and release, the error shutdown, and the world-model plane query's argument checks.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/app/errors/EngineErrors.h"
#include "engine/app/window/GameWindow.h"
#include "engine/app/window/KeyState.h"
#include "engine/app/window/VirtualKeyCodes.h"
#include "engine/client/EngineClient.h"
#include "engine/client/EngineClientInterface.h"
#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/input/cursor/EngineCursor.h"
#include "engine/world/worldmodel/WorldModel.h"
#include "tests/client/ClientFakes.h"

namespace qv::test {
namespace {

// Video glue whose video modes answer from a script (0 once the script runs out).
struct ScriptedVideo final : IVideoGlue {
  // Each request is recorded, refused or not. The index keeps growing past the end of the script,
  // so a test that assigns new answers must also set next back to 0, or its first answers are
  // skipped.
  int32_t SetVideoMode(const DeviceSettings& s) override {
    asked.push_back(s.width);
    const int32_t answer = next < answers.size() ? answers[next] : 0;
    ++next;
    return answer;
  }
  void ReleaseVideo() override { ++releases; }
  int32_t RestoreVideo() override { return 0; }
  void ShutdownVideo() override {}
  // These settings never follow SetVideoMode. A width that tests read back through the engine
  // therefore comes from the client's own record.
  const DeviceSettings& GetDeviceSettings() const override { return settings; }
  bool IsRenderingActive() const override { return true; }
  bool IsWindowed() const override { return true; }
  void SetVideoStateListener(IVideoStateListener*) override {}

  std::vector<int32_t> answers;
  size_t next = 0;
  std::vector<uint32_t> asked;  // the width of each mode asked for
  int releases = 0;
  DeviceSettings settings;
};

class EngineClientPlatformTest : public ::testing::Test {
 protected:
  // The pending error is shared by the whole process, so one left by an earlier test is cleared
  // before the client starts. The local services copy only carries a pointer to renderer_, which
  // is a member and outlives the client.
  EngineClientPlatformTest() : messages_(QV_CLIENT_TEST_MESSAGE_FILE) {
    ClearPendingError();
    args_.SetFromArgv(0, nullptr);
    ClientServices services = fakes_.Services();
    services.video = &renderer_;
    client_ = std::make_unique<CZTClient>(services, DefaultClientClock(), &fakes_.module, &args_);
    EXPECT_EQ(client_->Init(ConfigFileList{}), 0);
  }
  // The client is terminated and destroyed while the fakes it points to still exist. Clearing the
  // error last also covers anything raised on the way down.
  ~EngineClientPlatformTest() override {
    client_->Terminate();
    client_.reset();
    ClearPendingError();
  }

  static DeviceSettings Wide(uint32_t width) {
    DeviceSettings s;
    s.width = width;
    return s;
  }

  ScopedEngineMessageFile messages_;
  FakeServices fakes_;
  ScriptedVideo renderer_;
  ICommandLineArgsCommonImp args_;
  std::unique_ptr<CZTClient> client_;
  // Members are built before the constructor body, so this holder finds the table before the
  // client exists.
  TInterfaceHolder<IEngineClient> engine_{"IEngineClient.Default"};
};

// A refused mode makes the client ask for the previous one again. The glue's own codes 5 and 6 do
// not reach the caller: 72 means the fallback worked and 48 that it failed too. In both failures
// the current width stays 640.
TEST_F(EngineClientPlatformTest, SetDeviceSettingsFallsBackToThePreviousMode) {
  struct Case {
    const char* what;
    std::vector<int32_t> answers;
    int32_t result;
    uint32_t currentWidth;
    std::vector<uint32_t> asked;
    bool releasedByGameAfter;
  };
  const Case cases[] = {
      {"the mode is set", {0}, 0, 800, {800}, false},
      {"the mode fails, the previous one is set again", {5, 0}, 72, 640, {800, 640}, true},
      {"both fail", {5, 6}, 48, 640, {800, 640}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case first sets 640 as the mode to fall back to, and needs a fresh script because the
    // renderer is shared by all cases.
    renderer_.answers = {0};
    renderer_.next = 0;
    const DeviceSettings previous = Wide(640);
    ASSERT_EQ(engine_->SetDeviceSettings(&previous), 0);
    // Puts the release mark on, so the case can show that only success with the wanted mode takes
    // it off. A successful fallback leaves it on.
    ASSERT_EQ(engine_->ReleaseVideo(0), 0);
    ASSERT_TRUE(client_->IsVideoReleasedByGame());

    renderer_.answers = c.answers;
    renderer_.next = 0;
    // Drops the 640 asked for during preparation, so that the list holds only what the call under
    // test requests.
    renderer_.asked.clear();
    const DeviceSettings wanted = Wide(800);
    EXPECT_EQ(engine_->SetDeviceSettings(&wanted), c.result);
    EXPECT_EQ(renderer_.asked, c.asked);
    DeviceSettings current;
    ASSERT_EQ(engine_->GetDeviceSettings(&current), 0);
    EXPECT_EQ(current.width, c.currentWidth);
    EXPECT_EQ(client_->IsVideoReleasedByGame(), c.releasedByGameAfter);
  }
  EXPECT_EQ(engine_->GetDeviceSettings(nullptr), 60);
  EXPECT_EQ(engine_->SetDeviceSettings(nullptr), 60);
}

TEST_F(EngineClientPlatformTest, ReleaseVideoMarksTheReleaseAsTheGamesUnlessFlag4) {
  ASSERT_TRUE(InitWindowSystem(true));
  WindowHandle window = CreateGameWindow(GameWindowOptions{});
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(GetMainGameWindow(), window);
  struct Case {
    uint32_t flags;
    bool releasedByGame;
    bool visibleAfter;
  };
  // The flags combine as bits: 4 leaves the release unmarked, 2 hides the window and 1 minimises
  // it. So 2 | 4 hides without marking, and 1 | 4 does neither.
  const Case cases[] = {
      {0, true, true},       {4, false, true},     {2, true, false},  // hidden
      {2 | 4, false, false}, {1 | 4, false, true},                    // minimised, still shown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const DeviceSettings settings = Wide(640);
    ASSERT_EQ(engine_->SetDeviceSettings(&settings), 0);  // clears the mark
    // Shown again for each case, since an earlier one with flag 2 leaves the window hidden.
    ShowGameWindow(window);
    const int releasesBefore = renderer_.releases;
    EXPECT_EQ(engine_->ReleaseVideo(c.flags), 0);
    EXPECT_EQ(renderer_.releases, releasesBefore + 1);
    EXPECT_EQ(client_->IsVideoReleasedByGame(), c.releasedByGame);
    EXPECT_EQ(IsGameWindowVisible(window), c.visibleAfter);
  }
  // Destroying the window must also clear the main window pointer, which is checked while the
  // window system is still up.
  DestroyGameWindow(window);
  EXPECT_EQ(GetMainGameWindow(), nullptr);
  ShutdownWindowSystem();
}

TEST_F(EngineClientPlatformTest, ApplyVideoSettingsTakesTheStartUpErrorPathOnFailure) {
  renderer_.answers = {0};
  EXPECT_EQ(engine_->ApplyVideoSettings(), 0);
  EXPECT_FALSE(HasPendingError());
  renderer_.answers = {48};
  // Without this the index would already be past the single answer, and the call would get 0
  // instead of the failure.
  renderer_.next = 0;
  EXPECT_EQ(engine_->ApplyVideoSettings(), 48);
  EXPECT_TRUE(HasPendingError()) << "the error ends the program";
  // The game shell hears of the failure with the same code that the caller gets.
  EXPECT_EQ(fakes_.module.shell.lastDisconnectCode, 48u);
}

// Switching "Fullscreen" while the game runs is a device reset: the renderer's reset reads the
// value again, so the client only has to set the same mode again at its next frame.
TEST_F(EngineClientPlatformTest, FullscreenChangeSetsTheModeAgainAtTheNextFrame) {
  CConsoleState& console = client_->GetConsoleState();
  EXPECT_EQ(client_->Frame(), 0);
  EXPECT_TRUE(renderer_.asked.empty()) << "nothing to reset before a video mode";
  ASSERT_EQ(engine_->ApplyVideoSettings(), 0);
  ASSERT_EQ(renderer_.asked.size(), 1u);

  struct Step {
    const char* what;
    const char* fullscreen;  // null: left as it is
    size_t modesAfterFrame;
  };
  // The counts are running totals that start at the one mode set above. A value that appears or
  // changes adds one at the next frame, while writing the same text again adds none: 1, 2, 2, 3,
  // 3.
  const Step steps[] = {
      {"no change", nullptr, 1},
      {"the value appears", "True", 2},
      {"the same text again", "True", 2},
      {"switched back", "False", 3},
      {"a frame later nothing more", nullptr, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.fullscreen != nullptr) console.SetValueString("Fullscreen", step.fullscreen);
    EXPECT_EQ(client_->Frame(), 0);
    EXPECT_EQ(renderer_.asked.size(), step.modesAfterFrame);
  }

  // Given up by the game module, the video stays as the game left it.
  ASSERT_EQ(engine_->ReleaseVideo(0), 0);
  // This is a real change from "False", so the unchanged total of 3 is due to the release and not
  // to an equal value.
  console.SetValueString("Fullscreen", "True");
  client_->Frame();
  EXPECT_EQ(renderer_.asked.size(), 3u);

  // A refused reset cannot leave the game without a device: it ends the program with its code.
  const DeviceSettings settings = Wide(640);
  // Setting a mode ends the game's release, so the next change is acted on again. It has to happen
  // before the failing answer is scripted, or it would use that answer up itself.
  ASSERT_EQ(engine_->SetDeviceSettings(&settings), 0);
  renderer_.answers = {48};
  renderer_.next = 0;
  console.SetValueString("Fullscreen", "False");
  client_->Frame();
  EXPECT_TRUE(HasPendingError());
  EXPECT_EQ(fakes_.module.shell.lastDisconnectCode, 48u);
}

TEST_F(EngineClientPlatformTest, ShutdownWithErrorPostsOnlyTheFirstText) {
  // The format is UTF-16, with %s taking a UTF-16 string and %hs a narrow UTF-8 one. The stored
  // text is UTF-8, so the two bytes C3 A9 must come out as they went in.
  engine_->ShutdownWithError(u"%s broke at %d (%hs)", u"the arena", 7, "n\xC3\xA9t");
  EXPECT_EQ(GetPendingError(), "the arena broke at 7 (n\xC3\xA9t)");
  engine_->ShutdownWithError(u"a second text");
  EXPECT_EQ(GetPendingError(), "the arena broke at 7 (n\xC3\xA9t)") << "once per process";
}

TEST_F(EngineClientPlatformTest, IsKeyDownAnswers) {
  bool down = true;
  EXPECT_EQ(engine_->IsKeyDown(vk::kSpace, nullptr), 60);
  // Tests run without a display: nothing is held.
  for (uint32_t key : {vk::kSpace, vk::kLButton, vk::kA, 255u, 256u, 0xFFFFFFFFu}) {
    // Set to true before each call so that a slot that wrote nothing would be noticed. Codes
    // beyond the key range, such as 256, still answer 0 and report the key as not held.
    down = true;
    EXPECT_EQ(engine_->IsKeyDown(key, &down), 0);
    EXPECT_FALSE(down) << key;
  }
}

TEST_F(EngineClientPlatformTest, GetCursorAnswersTheRegisteredCursorService) {
  TInterfaceHolder<IEngineCursor> registered(kEngineCursorInterfaceName);
  ASSERT_TRUE(registered);
  EXPECT_EQ(engine_->GetCursor(), registered.GetInterface());
}

// Checks the mapping on a hand-made snapshot, so neither a display nor a client is needed.
TEST(KeyState, HeldKeysAndButtonsByVirtualKey) {
  uint8_t keys[SDL_NUM_SCANCODES] = {};
  for (SDL_Scancode held : {SDL_SCANCODE_A, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RCTRL, SDL_SCANCODE_KP_1,
                            SDL_SCANCODE_F5, SDL_SCANCODE_SEMICOLON}) {
    keys[held] = 1;
  }
  KeyStateSnapshot state;
  // The snapshot keeps a pointer to the array and does not own it, so keys has to outlive state.
  state.keys = keys;
  state.keyCount = SDL_NUM_SCANCODES;
  state.mouseButtons = SDL_BUTTON_LMASK | SDL_BUTTON_X2MASK;
  struct Case {
    uint32_t key;
    bool numLock;
    bool down;
  };
  // Left Shift and right Control are held, so the general codes and the matching side are down
  // while the other side is not. Pad 1 counts as the digit with Num Lock on and as End with it
  // off. The code 256 + A must not be cut down to a byte, or it would wrongly match the held A.
  const Case cases[] = {
      {vk::kA, false, true},        {'B', false, false},
      {vk::kShift, false, true},    {vk::kLShift, false, true},
      {vk::kRShift, false, false},  {vk::kControl, false, true},
      {vk::kRControl, false, true}, {vk::kLControl, false, false},
      {vk::kMenu, false, false},    {vk::kF1 + 4, false, true},
      {vk::kOem1, false, true},     {vk::kNumpad0 + 1, true, true},
      {vk::kEnd, true, false},  // pad 1 with Num Lock on
      {vk::kEnd, false, true},      {vk::kNumpad0 + 1, false, false},
      {vk::kLButton, false, true},  {vk::kRButton, false, false},
      {vk::kMButton, false, false}, {vk::kXButton1, false, false},
      {vk::kXButton2, false, true}, {0, false, false},
      {256 + vk::kA, false, false}, {0xFFFFFFFFu, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " numLock " << c.numLock);
    state.numLock = c.numLock;
    EXPECT_EQ(IsVirtualKeyDown(c.key, state), c.down);
  }

  // With a layout, a letter is where the layout puts it: the ';' position gives M here.
  state.numLock = false;
  // Until now keyOf was unset and the semicolon position counted as kOem1. With a layout the same
  // held key becomes M and no longer counts as kOem1.
  state.keyOf = [](SDL_Scancode scancode) -> SDL_Keycode {
    return scancode == SDL_SCANCODE_SEMICOLON ? SDLK_m : SDLK_UNKNOWN;
  };
  EXPECT_TRUE(IsVirtualKeyDown('M', state));
  EXPECT_FALSE(IsVirtualKeyDown(vk::kOem1, state));
}

// A null object, an object that is not a world model and a missing callback are each refused with
// 60. Only a complete call gets through, and an empty world model then answers 0.
TEST_F(EngineClientPlatformTest, ThePlaneQueryWantsAWorldModelAndACallback) {
  auto callback = [](uint32_t, const Vec3*, const Vec3&, const PolygonInfo&, void*) { return true; };
  CEngineObject plain;
  CWorldModel model;
  EXPECT_EQ(engine_->IntersectWorldModelPlanes(nullptr, {}, 1.0f, 0, nullptr, callback, nullptr), 60);
  EXPECT_EQ(engine_->IntersectWorldModelPlanes(&plain, {}, 1.0f, 0, nullptr, callback, nullptr), 60);
  EXPECT_EQ(engine_->IntersectWorldModelPlanes(&model, {}, 1.0f, 0, nullptr, nullptr, nullptr), 60);
  EXPECT_EQ(engine_->IntersectWorldModelPlanes(&model, {}, 1.0f, 0, nullptr, callback, nullptr), 0)
      << "a world model without a plane tree";
}

}  // namespace
}  // namespace qv::test
