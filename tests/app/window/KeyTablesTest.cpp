/*
 * Follows a key press through its stages: SDL key to virtual key code, SDL modifiers to a modifier
 * word, queueing, and dispatch, where the code becomes an engine key number. Each stage is tested
 * on its own, the table-like ones row by row. The queue tests fill both queues first and then
 * drain them through one helper, so anything read from a queued event has to be read before that
 * call.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/app/window/AppWindow.h"

namespace qv {
namespace {

// A supported code maps to itself and any other to 0. The rows cover 0x00 to 0xFF without a gap,
// then probe two values beyond a byte, so a lookup that runs past its range or truncates the code
// would show up.
TEST(EngineKeyTable, SupportedKeysKeepTheirNumberOthersAreZero) {
  struct Row {
    uint32_t first, last;
    bool supported;
  };
  const Row rows[] = {
      {0x00, 0x07, false},
      {0x08, 0x09, true},
      {0x0A, 0x0B, false},
      {0x0C, 0x0D, true},
      {0x0E, 0x0F, false},
      {0x10, 0x12, true},
      {0x13, 0x13, false},
      {0x14, 0x14, true},
      {0x15, 0x1A, false},
      {0x1B, 0x1B, true},
      {0x1C, 0x1F, false},
      {0x20, 0x28, true},
      {0x29, 0x2C, false},
      {0x2D, 0x39, true},
      {0x3A, 0x40, false},
      {0x41, 0x5A, true},
      {0x5B, 0x5F, false},
      {0x60, 0x87, true},
      {0x88, 0x8F, false},
      {0x90, 0x91, true},
      {0x92, 0xB9, false},
      {0xBA, 0xBB, true},
      {0xBC, 0xBC, false},
      {0xBD, 0xBD, true},
      {0xBE, 0xBE, false},
      {0xBF, 0xC0, true},
      {0xC1, 0xDA, false},
      {0xDB, 0xDE, true},
      {0xDF, 0xFF, false},
      {0x100, 0x100, false},
      {0xFFFFFFFF, 0xFFFFFFFF, false},
  };
  for (const Row& row : rows) {
    // The counter is 64 bits wide because the last row ends at 0xFFFFFFFF: a 32-bit counter would
    // wrap to 0 there and the loop would never end.
    for (uint64_t code = row.first; code <= row.last; ++code) {
      EXPECT_EQ(VirtualKeyToEngineKey(static_cast<uint32_t>(code)), row.supported ? code : 0u)
          << std::hex << "code 0x" << code;
    }
  }
}

using DownRecord = std::pair<uint32_t, uint8_t>;

struct Dispatched {
  std::vector<DownRecord> downs;
  std::vector<DownRecord> ups;
};

// Drains the queue and records what each callback received. Downs and ups land in separate lists,
// so the order within each is kept but not how the two interleave.
Dispatched DispatchAll(KeyEventQueue& queue) {
  Dispatched out;
  queue.Dispatch([&](uint32_t key, uint8_t mods) { out.downs.emplace_back(key, mods); },
                 [&](uint32_t key, uint8_t mods) { out.ups.emplace_back(key, mods); });
  return out;
}

TEST(KeyEventQueue, RepeatCountOfTwoOrMoreIsQueuedButNotDispatched) {
  KeyEventQueue queue;
  ASSERT_TRUE(queue.QueueKeyDown('A', 1, kModifierShift));
  ASSERT_TRUE(queue.QueueKeyDown('B', 1 | kKeyDataPreviousDown, 0));  // auto-repeat, count 1
  ASSERT_TRUE(queue.QueueKeyDown('C', 2, 0));
  ASSERT_TRUE(queue.QueueKeyDown('D', 0x8000 | 1, 0));              // only the low 15 bits count
  ASSERT_TRUE(queue.QueueKeyDown(vk::kSnapshot, 1, kModifierAlt));  // unsupported: passed as 0
  ASSERT_TRUE(queue.QueueKeyUp('A', kKeyDataReleased | 1, kModifierCapsLock));
  ASSERT_EQ(queue.KeyDownCount(), 5u);
  EXPECT_EQ(queue.KeyDownAt(2).repeatCount, 2u);
  EXPECT_EQ(queue.KeyDownAt(3).repeatCount, 1u);

  // Five downs were queued and four come out: 'C' is held back by its count of 2, while 'B'
  // passes, since the previous-down bit alone does not stop it. Dispatch empties both queues,
  // including the entry it skipped.
  const Dispatched out = DispatchAll(queue);
  EXPECT_EQ(out.downs,
            (std::vector<DownRecord>{{'A', kModifierShift}, {'B', 0}, {'D', 0}, {0, kModifierAlt}}));
  EXPECT_EQ(out.ups, (std::vector<DownRecord>{{'A', kModifierCapsLock}}));
  EXPECT_EQ(queue.KeyDownCount(), 0u);
  EXPECT_EQ(queue.KeyUpCount(), 0u);
}

// Downs and ups have separate limits, so 100 of each fit. An event beyond that is refused with
// false.
TEST(KeyEventQueue, EventsBeyondOneHundredAreDroppedPerQueue) {
  KeyEventQueue queue;
  for (uint32_t i = 0; i < KeyEventQueue::kCapacity; ++i) {
    ASSERT_TRUE(queue.QueueKeyDown('A' + (i % 26), 1, 0));
    ASSERT_TRUE(queue.QueueKeyUp('A' + (i % 26), 0, 0));
  }
  EXPECT_FALSE(queue.QueueKeyDown('Z', 1, 0));
  EXPECT_FALSE(queue.QueueKeyUp('Z', 0, 0));
  EXPECT_EQ(queue.KeyDownCount(), 100u);
  EXPECT_EQ(queue.KeyUpCount(), 100u);
  // The last slot still holds the hundredth key, 99 % 26 = 21 or 'V', which shows the refused 'Z'
  // overwrote nothing.
  EXPECT_EQ(queue.KeyDownAt(99).virtualKey, 'A' + 99u % 26);

  const Dispatched out = DispatchAll(queue);
  EXPECT_EQ(out.downs.size(), 100u);
  EXPECT_EQ(out.ups.size(), 100u);
  EXPECT_TRUE(queue.QueueKeyDown('Z', 1, 0));  // room again after the frame
}

// Either side's Shift, Control or Alt is enough to set the shared bit, and modifiers outside the
// six, such as GUI, add nothing.
TEST(ModifierState, SixBitWordFromSdlModifiers) {
  EXPECT_EQ(ModifierStateFromSdl(KMOD_NONE), 0);
  EXPECT_EQ(ModifierStateFromSdl(KMOD_RSHIFT), kModifierShift);
  EXPECT_EQ(ModifierStateFromSdl(KMOD_LCTRL), kModifierControl);
  EXPECT_EQ(ModifierStateFromSdl(KMOD_RALT), kModifierAlt);
  EXPECT_EQ(ModifierStateFromSdl(static_cast<SDL_Keymod>(KMOD_NUM | KMOD_CAPS | KMOD_SCROLL)),
            kModifierNumLock | kModifierCapsLock | kModifierScrollLock);
  EXPECT_EQ(ModifierStateFromSdl(static_cast<SDL_Keymod>(KMOD_GUI | KMOD_MODE)), 0);
}

// Letters follow the layout's symbol, digits the physical position, and left and right Shift,
// Control or Alt share one code. Keypad digits and the period depend on Num Lock in the key's own
// modifiers: KP_7 without it is Home.
TEST(SdlKeyMapping, KeysMapToVirtualKeyCodes) {
  struct Row {
    SDL_Scancode scancode;
    SDL_Keycode sym;
    uint16_t mod;
    uint32_t expected;
  };
  const Row rows[] = {
      {SDL_SCANCODE_A, SDLK_a, 0, 'A'},
      {SDL_SCANCODE_Q, SDLK_a, 0, 'A'},          // a layout with A where a US keyboard has Q
      {SDL_SCANCODE_1, SDLK_AMPERSAND, 0, '1'},  // digits keep their position
      {SDL_SCANCODE_0, SDLK_0, 0, '0'},
      {SDL_SCANCODE_F10, SDLK_F10, 0, vk::kF10},
      {SDL_SCANCODE_F24, SDLK_F24, 0, 0x87},
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0, vk::kShift},
      {SDL_SCANCODE_RCTRL, SDLK_RCTRL, 0, vk::kControl},
      {SDL_SCANCODE_RALT, SDLK_RALT, 0, vk::kMenu},
      {SDL_SCANCODE_LGUI, SDLK_LGUI, 0, vk::kLWin},
      {SDL_SCANCODE_COMMA, SDLK_COMMA, 0, vk::kOemComma},
      {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, 0, vk::kOem3},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, vk::kReturn},
      {SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NUM, vk::kNumpad0 + 5},
      {SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM, vk::kNumpad0},
      {SDL_SCANCODE_KP_5, SDLK_KP_5, 0, vk::kClear},
      {SDL_SCANCODE_KP_7, SDLK_KP_7, 0, vk::kHome},
      {SDL_SCANCODE_KP_0, SDLK_KP_0, 0, vk::kInsert},
      {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM, vk::kDecimal},
      {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 0, vk::kDelete},
      {SDL_SCANCODE_PAUSE, SDLK_PAUSE, 0, vk::kPause},
      {SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, 0, 0},
  };
  for (const Row& row : rows) {
    // Zeroing the struct first leaves the fields the table does not set at a known value.
    SDL_Keysym key{};
    key.scancode = row.scancode;
    key.sym = row.sym;
    key.mod = row.mod;
    EXPECT_EQ(SdlKeyToVirtualKey(key), row.expected) << SDL_GetScancodeName(row.scancode);
  }
}

}  // namespace
}  // namespace qv
