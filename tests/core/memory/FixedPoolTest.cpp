/*
 * Exercises fixed-size element pools and the engine's raw memory interface through their public
 * calls. The pool tests follow elements from Alloc to Free and on to reuse, checking addresses and
 * fill patterns to detect overlap or a wrong address being returned. The engine tests cover
 * alignment, size classes and requests that must be refused with null. An element goes back before
 * its pool is recreated or destroyed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "engine/core/memory/Memory.h"

namespace qv {
namespace {

TEST(FixedPool, FreeOfNullDoesNothing) {
  CFixedPool pool(32, 4);
  ASSERT_TRUE(pool.HasPool());
  pool.Free(nullptr);
  CFixedPool empty;
  empty.Free(nullptr);
  EXPECT_EQ(empty.Alloc(), nullptr);  // never given an element size
}

TEST(FixedPool, HandsOutDistinctAlignedElementsAndReusesFreedOnes) {
  for (size_t size : {1u, 8u, 24u, 100u, 4096u}) {
    SCOPED_TRACE(size);
    CFixedPool pool(size, 5);
    std::vector<uint8_t*> elements;
    // With 5 elements per chunk, 12 allocations need three chunks.
    for (int i = 0; i < 12; ++i) {  // more than two chunks
      auto* e = static_cast<uint8_t*>(pool.Alloc());
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(e) % alignof(std::max_align_t), 0u);
      std::memset(e, i, size);  // the whole element is usable; ASan checks the chunk bounds
      elements.push_back(e);
    }
    EXPECT_EQ(std::set<uint8_t*>(elements.begin(), elements.end()).size(), elements.size());
    // The last byte of element i still holds i only if no later fill reached into it, so a spacing
    // smaller than the element size is caught here.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(elements[i][size - 1], i) << "elements overlap";

    pool.Free(elements[3]);
    pool.Free(elements[7]);
    // A set is compared because the order in which freed elements return is not part of the
    // contract. Taking both back also makes all 12 live again, so the loop below frees each
    // exactly once.
    std::set<void*> again{pool.Alloc(), pool.Alloc()};
    EXPECT_EQ(again, (std::set<void*>{elements[3], elements[7]}));
    for (uint8_t* e : elements) pool.Free(e);
  }
}

struct Counted {
  static inline int destroyed = 0;
};
struct First {
  virtual ~First() = default;
  uint64_t a = 1;
};
struct Second {
  virtual ~Second() { ++Counted::destroyed; }
  uint64_t b = 2;
};
struct Both : First, Second {
  ~Both() override { ++Counted::destroyed; }
};

TEST(FixedPool, DeleteObjectRunsTheVirtualDestructorAndFreesTheWholeObject) {
  CFixedPool pool(sizeof(Both), 2);
  void* storage = pool.Alloc();
  // The conversion to Second* moves the pointer past the First part, 16 bytes with 8-byte
  // pointers. DeleteObject therefore has to find the start of the complete object before the
  // destructor runs.
  Second* object = new (storage) Both();
  ASSERT_NE(static_cast<void*>(object), storage);  // a base at an offset
  Counted::destroyed = 0;
  pool.DeleteObject(object);
  // ~Both and ~Second each add one; ~First is not counted.
  EXPECT_EQ(Counted::destroyed, 2);
  EXPECT_EQ(pool.Alloc(), storage);  // the storage went back, not the base's address
  pool.Free(storage);
}

TEST(FixedPool, RecreateAndDestroy) {
  CFixedPool pool;
  pool.Create(16, 2);
  EXPECT_EQ(pool.ElementSize(), 16u);
  pool.Free(pool.Alloc());
  pool.Create(64, 2);  // releases the first pool
  EXPECT_EQ(pool.ElementSize(), 64u);
  void* e = pool.Alloc();
  std::memset(e, 0, 64);
  pool.Free(e);
  pool.Destroy();
  EXPECT_FALSE(pool.HasPool());
  pool.Destroy();
}

TEST(EngineMemory, AlignedBlocksAndInvalidAlignments) {
  // The size 100 is not a multiple of any of these alignments, so the size alone cannot make the
  // address come out right.
  for (size_t alignment : {8u, 16u, 64u, 128u, 4096u}) {
    void* block = EngineAllocAligned(100, alignment);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << alignment;
    EngineFreeAligned(block);
  }
  // Being static, the counter can be used in the handler lambda without a capture.
  static int raised = 0;
  GetEngineMemory()->SetOutOfMemoryHandler([](void*) { ++raised; }, nullptr);
  EXPECT_EQ(EngineAllocAligned(16, 24), nullptr);  // not a power of two: no shortage
  EXPECT_EQ(EngineAllocAligned(16, 0), nullptr);
  EXPECT_EQ(raised, 0);
  // The handler belongs to the shared engine memory, so it is removed before other tests run.
  GetEngineMemory()->SetOutOfMemoryHandler(nullptr, nullptr);
  MemFree(nullptr);
}

TEST(EngineMemory, PoolCreationRefusesSizesThatCannotFit) {
  IMemory* memory = GetEngineMemory();
  EXPECT_EQ(memory->CreatePool(0, 4, 1), nullptr);
  EXPECT_EQ(memory->CreatePool(16, 0, 1), nullptr);
  // The product (SIZE_MAX / 2) * 4 does not fit in size_t and would wrap. In the next case
  // SIZE_MAX * 1 fits, but adding any header or rounding up would wrap.
  EXPECT_EQ(memory->CreatePool(SIZE_MAX / 2, 4, 1), nullptr);
  EXPECT_EQ(memory->CreatePool(SIZE_MAX, 1, 1), nullptr);
}

TEST(EngineMemory, BlockChainBlocksBySizeClass) {
  IMemory* memory = GetEngineMemory();
  const MemTag tag{"", "", 0};
  for (int sizeClass = 0; sizeClass < kBlockSizeClassCount; ++sizeClass) {
    auto* block = static_cast<uint8_t*>(memory->AllocBlock(sizeClass, tag));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0, BlockSizeOfClass(sizeClass));
    memory->FreeBlock(sizeClass, block);
  }
  // Valid classes run from 0 to kBlockSizeClassCount - 1; the nearest value on each side must give
  // null.
  EXPECT_EQ(memory->AllocBlock(-1, tag), nullptr);
  EXPECT_EQ(memory->AllocBlock(kBlockSizeClassCount, tag), nullptr);
  EXPECT_EQ(BlockSizeOfClass(4), 65536u);
}

}  // namespace
}  // namespace qv
