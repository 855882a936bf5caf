/*
 * Checks the arrays, the pair list and the byte buffer that report allocation failure through a
 * bool and copy only through explicit calls such as Assign and Append. Contents are compared by
 * value, while block pointers show whether storage was kept, copied or handed over. Pairs builds
 * the expected arrays. Two helpers that construct objects in raw memory are run on bytes filled
 * with a pattern, so a field they fail to set is noticed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/core/memory/Memory.h"
#include "tests/core/memory/PairArrayBuilder.h"

namespace qv {
namespace {

TEST(ExactArray, ResizeKeepsThePrefixAndZeroesTheRest) {
  PodArray a;
  ASSERT_TRUE(a.Resize(3));
  a[0] = 1, a[1] = 2, a[2] = 3;
  const uint32_t* data = a.Data();
  ASSERT_TRUE(a.Resize(3));  // same count: nothing happens
  EXPECT_EQ(a.Data(), data);
  // Shrinking to 2 drops the value 3. Growing to 4 must then give zero at index 2, not the old 3.
  ASSERT_TRUE(a.Resize(2));
  ASSERT_TRUE(a.Resize(4));
  ASSERT_EQ(a.Count(), 4u);
  EXPECT_EQ(a[0], 1u);
  EXPECT_EQ(a[1], 2u);
  EXPECT_EQ(a[2], 0u);
  EXPECT_EQ(a[3], 0u);
  ASSERT_TRUE(a.Resize(0));
  EXPECT_EQ(a.Data(), nullptr);

  CByteArray bytes;
  ASSERT_TRUE(bytes.Resize(5));
  EXPECT_EQ(bytes.Count(), 5u);
}

TEST(ExactArray, PairArrayAssignEqualsAndDetach) {
  CPairArray a = Pairs({{1, 2}, {3, 4}});
  CPairArray b;
  ASSERT_TRUE(b.Assign(a));
  EXPECT_NE(b.Data(), a.Data());
  EXPECT_TRUE(b.Equals(a));
  // Changing only the copy must make the two differ, which shows that they share no block.
  b[1].second = 5;
  EXPECT_FALSE(b.Equals(a));
  EXPECT_FALSE(Pairs({{1, 2}}).Equals(a));
  EXPECT_TRUE(CPairArray().Equals(CPairArray()));
  ASSERT_TRUE(a.Assign(a));  // assigning itself keeps it
  EXPECT_TRUE(a.Equals(Pairs({{1, 2}, {3, 4}})));
  ASSERT_TRUE(a.Assign(CPairArray()));
  EXPECT_EQ(a.Count(), 0u);

  // Detaching has to leave b empty, or its destructor would free the same block again after
  // MemFree.
  U32Pair* block = b.DetachStorage();
  EXPECT_EQ(b.Count(), 0u);
  EXPECT_EQ(b.Data(), nullptr);
  EXPECT_EQ(block[1].second, 5u);
  MemFree(block);  // the caller owns the block now
}

TEST(ExactArray, ConstructEachAndFreeRangeInRawStorage) {
  // A byte array runs no CPairArray destructors, so FreeRange is what releases the block that
  // arrays[1] gets from Resize.
  alignas(CPairArray) unsigned char raw[3 * sizeof(CPairArray)];
  std::memset(raw, 0xcd, sizeof raw);
  auto* arrays = reinterpret_cast<CPairArray*>(raw);
  CPairArray::ConstructEach(arrays, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(arrays[i].Count(), 0u);
  ASSERT_TRUE(arrays[1].Resize(4));
  CPairArray::FreeRange(arrays, 3);  // LeakSanitizer would catch a block left behind

  struct Range {
    void* first;
    void* second;
    uint32_t count;
  };
  Range ranges[2];
  std::memset(ranges, 0xcd, sizeof ranges);
  ConstructRangeArray(ranges, 2);
  EXPECT_EQ(ranges[1].first, nullptr);
  EXPECT_EQ(ranges[1].second, nullptr);
  EXPECT_EQ(ranges[1].count, 0u);
}

TEST(PairArrayList, AppendCopiesAndGrowsInStepsOf32) {
  CPairArrayList list;
  CPairArray value = Pairs({{1, 1}});
  for (uint32_t i = 0; i < 33; ++i) {
    // One value is reused for all appends. If the list shared its block instead of copying, every
    // element would read {1, 32} at the end.
    value[0].second = i;
    ASSERT_TRUE(list.Append(value));
  }
  EXPECT_EQ(list.Capacity(), 64u);
  ASSERT_EQ(list.Count(), 33u);
  for (uint32_t i = 0; i < 33; ++i) EXPECT_TRUE(list[i].Equals(Pairs({{1, i}}))) << i;
  EXPECT_NE(list[0].Data(), value.Data());

  // With 33 elements in a capacity of 64, this append needs no larger list block.
  ASSERT_TRUE(list.Append(list[5]));  // an element of its own
  EXPECT_TRUE(list[33].Equals(Pairs({{1, 5}})));

  CPairArrayList copy;
  // Gives the target an element beforehand, so Assign must replace contents: the count becomes 34,
  // not 35.
  ASSERT_TRUE(copy.Append(Pairs({{9, 9}})));
  ASSERT_TRUE(copy.Assign(list));
  ASSERT_EQ(copy.Count(), 34u);
  for (size_t i = 0; i < 34; ++i) EXPECT_TRUE(copy[i].Equals(list[i])) << i;

  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  // Clear drops the elements but keeps the block for reuse; Free gives the block up as well.
  EXPECT_EQ(list.Capacity(), 64u);
  list.Free();
  EXPECT_EQ(list.Capacity(), 0u);
  EXPECT_TRUE(list.Allocate(1));
  EXPECT_EQ(list.Capacity(), 32u);
}

TEST(ByteBuffer, AllocateReplacesAndAssignCopies) {
  CByteBuffer a;
  ASSERT_TRUE(a.Allocate(3));
  std::memcpy(a.Data(), "abc", 3);
  CByteBuffer b;
  ASSERT_TRUE(b.Assign(a));
  ASSERT_EQ(b.Size(), 3u);
  EXPECT_EQ(std::memcmp(b.Data(), "abc", 3), 0);
  ASSERT_TRUE(b.Assign(b));
  EXPECT_EQ(std::memcmp(b.Data(), "abc", 3), 0);
  // Zero bytes is a successful request that drops the old block, and assigning such an empty
  // buffer succeeds too.
  ASSERT_TRUE(a.Allocate(0));
  EXPECT_EQ(a.Data(), nullptr);
  ASSERT_TRUE(b.Assign(a));
  EXPECT_EQ(b.Size(), 0u);
}

}  // namespace
}  // namespace qv
