// The named-instance table on one thread: numbering per key, the walk across the entry's inline
// slots and its chunks, objects whose value looks like an empty slot, and refusals.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/memory/EngineMemory.h"
#include "engine/render/instances/NamedInstanceTable.h"
#include "tests/core/memory/FailingMemory.h"

namespace qv {
namespace {

// Object values that share no pattern with their indices.
uint32_t ObjectAt(uint32_t i) { return (i * 2654435761u) ^ 0x5A5A5A5Au; }

TEST(NamedInstanceTableTest, NumbersEachKeyFromZeroAndGivesOldIndicesBack) {
  CNamedInstanceTable table;
  constexpr uint32_t kKey = 0x1234;
  // The same low five bits: one bucket, separate numbering.
  constexpr uint32_t kBucketMate = kKey + 0x20;
  constexpr uint32_t kHighMate = kKey | 0x80000000u;

  EXPECT_EQ(table.Register(kKey, 100), 0);
  EXPECT_EQ(table.Register(kKey, 200), 1);
  EXPECT_EQ(table.Register(kKey, 300), 2);
  EXPECT_EQ(table.Register(kKey, 400), 3);  // the first chunk
  EXPECT_EQ(table.Register(kKey, 200), 1);
  EXPECT_EQ(table.Register(kKey, 400), 3);

  EXPECT_EQ(table.Register(kBucketMate, 200), 0);
  EXPECT_EQ(table.Register(kHighMate, 500), 0);
  EXPECT_EQ(table.Register(kBucketMate, 100), 1);
  EXPECT_EQ(table.Register(kHighMate, 100), 1);
  EXPECT_EQ(table.Register(kKey, 500), 4);

  table.Clear();
  EXPECT_EQ(table.Register(kKey, 400), 0);
  EXPECT_EQ(table.Register(kBucketMate, 100), 0);
  EXPECT_EQ(table.Register(kKey, 100), 1);
}

// Index i lives inline below 3 and at slot (i - 3) % 14 of chunk (i - 3) / 14 above: the walk and
// the placement must agree on both sides of every boundary.
TEST(NamedInstanceTableTest, IndicesHoldAcrossChunkBoundaries) {
  CNamedInstanceTable table;
  constexpr uint32_t kKey = 77;
  constexpr uint32_t kCount = 3 + 14 * 4 + 1;
  for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(table.Register(kKey, ObjectAt(i)), static_cast<int32_t>(i));
  for (uint32_t i : {0u, 2u, 3u, 16u, 17u, 30u, 31u, 44u, 45u, 58u, 59u}) {
    ASSERT_LT(i, kCount);
    EXPECT_EQ(table.Register(kKey, ObjectAt(i)), static_cast<int32_t>(i)) << "object " << i;
  }
  EXPECT_EQ(table.Register(kKey, ObjectAt(kCount)), static_cast<int32_t>(kCount));
}

// All-ones is an ordinary object value, inline and in a chunk: it must neither look like a free
// slot to later objects nor lose its own index.
TEST(NamedInstanceTableTest, AllOnesIsAnOrdinaryObject) {
  CNamedInstanceTable table;
  EXPECT_EQ(table.Register(1, 0xFFFFFFFFu), 0);
  EXPECT_EQ(table.Register(1, 5), 1);
  EXPECT_EQ(table.Register(1, 0xFFFFFFFFu), 0);
  EXPECT_EQ(table.Register(1, 5), 1);

  for (uint32_t object : {10u, 11u, 12u}) table.Register(2, object);
  EXPECT_EQ(table.Register(2, 0xFFFFFFFFu), 3);
  EXPECT_EQ(table.Register(2, 13), 4);
  EXPECT_EQ(table.Register(2, 0xFFFFFFFFu), 3);
  EXPECT_EQ(table.Register(2, 0), 5);
}

// Indices are 16 bits and 0xFFFF means none to their readers, so a key numbers at most 65,535
// objects; the ones it numbered keep their indices, other keys are unaffected.
TEST(NamedInstanceTableTest, KeyRefusesObjectsPastItsLastIndex) {
  CNamedInstanceTable table;
  constexpr uint32_t kKey = 9;
  for (uint32_t i = 0; i < kMaxNamedInstances; ++i) {
    ASSERT_EQ(table.Register(kKey, i), static_cast<int32_t>(i));
  }
  EXPECT_EQ(table.Register(kKey, kMaxNamedInstances), -1);
  EXPECT_EQ(table.Register(kKey, 0xFFFFFFFFu), -1);
  EXPECT_EQ(table.Register(kKey, 0), 0);
  EXPECT_EQ(table.Register(kKey, kMaxNamedInstances - 1), 0xFFFE);
  EXPECT_EQ(table.Register(kKey + 32, kMaxNamedInstances), 0);
}

// A refusal for want of memory leaves nothing behind: the next registration with memory gets the
// index the refused one would have had, and objects already numbered still answer.
TEST(NamedInstanceTableTest, OutOfMemoryRefusesWithoutLosingPlace) {
  test::FailingMemory memory;
  ScopedEngineMemoryOverride use(&memory);
  {
    CNamedInstanceTable table;
    for (uint32_t object : {1u, 2u, 3u}) table.Register(40, object);

    memory.FailAll(true);
    EXPECT_EQ(table.Register(41, 1), -1) << "a new key";
    EXPECT_EQ(table.Register(40, 4), -1) << "a new chunk";
    EXPECT_EQ(table.Register(40, 2), 1) << "a known object needs no memory";

    memory.FailAll(false);
    EXPECT_EQ(table.Register(40, 5), 3);
    EXPECT_EQ(table.Register(40, 4), 4);
    EXPECT_EQ(table.Register(41, 1), 0);
  }
}

}  // namespace
}  // namespace qv
