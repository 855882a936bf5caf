#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/memory/Memory.h"

namespace qv {
namespace {

TEST(LinearArena, HandsOutZeroedWordsFrontToBack) {
  uint32_t block[6];
  for (uint32_t& w : block) w = 0xdeadbeef;
  LinearArena arena(block, 5 * sizeof(uint32_t) + 2);  // room for 5 whole words only
  EXPECT_EQ(arena.AllocWords(2), block);
  EXPECT_EQ(arena.AllocWords(0), block + 2);
  EXPECT_EQ(arena.AllocWords(3), block + 2);
  EXPECT_EQ(arena.Offset(), 20u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(block[i], 0u) << i;
  EXPECT_EQ(block[5], 0xdeadbeef);
}

TEST(LinearArena, OverrunGivesNullAndWritesNothing) {
  uint32_t block[4] = {1, 1, 1, 0xdeadbeef};
  LinearArena arena(block, 3 * sizeof(uint32_t));
  ASSERT_NE(arena.AllocWords(2), nullptr);
  // Debug builds stop at the assert; others get null with the arena and the block untouched.
  EXPECT_DEBUG_DEATH(
      {
        EXPECT_EQ(arena.AllocWords(2), nullptr);
        EXPECT_EQ(arena.AllocWords(SIZE_MAX / 2), nullptr);
      },
      "LinearArena overrun");
  EXPECT_EQ(arena.Offset(), 8u);
  EXPECT_EQ(block[2], 1u);
  EXPECT_EQ(block[3], 0xdeadbeef);
  EXPECT_EQ(arena.AllocWords(1), block + 2);  // an exact fit is not an overrun

  LinearArena empty;
  EXPECT_DEBUG_DEATH(EXPECT_EQ(empty.AllocWords(1), nullptr), "LinearArena overrun");
}

}  // namespace
}  // namespace qv
