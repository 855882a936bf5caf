/*
 * Checks three keyboard-related decisions by feeding them hand-made inputs and comparing the
 * returned values: whether a hook event is swallowed, which accessibility settings get written
 * back, and whether a key counts as a system key. The first two run through tables in which most
 * rows change one condition of a neighbouring row, so a failure points at the condition that was
 * misjudged. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "engine/app/window/AppWindow.h"

namespace qv {
namespace {

TEST(KeyboardHook, SwallowsOnlyWindowsKeysFullscreenAndAltTabWhileBlocking) {
  using M = KeyboardHookMessage;
  // The Alt flag travels inside the event rather than in the context, so a row can pair it with
  // any message, such as KeyUp for Tab.
  constexpr uint32_t alt = kLowLevelAltDownFlag;
  struct Row {
    bool action;
    M message;
    uint32_t key;
    uint32_t flags;
    bool block, windowed, active;
    bool swallow;
  };
  const Row rows[] = {
      // Windows keys: plain key messages, fullscreen, active, flag set.
      {true, M::KeyDown, vk::kLWin, 0, true, false, true, true},
      {true, M::KeyUp, vk::kRWin, 0, true, false, true, true},
      {true, M::SysKeyDown, vk::kLWin, alt, true, false, true, false},
      {true, M::KeyDown, vk::kLWin, 0, true, true, true, false},    // windowed
      {true, M::KeyDown, vk::kLWin, 0, true, false, false, false},  // not active
      {true, M::KeyDown, vk::kLWin, 0, false, false, true, false},  // flag clear: passes through
      {false, M::KeyDown, vk::kLWin, 0, true, false, true, false},  // not an action code
      // Alt+Tab: any message, windowed or not, active or not.
      {true, M::SysKeyDown, vk::kTab, alt, true, true, false, true},
      {true, M::KeyUp, vk::kTab, alt, true, false, true, true},
      {true, M::SysKeyDown, vk::kTab, alt, false, false, true, false},  // flag clear
      {true, M::KeyDown, vk::kTab, 0, true, false, true, false},        // Tab alone
      {true, M::SysKeyDown, vk::kEscape, alt, true, false, true, false},
      {true, M::KeyDown, vk::kApps, 0, true, false, true, false},
  };
  // The row number is the only label in a failure message, counted from 0 across both groups: the
  // first Alt+Tab row is 7.
  int index = 0;
  for (const Row& row : rows) {
    KeyboardHookEvent event{row.action, row.message, row.key, row.flags};
    KeyboardHookContext context{row.block, row.windowed, row.active};
    EXPECT_EQ(ShouldSwallowKeyEvent(event, context), row.swallow) << "row " << index;
    ++index;
  }
}

// Restoring and being windowed have the same effect: either one writes all three saved settings
// back unchanged. Only fullscreen without restore strips the two hot key bits, and then only from
// features that are off, so sticky goes from hot | 0x2 to 0x2.
TEST(AccessibilityKeys, WritesFollowRestoreWindowedAndFeatureState) {
  constexpr uint32_t hot = kAccessHotKeyActive | kAccessConfirmHotKey;
  AccessibilitySettings saved;
  saved.sticky.flags = hot | 0x2;                 // off: hot key quieted, other bits kept
  saved.toggle.flags = kAccessFeatureOn | hot;    // on: left alone
  saved.filter = {hot | 0x40, 1000, 500, 30, 7};  // off: timings kept

  struct Row {
    bool restore, windowed;
    bool sticky, toggle, filter;
    uint32_t stickyFlags, toggleFlags, filterFlags;
  };
  const Row rows[] = {
      {false, false, true, false, true, 0x2, kAccessFeatureOn | hot, 0x40},
      {true, false, true, true, true, hot | 0x2, kAccessFeatureOn | hot, hot | 0x40},
      {false, true, true, true, true, hot | 0x2, kAccessFeatureOn | hot, hot | 0x40},
      {true, true, true, true, true, hot | 0x2, kAccessFeatureOn | hot, hot | 0x40},
  };
  for (const Row& row : rows) {
    const AccessibilityWrites writes = DecideAccessibilityWrites(saved, row.restore, row.windowed);
    SCOPED_TRACE(testing::Message() << "restore " << row.restore << " windowed " << row.windowed);
    EXPECT_EQ(writes.writeSticky, row.sticky);
    EXPECT_EQ(writes.writeToggle, row.toggle);
    EXPECT_EQ(writes.writeFilter, row.filter);
    // The flags are compared even where no write is due: in the first row toggle is not written,
    // yet its value must still equal the saved one.
    EXPECT_EQ(writes.values.sticky.flags, row.stickyFlags);
    EXPECT_EQ(writes.values.toggle.flags, row.toggleFlags);
    EXPECT_EQ(writes.values.filter.flags, row.filterFlags);
    EXPECT_EQ(writes.values.filter.waitMs, 1000u);
    EXPECT_EQ(writes.values.filter.bounceMs, 7u);
  }
}

// The arguments after the key are Alt, then Control. F10 counts with neither held and still counts
// with Control, while another key needs Alt without Control.
TEST(SystemKeys, AltWithoutControlOrF10) {
  EXPECT_TRUE(SdlEventTranslator::IsSystemKey(vk::kF10, false, false));
  EXPECT_TRUE(SdlEventTranslator::IsSystemKey(vk::kF10, false, true));
  EXPECT_TRUE(SdlEventTranslator::IsSystemKey('X', true, false));
  EXPECT_FALSE(SdlEventTranslator::IsSystemKey('X', true, true));  // AltGr-style Control+Alt
  EXPECT_FALSE(SdlEventTranslator::IsSystemKey('X', false, false));
  EXPECT_FALSE(SdlEventTranslator::IsSystemKey(vk::kF1 + 3, false, false));
}

}  // namespace
}  // namespace qv
