#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/memory/Memory.h"

namespace qv {
namespace {

int gValues[128];

template <typename Array>
void Fill(Array& array, size_t n) {
  for (size_t i = 0; i < n; ++i) ASSERT_TRUE(array.PushBack(&gValues[i]));
}

template <typename Array>
std::vector<int*> Contents(const Array& array) {
  return std::vector<int*>(array.begin(), array.end());
}

std::vector<int*> Values(std::initializer_list<int> indices) {
  std::vector<int*> out;
  for (int i : indices) out.push_back(&gValues[i]);
  return out;
}

struct GrowthCase {
  size_t startCount;
  size_t reserve;
  size_t capacity;  // expected after Reserve
  size_t count;     // expected after Reserve
};

// Runs Reserve over a table of cases on arrays of the given step; elements kept must be the
// first ones.
template <typename Array>
void CheckGrowth(const std::vector<GrowthCase>& cases) {
  for (const GrowthCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << Array::kStep << ", count " << c.startCount << ", Reserve("
                                    << c.reserve << ")");
    Array array;
    Fill(array, c.startCount);
    ASSERT_TRUE(array.Reserve(c.reserve));
    EXPECT_EQ(array.Capacity(), c.capacity);
    ASSERT_EQ(array.Count(), c.count);
    for (size_t i = 0; i < c.count; ++i) EXPECT_EQ(array[i], &gValues[i]);
    if (c.capacity == 0) {
      EXPECT_EQ(array.Data(), nullptr);
    }
  }
}

TEST(GrowableArray, ReserveRoundsUpToTheStepAndMayShrink) {
  CheckGrowth<GrowPointerArray<int>>({
      {0, 9, 16, 0},  // rounds up to the next multiple
      {0, 8, 8, 0},   // a multiple stays
      {0, 1, 8, 0},
      {0, 0, 0, 0},   // equal to the count: nothing
      {5, 5, 8, 5},   // equal to the count: the capacity stays
      {20, 3, 8, 3},  // shrinks: the count follows, the first elements stay
      {20, 40, 40, 20},
      {3, 0, 0, 0},  // down to nothing frees the block
  });
  CheckGrowth<PtrVector4<int>>({{0, 5, 8, 0}, {0, 4, 4, 0}, {9, 2, 4, 2}});
  CheckGrowth<PtrArray<int>>({{0, 1, 32, 0}, {0, 33, 64, 0}, {0, 32, 32, 0}, {40, 10, 32, 10}});
}

TEST(GrowableArray, PushBackGrowsOneStepAtATime) {
  GrowPointerArray<int> array;
  std::vector<size_t> capacities;
  for (int i = 0; i < 17; ++i) {
    ASSERT_TRUE(array.PushBack(&gValues[i]));
    capacities.push_back(array.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<size_t>{8, 8, 8, 8, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 24}));
  EXPECT_EQ(array[16], &gValues[16]);
}

TEST(GrowableArray, PushBackOfItsOwnElementAcrossAGrowth) {
  CDynArray<uint64_t, 4> array;
  for (uint64_t i = 0; i < 4; ++i) ASSERT_TRUE(array.PushBack(i * 11));
  ASSERT_TRUE(array.PushBack(array[3]));  // the block is replaced during this call
  EXPECT_EQ(array[4], 33u);
}

TEST(GrowableArray, ResizeZeroesNewElementsAndOnlyGrowsTheCapacity) {
  ByteArray bytes;
  ASSERT_TRUE(bytes.Resize(3));
  bytes[0] = 1, bytes[1] = 2, bytes[2] = 3;
  ASSERT_TRUE(bytes.Resize(1));
  EXPECT_EQ(bytes.Capacity(), 32u);
  ASSERT_TRUE(bytes.Resize(40));
  EXPECT_EQ(bytes.Capacity(), 64u);
  ASSERT_EQ(bytes.Count(), 40u);
  EXPECT_EQ(bytes[0], 1);
  for (size_t i = 1; i < 40; ++i) EXPECT_EQ(bytes[i], 0) << i;  // old bytes 2, 3 are gone too

  struct Record {
    void* a;
    void* b;
    uint32_t c;
  };
  CDynArray<Record> records;
  ASSERT_TRUE(records.Resize(2));
  EXPECT_EQ(records[1].a, nullptr);
  EXPECT_EQ(records[1].c, 0u);
}

TEST(GrowableArray, RemoveSwapMovesTheLastElementIn) {
  CPtrArray<int> array;
  Fill(array, 5);
  array.RemoveSwap(1);
  EXPECT_EQ(Contents(array), Values({0, 4, 2, 3}));
  array.RemoveSwap(3);  // the last one: only shrinks
  EXPECT_EQ(Contents(array), Values({0, 4, 2}));
  EXPECT_EQ(array.Capacity(), 32u);
}

TEST(GrowableArray, RemoveRangeKeepsOrderAndClipsAtTheEnd) {
  CPtrArray<int> array;
  Fill(array, 6);
  EXPECT_TRUE(array.RemoveRange(1, 2));
  EXPECT_EQ(Contents(array), Values({0, 3, 4, 5}));
  EXPECT_TRUE(array.RemoveRange(2, 100));
  EXPECT_EQ(Contents(array), Values({0, 3}));
  EXPECT_TRUE(array.RemoveRange(5, 1));
  EXPECT_TRUE(array.RemoveRange(0, 0));
  EXPECT_EQ(Contents(array), Values({0, 3}));
}

TEST(GrowableArray, InsertRunMovesTheTailUp) {
  CPtrArray<int, 4> array;
  Fill(array, 3);
  int* run[] = {&gValues[10], &gValues[11]};
  ASSERT_TRUE(array.Insert(1, run, 2));  // grows from 4 to 8
  EXPECT_EQ(Contents(array), Values({0, 10, 11, 1, 2}));
  EXPECT_EQ(array.Capacity(), 8u);
  ASSERT_TRUE(array.Insert(5, run, 1));  // at the end, in place
  ASSERT_TRUE(array.Insert(0, run + 1, 1));
  EXPECT_EQ(Contents(array), Values({11, 0, 10, 11, 1, 2, 10}));
  EXPECT_FALSE(array.Insert(8, run, 1));  // past the end
  EXPECT_TRUE(array.Insert(3, nullptr, 0));
  EXPECT_EQ(array.Count(), 7u);
}

TEST(GrowableArray, InsertOfARunFromTheArrayItself) {
  CPtrArray<int, 8> array;
  Fill(array, 4);                                     // 0 1 2 3, room for 8
  ASSERT_TRUE(array.Insert(1, array.Data() + 1, 3));  // the run lies where the tail moves to
  EXPECT_EQ(Contents(array), Values({0, 1, 2, 3, 1, 2, 3}));
  ASSERT_TRUE(array.Insert(7, array.Data(), 2));  // and one that needs a larger block
  EXPECT_EQ(Contents(array), Values({0, 1, 2, 3, 1, 2, 3, 0, 1}));
}

TEST(GrowableArray, MoveTakesTheBlock) {
  PtrArray<int> a;
  Fill(a, 3);
  int* const* data = a.Data();
  PtrArray<int> b(std::move(a));
  EXPECT_EQ(b.Data(), data);
  EXPECT_EQ(b.Count(), 3u);
  EXPECT_EQ(a.Count(), 0u);
  a = std::move(b);
  EXPECT_EQ(a.Data(), data);
  a.Destroy();
  EXPECT_EQ(a.Data(), nullptr);
  EXPECT_EQ(a.Capacity(), 0u);
}

}  // namespace
}  // namespace qv
