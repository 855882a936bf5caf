// The named-instance table under concurrent registration: the loader and render threads number
// objects of one key at the same time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/render/instances/NamedInstanceTable.h"

namespace qv {
namespace {

// Two threads register distinct objects under one key (and each object twice): every object gets
// one index, no index is given twice, and together they cover 0 .. n-1 with no gap.
TEST(NamedInstanceThreadsTest, ConcurrentRegistrationsShareOneNumbering) {
  CNamedInstanceTable table;
  constexpr uint32_t kKey = 0xC0FFEE;
  constexpr uint32_t kPerThread = 400;  // many chunks each
  std::atomic<int> ready{0};
  std::vector<int32_t> indices[2];
  std::vector<int32_t> again[2];
  auto work = [&](uint32_t thread) {
    ready.fetch_add(1);
    while (ready.load() < 2) std::this_thread::yield();
    for (uint32_t i = 0; i < kPerThread; ++i) {
      const uint32_t object = thread * kPerThread + i;
      indices[thread].push_back(table.Register(kKey, object));
      again[thread].push_back(table.Register(kKey, object));
    }
  };
  std::thread first(work, 0u);
  std::thread second(work, 1u);
  first.join();
  second.join();

  std::vector<int32_t> all;
  for (uint32_t thread = 0; thread < 2; ++thread) {
    EXPECT_EQ(indices[thread], again[thread]) << "thread " << thread;
    all.insert(all.end(), indices[thread].begin(), indices[thread].end());
  }
  std::sort(all.begin(), all.end());
  for (uint32_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], static_cast<int32_t>(i));
  EXPECT_EQ(all.size(), 2 * kPerThread);
  // And afterwards, from this thread, each object still answers its index.
  for (uint32_t thread = 0; thread < 2; ++thread) {
    for (uint32_t i = 0; i < kPerThread; i += 37) {
      EXPECT_EQ(table.Register(kKey, thread * kPerThread + i), indices[thread][i]);
    }
  }
}

}  // namespace
}  // namespace qv
