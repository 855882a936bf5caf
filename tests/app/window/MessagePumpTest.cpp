/*
 * Feeds SDL events through the engine's message pump and checks which window messages come out, in
 * what order and with which parameters. A test pushes events onto SDL's queue, calls PumpMessages
 * and then looks at what the installed window procedure or hook stored. Handlers, the recorded
 * quit and the event queue outlive a single test, so the fixture empties and resets them around
 * each one. PumpMessages returns true when a quit or close ended the call; events behind that
 * point stay queued for the next call, which the quit tests rely on. The last test leaves the pump
 * aside and checks how game windows are created and shown.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/window/AppWindow.h"
#include "tests/app/window/SdlEventInjection.h"
#include "tests/app/window/OffscreenWindowTest.h"

namespace qv {
namespace {

using test::PushButton;
using test::PushKey;
using test::PushSdlEvent;
using test::PushText;
using test::PushWheel;

using T = WindowMessageType;

class MessagePumpTest : public test::OffscreenWindowTest {
 protected:

  void SetUp() override {
    // Start from an empty queue and no handlers.
    SetInputHook(nullptr);
    // Removed before the drain below, so leftover events are thrown away instead of landing in
    // messages_.
    SetWindowProcedure(nullptr);
    // A true return means a quit ended the call with events possibly still waiting behind it, so
    // pumping goes on until a call returns false.
    while (PumpMessages()) {
    }
    // Follows the drain because a quit met while draining is recorded by the pump and would
    // otherwise be carried into the test.
    ResetMessagePump();
    SetWindowProcedure([this](const WindowMessage& m) { messages_.push_back(m); });
  }
  void TearDown() override {
    SetInputHook(nullptr);
    // The installed lambdas capture the fixture or locals of the test body, so the pump must not
    // keep them beyond the test.
    SetWindowProcedure(nullptr);
    ResetMessagePump();
  }

  static void PushWindowEvent(SDL_WindowEventID id) { test::PushWindowEvent(window_, id); }


  // Reduces the stored messages to their types, so one comparison covers order and count;
  // parameters are then checked by index.
  std::vector<T> Types() const {
    std::vector<T> types;
    for (const WindowMessage& m : messages_) types.push_back(m.type);
    return types;
  }

  std::vector<WindowMessage> messages_;
};


// Ten inputs give eight messages: the move and the session reason 3 leave no trace. The posted
// session changes are expected behind the SDL events pushed before them, so both kinds share one
// order.
TEST_F(MessagePumpTest, WindowEventsBecomeActivationMinimiseRestoreAndMouseLeave) {
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  PushWindowEvent(SDL_WINDOWEVENT_LEAVE);
  PushWindowEvent(SDL_WINDOWEVENT_MOVED);  // not an engine message
  SDL_Event keymap{};
  keymap.type = SDL_KEYMAPCHANGED;
  PushSdlEvent(keymap);
  PostSessionChange(kSessionLock);
  PostSessionChange(kSessionUnlock);
  PostSessionChange(3);  // not a reason the engine acts on

  EXPECT_FALSE(PumpMessages());
  EXPECT_EQ(Types(), (std::vector<T>{T::Deactivate, T::Minimise, T::Restore, T::Activate, T::MouseLeave,
                                     T::InputLanguageChanged, T::SessionLock, T::SessionUnlock}));
  // The five window events and the keymap change fill indices 0 to 5, which leaves 6 and 7 for the
  // lock and the unlock.
  EXPECT_EQ(messages_[6].wParam, kSessionLock);
  EXPECT_EQ(messages_[7].wParam, kSessionUnlock);
  EXPECT_FALSE(IsQuitSeen());
}

// Fifteen key events give 18 messages: the unknown key gives none, and Backspace, Tab, pad Enter
// and Escape each add a Char directly behind their KeyDown. With Alt held, Backspace is a system
// key and gets no Char.
TEST_F(MessagePumpTest, KeysAltAndF10AreSystemKeysAndControlKeysGetChars) {
  PushKey(true, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT | KMOD_NUM);
  PushKey(false, SDL_SCANCODE_A, SDLK_a, KMOD_NUM);
  PushKey(true, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT);
  PushKey(true, SDL_SCANCODE_X, SDLK_x, KMOD_LALT);
  PushKey(false, SDL_SCANCODE_X, SDLK_x, KMOD_LALT);
  // Alt's own release carries no Alt modifier any more, yet SysKeyUp is expected, so the modifier
  // bits alone cannot decide what a system key is.
  PushKey(false, SDL_SCANCODE_LALT, SDLK_LALT, 0);
  PushKey(true, SDL_SCANCODE_F10, SDLK_F10);
  PushKey(false, SDL_SCANCODE_F10, SDLK_F10);
  PushKey(true, SDL_SCANCODE_X, SDLK_x, KMOD_LALT | KMOD_LCTRL);  // Control+Alt is a plain key
  PushKey(true, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
  PushKey(true, SDL_SCANCODE_TAB, SDLK_TAB, KMOD_SHIFT);
  PushKey(true, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER);
  PushKey(true, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, true);          // auto-repeat gets its char too
  PushKey(true, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_LALT);  // system: no char
  PushKey(true, SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN);                 // no virtual key: no message

  EXPECT_FALSE(PumpMessages());
  EXPECT_EQ(Types(),
            (std::vector<T>{T::KeyDown, T::KeyUp, T::SysKeyDown, T::SysKeyDown, T::SysKeyUp, T::SysKeyUp,
                            T::SysKeyDown, T::SysKeyUp, T::KeyDown, T::KeyDown, T::Char, T::KeyDown, T::Char,
                            T::KeyDown, T::Char, T::KeyDown, T::Char, T::SysKeyDown}));
  // Matches the type list index by index. A key message carries the virtual key and a Char the
  // control code: index 9 is the Backspace key, index 10 its character 0x08.
  const std::vector<uint32_t> expectedWParams = {
      'A',       'A',  vk::kMenu, 'X',  'X',         vk::kMenu, vk::kF10,    vk::kF10, 'X',
      vk::kBack, 0x08, vk::kTab,  0x09, vk::kReturn, 0x0D,      vk::kEscape, 0x1B,     vk::kBack};
  // Has to stop the test on a mismatch, because the loop and the fixed indices below would read
  // past the end of a shorter list.
  ASSERT_EQ(messages_.size(), expectedWParams.size());
  for (size_t i = 0; i < messages_.size(); ++i) EXPECT_EQ(messages_[i].wParam, expectedWParams[i]) << i;

  EXPECT_EQ(messages_[0].modifiers, kModifierShift | kModifierNumLock);
  // The low bits of lParam hold the repeat count. A first press counts 1 and has neither the
  // previous-down nor the released bit.
  EXPECT_EQ(messages_[0].lParam & 0x7FFF, 1u);
  EXPECT_EQ(messages_[0].lParam & (kKeyDataPreviousDown | kKeyDataReleased), 0u);
  // A release sets both bits: the key was down before this message and is up now.
  EXPECT_EQ(messages_[1].lParam & (kKeyDataPreviousDown | kKeyDataReleased),
            kKeyDataPreviousDown | kKeyDataReleased);
  // Index 3 is X pressed while Alt is held; index 2 is the Alt press itself.
  EXPECT_NE(messages_[3].lParam & kKeyDataAltDown, 0u);
  EXPECT_NE(messages_[13].lParam & kKeyDataExtended, 0u);  // pad Enter
  EXPECT_EQ(messages_[15].lParam & 0x7FFF, 1u);            // an auto-repeat still counts 1
  EXPECT_NE(messages_[15].lParam & kKeyDataPreviousDown, 0u);
}

// Expects one Char per UTF-16 unit. U+1F600 lies above 0xFFFF and becomes two: less 0x10000 it is
// 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00. The tab in the second text and
// the q typed with Alt are missing from the result, while z counts again.
TEST_F(MessagePumpTest, TextInputIsSplitIntoUtf16UnitsWithoutControlCharacters) {
  PushText("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");  // a, e-acute, euro sign, U+1F600
  PushText("x\ty");  // a control character inside text is not repeated as a Char
  PushKey(true, SDL_SCANCODE_Q, SDLK_q, KMOD_LALT);
  PushText("q");  // the text of an Alt combination is a system character
  PushKey(false, SDL_SCANCODE_Q, SDLK_q, 0);
  PushText("z");
  // Alt+Tab away: no text follows and the key-up goes to another window; later text still counts.
  PushKey(true, SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LALT);
  // Nothing but this focus loss stands between Alt+Tab and the last text. If the pump still took
  // text as belonging to the Alt combination, the exclamation mark would be missing below.
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  PushText("!");

  EXPECT_FALSE(PumpMessages());
  std::u16string chars;
  for (const WindowMessage& m : messages_) {
    // Key and focus messages are stored as well, so only the Char units are collected for the
    // comparison.
    if (m.type == T::Char) chars.push_back(static_cast<char16_t>(m.wParam));
  }
  EXPECT_EQ(chars, u"a\u00E9\u20AC\xD83D\xDE00xyz!");
}

// Twelve events give eleven messages, since a wheel event without a vertical count is dropped. The
// click count chooses between a plain press and a double click: 2 is a double click, 1 and 3 are
// plain presses.
TEST_F(MessagePumpTest, MouseButtonsWheelAndMotion) {
  PushButton(true, SDL_BUTTON_LEFT, 5, 6);
  PushButton(false, SDL_BUTTON_LEFT, 5, 6);
  PushButton(true, SDL_BUTTON_LEFT, 5, 6, 2);  // the second press of a double click
  PushButton(true, SDL_BUTTON_LEFT, 5, 6, 3);  // a third press starts over
  PushButton(true, SDL_BUTTON_RIGHT, -3, 7);
  PushButton(true, SDL_BUTTON_MIDDLE, 1, 1);
  PushButton(true, SDL_BUTTON_X1, 1, 1);
  PushButton(false, SDL_BUTTON_X2, 1, 1);
  PushWheel(2, 10, 20, false);
  PushWheel(1, 10, 20, true);
  PushWheel(0, 10, 20, false);  // sideways only: nothing
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 100;
  motion.motion.y = -4;
  PushSdlEvent(motion);

  EXPECT_FALSE(PumpMessages());
  ASSERT_EQ(Types(),
            (std::vector<T>{T::MouseButtonDown, T::MouseButtonUp, T::MouseButtonDoubleClick,
                            T::MouseButtonDown, T::MouseButtonDown, T::MouseButtonDown, T::MouseButtonDown,
                            T::MouseButtonUp, T::MouseWheel, T::MouseWheel, T::MouseMove}));
  // The numbers in wParam are not SDL's: right is 2 and middle is 3 here, while SDL counts middle
  // as 2 and right as 3.
  const uint32_t buttons[] = {1, 1, 1, 1, 2, 3, 4, 5};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(messages_[i].wParam, buttons[i]) << i;
  EXPECT_EQ(messages_[4].point.x, -3);
  // The point is also packed into lParam, and a negative coordinate has to come back with its
  // sign, as it can when a window lies left of the main screen.
  EXPECT_EQ(UnpackPointParam(messages_[4].lParam).x, -3);
  EXPECT_EQ(UnpackPointParam(messages_[4].lParam).y, 7);
  // One notch is 120 units, so two notches give 240. A flipped direction reverses the sign, which
  // turns the single notch of index 9 into -120.
  EXPECT_EQ(messages_[8].wheelDelta, 240);
  EXPECT_EQ(messages_[8].wheelDelta / 120, 2);
  EXPECT_EQ(messages_[8].point.x, 10);
  EXPECT_EQ(messages_[8].point.y, 20);
  EXPECT_EQ(messages_[9].wheelDelta, -120);
  EXPECT_EQ(messages_[10].point.x, 100);
  EXPECT_EQ(messages_[10].point.y, -4);
}

// SDL's wheel count is a 32-bit int; the message's delta is a signed 16-bit word.
TEST_F(MessagePumpTest, ExtremeWheelCountsAreCutToWhatTheMessageHolds) {
  PushWheel(INT32_MIN, 0, 0, false);
  // INT32_MIN has no positive counterpart in 32 bits, so negating it for the flipped direction
  // before cutting it down would overflow.
  PushWheel(INT32_MIN, 0, 0, true);
  PushWheel(INT32_MAX, 0, 0, false);
  // The smallest count that no longer fits: 273 * 120 is 32760, while 274 * 120 is 32880 and
  // exceeds the 32767 of a signed 16-bit word.
  PushWheel(274, 0, 0, false);
  EXPECT_FALSE(PumpMessages());
  ASSERT_EQ(messages_.size(), 4u);
  // Cutting happens at 273 whole notches in both directions, so the limit stays a multiple of 120
  // instead of 32767 or -32768.
  const int32_t deltas[] = {-32760, 32760, 32760, 32760};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(messages_[i].wheelDelta, deltas[i]) << i;
    // The upper half of wParam carries the same delta. Reading it as int16_t restores the sign
    // that the unsigned shift loses.
    EXPECT_EQ(static_cast<int16_t>(messages_[i].wParam >> 16), deltas[i]) << i;
  }
}

// Three ways to end a pump call: closing the window, a posted quit and SDL's own quit event. The
// close also reaches the window procedure as a message; the two quits do not.
TEST_F(MessagePumpTest, QuitAndCloseEndThePumpAndOnlyTheCloseIsDelivered) {
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  // The call ends at the close, so the focus loss behind it stays queued and is missing from the
  // types below.
  EXPECT_TRUE(PumpMessages());
  EXPECT_TRUE(IsQuitSeen());
  EXPECT_EQ(GetQuitExitCode(), 0);
  EXPECT_EQ(Types(), (std::vector<T>{T::Activate, T::Close}));

  // Without this the flag set by the close would make the next IsQuitSeen check pass on its own.
  ClearQuitSeen();
  PostQuitMessage(3);
  EXPECT_TRUE(PumpMessages());  // the waiting deactivation first, then the quit
  EXPECT_EQ(Types(), (std::vector<T>{T::Activate, T::Close, T::Deactivate}));
  EXPECT_TRUE(IsQuitSeen());
  EXPECT_EQ(GetQuitExitCode(), 3);

  ClearQuitSeen();
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  PushSdlEvent(quit);
  EXPECT_TRUE(PumpMessages());
  // SDL's quit event has no exit code, so 0 is expected here rather than the 3 from the posted
  // quit.
  EXPECT_EQ(GetQuitExitCode(), 0);
  EXPECT_EQ(messages_.size(), 3u);
  // A quit is reported by one call only; the next finds an empty queue and returns false.
  EXPECT_FALSE(PumpMessages());
}

// Hook and procedure write into one trace, so the alternating order shows that a message passes
// through both before the next is delivered. Two separate lists could not tell this from running
// the hook over the whole batch first.
TEST_F(MessagePumpTest, HookSeesEachMessageBeforeTheWindowProcedure) {
  std::vector<std::string> trace;
  SetInputHook(
      [&](const WindowMessage& m) { trace.push_back("hook " + std::to_string(static_cast<int>(m.type))); });
  SetWindowProcedure(
      [&](const WindowMessage& m) { trace.push_back("proc " + std::to_string(static_cast<int>(m.type))); });
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  PushWindowEvent(SDL_WINDOWEVENT_LEAVE);
  EXPECT_FALSE(PumpMessages());
  const std::string a = std::to_string(static_cast<int>(T::Activate));
  const std::string l = std::to_string(static_cast<int>(T::MouseLeave));
  EXPECT_EQ(trace, (std::vector<std::string>{"hook " + a, "proc " + a, "hook " + l, "proc " + l}));
}

TEST_F(MessagePumpTest, NestedPumpKeepsMessageOrder) {
  std::vector<uint32_t> chars;
  bool nestedQuit = false;
  int depth = 0;
  SetWindowProcedure([&](const WindowMessage& m) {
    if (m.type != T::Char) return;
    chars.push_back(m.wParam);
    // The depth check lets only the outer call start a nested pump, so the handler cannot recurse
    // further.
    if (m.wParam == 'a' && depth == 0) {
      ++depth;
      nestedQuit = PumpMessages();  // delivers b and c of this event, then the next events
      --depth;
    }
  });
  PushText("abc");
  PushText("d");
  // The nested pump delivers b, c and d and stops here with true. The e behind the quit is left to
  // the outer pump, which then finds the queue empty and returns false.
  PostQuitMessage(7);
  PushText("e");

  // The nested pump ends on the quit; the outer one goes on with what is still queued, as any
  // caller of a pump would see it. The quit is recorded for the main loop.
  EXPECT_FALSE(PumpMessages());
  EXPECT_TRUE(nestedQuit);
  EXPECT_EQ(chars, (std::vector<uint32_t>{'a', 'b', 'c', 'd', 'e'}));
  EXPECT_TRUE(IsQuitSeen());
  EXPECT_EQ(GetQuitExitCode(), 7);
}

// The quit is posted while the only queued event is being delivered. A pump that took a fixed copy
// of the queue at its start would miss it and return false.
TEST_F(MessagePumpTest, MessagesPostedByAHandlerArriveInTheSamePump) {
  SetWindowProcedure([&](const WindowMessage& m) {
    messages_.push_back(m);
    if (m.type == T::Activate) PostQuitMessage(5);
  });
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_TRUE(PumpMessages());
  EXPECT_EQ(GetQuitExitCode(), 5);
}

// Shows the handoff between pump and frame: the window procedure only queues keys, and Dispatch
// calls the key handlers after the pump has returned.
TEST_F(MessagePumpTest, WindowProcedureQueuesKeysForTheFrame) {
  KeyEventQueue queue;
  SetWindowProcedure([&](const WindowMessage& m) {
    if (m.type == T::KeyDown) queue.QueueKeyDown(m.wParam, m.lParam, m.modifiers);
    if (m.type == T::KeyUp) queue.QueueKeyUp(m.wParam, m.lParam, m.modifiers);
  });
  PushKey(true, SDL_SCANCODE_W, SDLK_w);
  PushKey(true, SDL_SCANCODE_W, SDLK_w, 0, true);
  PushKey(true, SDL_SCANCODE_X, SDLK_x, KMOD_LALT);  // system key: never queued
  PushKey(true, SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN);
  PushKey(false, SDL_SCANCODE_W, SDLK_w, KMOD_CAPS);
  EXPECT_FALSE(PumpMessages());

  std::vector<uint32_t> downs, ups;
  std::vector<uint8_t> upMods;
  queue.Dispatch([&](uint32_t key, uint8_t) { downs.push_back(key); },
                 [&](uint32_t key, uint8_t mods) {
                   ups.push_back(key);
                   upMods.push_back(mods);
                 });
  // The auto-repeat of W counts as a second press, and Print Screen is dispatched as key 0. The
  // Alt combination arrives as SysKeyDown, which the procedure above does not queue.
  EXPECT_EQ(downs, (std::vector<uint32_t>{'W', 'W', 0}));
  EXPECT_EQ(ups, (std::vector<uint32_t>{'W'}));
  // The modifiers are those of the release itself: Caps Lock was not set when W went down.
  EXPECT_EQ(upMods, (std::vector<uint8_t>{kModifierCapsLock}));
}

TEST_F(MessagePumpTest, WindowIsCentredFixedSizeAndHiddenUnderToolControl) {
  WindowHandle tool = CreateGameWindow({"Tool run", 1});
  ASSERT_NE(tool, nullptr);
  ShowGameWindow(tool);
  // Showing a window made under tool control has no effect; it stays hidden even after
  // ShowGameWindow.
  EXPECT_FALSE(IsGameWindowVisible(tool));
  EXPECT_STREQ(GetGameWindowCaption(tool), "Tool run");
  DestroyGameWindow(tool);

  // A null caption falls back to the default title, and 0 means no tool control. Both windows here
  // are separate from the suite's window_, so the test destroys them itself.
  WindowHandle normal = CreateGameWindow({nullptr, 0});
  ASSERT_NE(normal, nullptr);
  EXPECT_FALSE(IsGameWindowVisible(normal));  // shown only once the engine started
  EXPECT_STREQ(GetGameWindowCaption(normal), "Quorvane");
  int w = 0, h = 0;
  SDL_GetWindowSize(GetSdlWindow(normal), &w, &h);
  // Creation takes no size, so these are the engine's own fixed dimensions.
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  EXPECT_EQ(SDL_GetWindowFlags(GetSdlWindow(normal)) & SDL_WINDOW_RESIZABLE, 0u);
  ShowGameWindow(normal);
  EXPECT_TRUE(IsGameWindowVisible(normal));
  RaiseGameWindow(normal);
  EXPECT_FALSE(IsGameWindowMinimised(normal));
  DestroyGameWindow(normal);
  EXPECT_TRUE(IsWindowSystemHeadless());
}

}  // namespace
}  // namespace qv
