// JobCounter, JobSemaphore and JobArena.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/core/job/JobSystem.h"

namespace qv {
namespace {

// Spins (yielding) until `done` holds or about ten seconds pass.
template <typename Condition>
bool Eventually(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(JobCounter, LastCompletionReleasesBothWaiters) {
  JobCounter counter;
  counter.Init("Test");
  counter.Add(3);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([&] {
      counter.Wait();
      released.fetch_add(1);
    });
  }
  ASSERT_TRUE(Eventually([&] { return counter.GetWaiters() == 2; }));
  counter.Complete();
  counter.Complete();
  EXPECT_EQ(released.load(), 0);
  EXPECT_EQ(counter.GetWaiters(), 2u);
  counter.Complete();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(released.load(), 2);
  EXPECT_EQ(counter.GetWaiters(), 0u);
  EXPECT_EQ(counter.GetSemaphore().GetCount(), 0);
}

TEST(JobCounter, WaitAfterCompletionDoesNotTouchTheSemaphore) {
  JobCounter counter;
  counter.Init("Test");
  counter.Wait();  // nothing issued yet
  counter.Add(2);
  counter.Complete();
  counter.Complete();
  counter.Wait();
  counter.Wait();
  EXPECT_EQ(counter.GetWaiters(), 0u);
  EXPECT_EQ(counter.GetSemaphore().GetCount(), 0);
}

TEST(JobCounter, CountsWrapModulo16384) {
  JobCounter counter;
  counter.Init("Test");
  counter.Add(JobCounter::kMaxOutstanding);
  for (uint32_t i = 0; i < JobCounter::kMaxOutstanding; ++i) counter.Complete();
  counter.Wait();
  counter.Add(5);
  EXPECT_EQ(counter.GetIssued(), 4u);
  EXPECT_EQ(counter.GetCompleted(), JobCounter::kMaxOutstanding);
  std::thread waiter([&] { counter.Wait(); });
  ASSERT_TRUE(Eventually([&] { return counter.GetWaiters() == 1; }));
  for (int i = 0; i < 5; ++i) counter.Complete();
  waiter.join();
  EXPECT_EQ(counter.GetCompleted(), 4u);
  counter.Clear();
  EXPECT_EQ(counter.GetIssued(), 0u);
}

TEST(JobSemaphore, BanksSignalsAndWakesAsManySleepersAsSignalled) {
  JobSemaphore semaphore;
  semaphore.Signal(2);
  semaphore.Wait();
  semaphore.Wait();
  EXPECT_EQ(semaphore.GetCount(), 0);

  std::atomic<int> woken{0};
  std::vector<std::thread> sleepers;
  for (int i = 0; i < 3; ++i) {
    sleepers.emplace_back([&] {
      semaphore.Wait();
      woken.fetch_add(1);
    });
  }
  ASSERT_TRUE(Eventually([&] { return semaphore.GetCount() == -3; }));
  semaphore.Signal(2);
  ASSERT_TRUE(Eventually([&] { return woken.load() == 2; }));
  semaphore.Signal(5);  // one for the last sleeper, four banked
  for (std::thread& sleeper : sleepers) sleeper.join();
  EXPECT_EQ(woken.load(), 3);
  EXPECT_EQ(semaphore.GetCount(), 4);
}

TEST(JobArena, HandsOutAlignedBlocksAndRefusesWhatDoesNotFit) {
  alignas(16) uint8_t block[80];
  struct Case {
    size_t bytes;
    ptrdiff_t expectedOffset;  // -1: refused
  };
  const Case cases[] = {{1, 0},   {16, 16}, {56, -1}, {17, 32},      {0, 64},
                        {17, -1}, {16, 64}, {1, -1},  {SIZE_MAX, -1}};
  JobArena arena;
  arena.Init(block, 80);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const size_t offsetBefore = arena.GetOffset();
    auto* const got = static_cast<uint8_t*>(arena.Alloc(c.bytes));
    if (c.expectedOffset < 0) {
      EXPECT_EQ(got, nullptr);
      EXPECT_EQ(arena.GetOffset(), offsetBefore);
    } else {
      EXPECT_EQ(got, block + c.expectedOffset);
    }
  }

  // A block that is not aligned gives up its first bytes.
  arena.Init(block + 3, 40);
  EXPECT_EQ(arena.Alloc(1), block + 16);
  EXPECT_EQ(arena.GetSize(), 27u);
  EXPECT_NE(arena.Alloc(11), nullptr);  // the rest of the block, without its padding
  EXPECT_EQ(arena.Alloc(1), nullptr);
  arena.Init(block + 3, 10);
  EXPECT_EQ(arena.Alloc(1), nullptr);
}

}  // namespace
}  // namespace qv
