// Many threads allocate and free from one pool at once. Each thread stamps its elements with its
// own pattern and checks the stamp before freeing: an element handed to two threads at once, or
// a free list broken by a race, shows up as a foreign stamp (and under ThreadSanitizer as a race).
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/memory/Memory.h"

namespace qv {
namespace {

constexpr size_t kElementSize = 48;
constexpr size_t kLargeElementSize = 1024;
constexpr int kThreads = 8;

// Stamps the first and the last words of an element: enough to see two owners of one element
// or a free list written through an element still in use.
void Stamp(void* element, size_t size, uint64_t pattern) {
  auto* words = static_cast<uint64_t*>(element);
  const size_t last = size / sizeof(uint64_t) - 1;
  for (size_t i = 0; i < 4 && i < last; ++i) words[i] = pattern + i;
  words[last] = ~pattern;
}

bool HasStamp(const void* element, size_t size, uint64_t pattern) {
  auto* words = static_cast<const uint64_t*>(element);
  const size_t last = size / sizeof(uint64_t) - 1;
  for (size_t i = 0; i < 4 && i < last; ++i) {
    if (words[i] != pattern + i) return false;
  }
  return words[last] == ~pattern;
}

// Runs `threads` workers that all start together; each fills up to `held` elements and drains
// to half, `rounds` times, checking its stamps. Returns the number of damaged elements.
int RunMixedWorkers(CFixedPool& pool, int threads, int rounds, size_t held) {
  const size_t size = pool.ElementSize();
  std::atomic<int> damaged{0};
  std::atomic<int> started{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      // Touch the pool first, so every worker holds its thread slot (or has none) before any
      // of them starts working.
      pool.Free(pool.Alloc());
      started.fetch_add(1);
      while (started.load() < threads) std::this_thread::yield();
      std::vector<std::pair<void*, uint64_t>> mine;  // element, its stamp
      uint64_t serial = 0;
      for (int round = 0; round < rounds; ++round) {
        // Alternately fill up and drain to half, so frees and allocs interleave with
        // the other threads' and elements change hands between threads.
        while (mine.size() < held) {
          void* e = pool.Alloc();
          if (e == nullptr) {
            damaged.fetch_add(1);
            return;
          }
          const uint64_t pattern = (uint64_t(t) << 48) | (serial++ << 8);
          Stamp(e, size, pattern);
          mine.emplace_back(e, pattern);
        }
        while (mine.size() > held / 2) {
          auto [e, pattern] = mine.back();
          mine.pop_back();
          if (!HasStamp(e, size, pattern)) damaged.fetch_add(1);
          pool.Free(e);
        }
      }
      for (auto [e, pattern] : mine) pool.Free(e);
    });
  }
  for (std::thread& worker : workers) worker.join();
  return damaged.load();
}

TEST(FixedPoolThreads, ConcurrentAllocAndFreeNeverShareAnElement) {
  CFixedPool pool(kElementSize, 16);
  ASSERT_TRUE(pool.HasPool());
  EXPECT_EQ(RunMixedWorkers(pool, kThreads, 2000, 24), 0);
}

// Large elements and many of them held: each thread keeps only a few in its own cache, so most
// pass through the pool's shared depot between threads.
TEST(FixedPoolThreads, ElementsChangeThreadsThroughTheSharedDepot) {
  CFixedPool pool(kLargeElementSize, 8);
  EXPECT_EQ(RunMixedWorkers(pool, kThreads, 300, 160), 0);
}

// More threads at once than the pool keeps per-thread caches for: the rest share the locked path.
TEST(FixedPoolThreads, MoreThreadsThanCacheSlots) {
  CFixedPool pool(kElementSize, 5);
  EXPECT_EQ(RunMixedWorkers(pool, 72, 50, 24), 0);
}

// Elements go from a producer thread to a consumer thread that frees them. They flow back to the
// producer through the pool, so the pool keeps reusing the same elements instead of growing (the
// consumer may keep some thousand of them cached, far fewer than pass through).
TEST(FixedPoolThreads, ElementsFreedOnAnotherThreadAreReused) {
  CFixedPool pool(kElementSize, 64);
  constexpr int kItems = 100000;
  std::mutex lock;
  std::condition_variable ready;
  std::deque<std::pair<void*, uint64_t>> queue;
  std::set<void*> seen;
  std::atomic<int> damaged{0};
  std::thread consumer([&] {
    for (int received = 0; received < kItems; ++received) {
      std::unique_lock<std::mutex> guard(lock);
      ready.wait(guard, [&] { return !queue.empty(); });
      auto [e, pattern] = queue.front();
      queue.pop_front();
      guard.unlock();
      ready.notify_all();
      if (!HasStamp(e, kElementSize, pattern)) damaged.fetch_add(1);
      pool.Free(e);
    }
  });
  for (uint64_t i = 0; i < kItems; ++i) {
    void* e = pool.Alloc();
    ASSERT_NE(e, nullptr);
    seen.insert(e);
    Stamp(e, kElementSize, i << 8);
    std::unique_lock<std::mutex> guard(lock);
    // Keep the queue short, so the pool (not the queue) decides how many elements exist.
    ready.wait(guard, [&] { return queue.size() < 50; });
    queue.emplace_back(e, i << 8);
    guard.unlock();
    ready.notify_all();
  }
  consumer.join();
  EXPECT_EQ(damaged.load(), 0);
  EXPECT_LT(seen.size(), size_t{kItems / 20}) << "freed elements did not come back";
}

// Threads that end with elements in their caches leave them to later threads.
TEST(FixedPoolThreads, ThreadsThatEndLeaveTheirElementsToLaterThreads) {
  CFixedPool pool(kElementSize, 32);
  std::set<void*> seen;
  for (int t = 0; t < 200; ++t) {
    std::thread([&] {
      std::vector<void*> held;
      for (int i = 0; i < 100; ++i) held.push_back(pool.Alloc());
      for (void* e : held) {
        seen.insert(e);
        pool.Free(e);
      }
    }).join();
  }
  EXPECT_LT(seen.size(), 400u);
}

}  // namespace
}  // namespace qv
