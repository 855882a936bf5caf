/*
 * Drives CHandlePool through allocation, release and refusal, checking that the lowest free index
 * is the one handed out. The pool tracks use in 64-bit words, and GetFirstWord shows where its
 * search begins, so the tests cross word edges at 63, 64 and 200. They also fill the pool to its
 * last index and try releases it must refuse.
 */
#include <gtest/gtest.h>

#include "engine/server/clients/ServerClients.h"

namespace qv {
namespace {

// The start value lies outside the pool's range, so an Alloc that fails cannot pass for a valid
// index.
uint32_t AllocOne(CHandlePool& pool) {
  uint32_t index = 0xFFFFFFFF;
  EXPECT_TRUE(pool.Alloc(&index));
  return index;
}

TEST(HandlePool, AllocatesInOrderAndReusesTheLowestFreedIndex) {
  CHandlePool pool;
  for (uint32_t i = 0; i <= 100; ++i) ASSERT_EQ(AllocOne(pool), i);
  pool.Free(64);
  EXPECT_EQ(pool.GetCount(), 100u);
  EXPECT_EQ(AllocOne(pool), 64u);
  EXPECT_EQ(AllocOne(pool), 101u);
}

TEST(HandlePool, WordBoundaries) {
  CHandlePool pool;
  for (uint32_t i = 0; i < 65; ++i) AllocOne(pool);
  EXPECT_TRUE(pool.IsInUse(63));
  EXPECT_TRUE(pool.IsInUse(64));
  EXPECT_FALSE(pool.IsInUse(65));
  // Indices 0 to 63 fill word 0, so the search starts at word 1, which holds only index 64.
  EXPECT_EQ(pool.GetFirstWord(), 1u);
  pool.Free(63);
  EXPECT_EQ(pool.GetFirstWord(), 0u);
  pool.Free(64);
  EXPECT_EQ(AllocOne(pool), 63u);
  EXPECT_EQ(AllocOne(pool), 64u);
  EXPECT_EQ(AllocOne(pool), 65u);
}

TEST(HandlePool, FreeBeforeTheFirstWordMovesItBack) {
  CHandlePool pool;
  for (uint32_t i = 0; i < 200; ++i) AllocOne(pool);
  // 200 / 64 = 3: words 0 to 2 are full and word 3 still has room.
  EXPECT_EQ(pool.GetFirstWord(), 3u);
  pool.Free(5);
  EXPECT_EQ(pool.GetFirstWord(), 0u);
  EXPECT_EQ(AllocOne(pool), 5u);
  EXPECT_EQ(AllocOne(pool), 200u);
}

TEST(HandlePool, FullAt16384) {
  CHandlePool pool;
  for (uint32_t i = 0; i < CHandlePool::kIndexCount; ++i) ASSERT_EQ(AllocOne(pool), i);
  uint32_t index = 7;
  EXPECT_FALSE(pool.Alloc(&index));
  // A failed Alloc leaves the caller's variable as it was.
  EXPECT_EQ(index, 7u);
  pool.Free(16383);
  EXPECT_EQ(AllocOne(pool), 16383u);
  pool.Free(0);
  EXPECT_EQ(AllocOne(pool), 0u);
}

TEST(HandlePool, BadFreesAreIgnored) {
  CHandlePool pool;
  AllocOne(pool);
  AllocOne(pool);
  EXPECT_TRUE(pool.TryFree(1));
  EXPECT_FALSE(pool.TryFree(1));      // twice
  EXPECT_FALSE(pool.TryFree(2));      // never allocated
  EXPECT_FALSE(pool.TryFree(16384));  // out of range
  EXPECT_FALSE(pool.TryFree(0xFFFFFFFF));
  EXPECT_EQ(pool.GetCount(), 1u);
  // One index is never handed out twice.
  EXPECT_EQ(AllocOne(pool), 1u);
  EXPECT_EQ(AllocOne(pool), 2u);
  EXPECT_EQ(pool.GetCount(), 3u);
  // Kept last because a build without debug checks runs the statement in this process instead of
  // expecting a death.
  EXPECT_DEBUG_DEATH(pool.Free(40), "freed twice or out of range");
}

}  // namespace
}  // namespace qv
