// Every container operation that allocates, run against an allocator that refuses: the result is
// false and the container is exactly as before (same block, count, capacity and contents).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/memory/Memory.h"
#include "tests/core/memory/FailingMemory.h"
#include "tests/core/memory/PairArrayBuilder.h"

namespace qv {
namespace {

struct Record16 {
  uint32_t words[4];
};

using Array = CDynArray<Record16>;

// Record16 has no comparison of its own, so its words are flattened into a vector and the
// defaulted operator== can compare everything. The data pointer takes part: a new block with equal
// contents still counts as a change.
struct ArrayState {
  const void* data;
  size_t count;
  size_t capacity;
  std::vector<uint32_t> words;
  bool operator==(const ArrayState&) const = default;
};

ArrayState StateOf(const Array& a) {
  ArrayState s{a.Data(), a.Count(), a.Capacity(), {}};
  for (const Record16& r : a) s.words.insert(s.words.end(), r.words, r.words + 4);
  return s;
}

// An array of `count` numbered records; the capacity is rounded up to 32 as usual.
void MakeArray(Array& a, size_t count) {
  // A fatal gtest assertion returns from the function without a value, so this must stay void and
  // fill the array through a reference.
  for (uint32_t i = 0; i < count; ++i) ASSERT_TRUE(a.PushBack(Record16{{i, i + 1, i + 2, i + 3}}));
}

struct ArrayOperation {
  std::string name;
  size_t startCount;
  std::function<bool(Array&)> run;
};

TEST(AllocationFailure, GrowableArrayOperationsReportFalseAndChangeNothing) {
  const Record16 extra{{7, 7, 7, 7}};
  // Start counts are picked against the step of 32. A count of 32 fills the block, so one PushBack
  // must allocate; 31 + 2 = 33 also overflows it. Shrinking from 40 to 5 goes from capacity 64 to
  // 32 and needs a new block too. The last row needs only 4 + 2 = 6 of 32 places, yet it is
  // expected to allocate because the run comes from the array itself.
  const std::vector<ArrayOperation> operations = {
      {"Reserve to grow", 3, [](Array& a) { return a.Reserve(40); }},
      {"Reserve to shrink", 40, [](Array& a) { return a.Reserve(5); }},
      {"Reserve on an empty array", 0, [](Array& a) { return a.Reserve(1); }},
      {"PushBack at capacity", 32, [&](Array& a) { return a.PushBack(extra); }},
      {"PushBack on an empty array", 0, [&](Array& a) { return a.PushBack(extra); }},
      {"Resize past the capacity", 3, [](Array& a) { return a.Resize(33); }},
      {"Insert past the capacity", 31, [&](Array& a) { return a.Insert(1, &extra, 2); }},
      {"Insert of its own elements", 4, [](Array& a) { return a.Insert(1, a.Data(), 2); }},
  };
  for (const ArrayOperation& op : operations) {
    SCOPED_TRACE(op.name);
    Array array;
    MakeArray(array, op.startCount);
    // Filling and snapshot come before the override, while allocations still succeed. The array is
    // declared first, so it is destroyed last, after the override has ended.
    const ArrayState before = StateOf(array);
    test::FailingMemory failing;
    failing.FailAll(true);
    ScopedEngineMemoryOverride scope(&failing);
    EXPECT_FALSE(op.run(array));
    // Proves that the false came from a refused allocation and not from an early exit that never
    // asked for memory.
    EXPECT_GT(failing.AllocationCount(), 0);
    EXPECT_TRUE(StateOf(array) == before);
  }
}

TEST(AllocationFailure, ExactArrayOperationsReportFalseAndChangeNothing) {
  PodArray source;
  ASSERT_TRUE(source.Resize(9));
  // An exact array is expected to allocate for a smaller count as well, so 4 to 2 can fail just as
  // 4 to 6 can.
  const std::vector<std::pair<std::string, std::function<bool(PodArray&)>>> operations = {
      {"Resize to grow", [](PodArray& a) { return a.Resize(6); }},
      {"Resize to shrink", [](PodArray& a) { return a.Resize(2); }},
      {"Assign", [&](PodArray& a) { return a.Assign(source); }},
  };
  for (const auto& [name, run] : operations) {
    SCOPED_TRACE(name);
    PodArray array;
    ASSERT_TRUE(array.Resize(4));
    for (uint32_t i = 0; i < 4; ++i) array[i] = 100 + i;
    const uint32_t* data = array.Data();
    test::FailingMemory failing;
    failing.FailAll(true);
    ScopedEngineMemoryOverride scope(&failing);
    EXPECT_FALSE(run(array));
    EXPECT_EQ(array.Data(), data);
    // Fatal on purpose: the loop below indexes four elements and must not run on a shorter array.
    ASSERT_EQ(array.Count(), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(array[i], 100 + i);
  }
}

TEST(AllocationFailure, PairArrayListOperationsReportFalseAndChangeNothing) {
  CPairArrayList other;
  ASSERT_TRUE(other.Append(Pairs({{5, 6}})));
  ASSERT_TRUE(other.Append(Pairs({{7, 8}, {9, 10}})));
  const CPairArray value = Pairs({{1, 2}});

  struct Case {
    std::string name;
    size_t startCount;
    // With 1, Append gets its copy of the value but not the larger list block. With 2, Assign gets
    // the list block and the first array, then fails on the second, so a half-built copy has to be
    // dropped without touching the old list.
    int allocationsBeforeFailure;  // lets the first steps of an operation succeed
    std::function<bool(CPairArrayList&)> run;
  };
  const std::vector<Case> cases = {
      {"Allocate", 0, 0, [](CPairArrayList& l) { return l.Allocate(40); }},
      {"Append: copying the value", 1, 0, [&](CPairArrayList& l) { return l.Append(value); }},
      {"Append: growing the list", 32, 1, [&](CPairArrayList& l) { return l.Append(value); }},
      {"Append of its own element at capacity", 32, 1, [](CPairArrayList& l) { return l.Append(l[0]); }},
      {"Assign: the list block", 2, 0, [&](CPairArrayList& l) { return l.Assign(other); }},
      {"Assign: the second array", 2, 2, [&](CPairArrayList& l) { return l.Assign(other); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPairArrayList list;
    // Each element holds a different pair, {0, 0}, {1, 2}, {2, 4} and so on, so a lost or swapped
    // element shows up in the comparison at the end.
    for (uint32_t i = 0; i < c.startCount; ++i) ASSERT_TRUE(list.Append(Pairs({{i, i * 2}})));
    const CPairArray* block = list.begin();
    const size_t capacity = list.Capacity();
    test::FailingMemory failing;
    failing.FailAfter(c.allocationsBeforeFailure);
    {
      // The inner scope ends the override before the checks, because Pairs allocates each expected
      // value and would fail under it.
      ScopedEngineMemoryOverride scope(&failing);
      EXPECT_FALSE(c.run(list));
    }
    EXPECT_EQ(list.begin(), block);
    EXPECT_EQ(list.Capacity(), capacity);
    ASSERT_EQ(list.Count(), c.startCount);
    for (uint32_t i = 0; i < c.startCount; ++i) EXPECT_TRUE(list[i].Equals(Pairs({{i, i * 2}}))) << i;
  }
}

// Unlike the arrays and the list, a byte buffer does not keep its old contents on failure: the 4
// bytes allocated here are gone afterwards. Callers cannot fall back on the previous data.
TEST(AllocationFailure, ByteBufferIsLeftEmpty) {
  CByteBuffer other;
  ASSERT_TRUE(other.Allocate(8));
  for (const bool assign : {false, true}) {
    SCOPED_TRACE(assign ? "Assign" : "Allocate");
    CByteBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(4));
    test::FailingMemory failing;
    failing.FailAll(true);
    ScopedEngineMemoryOverride scope(&failing);
    EXPECT_FALSE(assign ? buffer.Assign(other) : buffer.Allocate(16));
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.Data(), nullptr);
  }
}

TEST(AllocationFailure, FixedPoolWithoutAPoolFallsBackToOperatorNew) {
  test::FailingMemory failing;
  failing.FailAll(true);
  CFixedPool pool;
  {
    // Only Create runs under the override. The missing pool is remembered afterwards, while the
    // element size of 24 is kept, which lets Alloc still serve an element.
    ScopedEngineMemoryOverride scope(&failing);
    pool.Create(24, 8);  // IMemory gives no pool
  }
  EXPECT_FALSE(pool.HasPool());
  void* element = pool.Alloc();
  ASSERT_NE(element, nullptr);
  pool.Free(element);  // operator delete; ASan would report a mismatch
}

}  // namespace
}  // namespace qv
