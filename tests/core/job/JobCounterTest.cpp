// JobCounter, JobSemaphore and JobArena.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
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
  const uint32_t generation = counter.GetGeneration();
  counter.Complete();
  counter.Complete();
  EXPECT_EQ(released.load(), 0);
  EXPECT_EQ(counter.GetWaiters(), 2u);
  counter.Complete();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(released.load(), 2);
  EXPECT_EQ(counter.GetWaiters(), 0u);
  EXPECT_EQ(counter.GetGeneration(), generation + 1);  // one wake-up for both
}

TEST(JobCounter, WaitAfterCompletionReturnsWithoutRegistering) {
  JobCounter counter;
  counter.Init("Test");
  counter.Wait();  // nothing issued yet
  counter.Add(2);
  counter.Complete();
  counter.Complete();
  counter.Wait();
  counter.Wait();
  EXPECT_EQ(counter.GetWaiters(), 0u);
  EXPECT_EQ(counter.GetGeneration(), 0u);  // no completion had anyone to wake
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

// Several waiters over many back-to-back rounds of one job each. A waiter may come back only
// once the round it waited on has completed: the round's job marks itself done before it
// completes the counter, so a waiter that finds its round not done returned early. Each round is
// completed only after every waiter has gone to sleep on it (or one has come back early), so the
// wake-ups of one round always meet the sleepers of the next.
TEST(JobCounter, NoWaiterReturnsBeforeTheRoundItWaitsOnHasCompleted) {
  constexpr uint32_t kRounds = 1000;
  constexpr uint32_t kWaiters = 4;
  struct Shared {
    JobCounter counter;
    std::vector<std::atomic<bool>> done = std::vector<std::atomic<bool>>(kRounds + 1);
    std::atomic<uint32_t> round{0};
    std::atomic<uint32_t> early{0};
    std::atomic<uint32_t> firstEarlyRound{0};
    std::atomic<uint32_t> finished{0};
  };
  auto shared = std::make_unique<Shared>();
  Shared& s = *shared;
  s.counter.Init("Rounds");

  std::vector<std::thread> waiters;
  for (uint32_t w = 0; w < kWaiters; ++w) {
    waiters.emplace_back([&s] {
      for (uint32_t round = 1; round <= kRounds; ++round) {
        while (s.round.load(std::memory_order_acquire) < round) std::this_thread::yield();
        s.counter.Wait();
        if (!s.done[round].load(std::memory_order_acquire)) {
          uint32_t none = 0;
          s.firstEarlyRound.compare_exchange_strong(none, round);
          s.early.fetch_add(1);
        }
      }
      s.finished.fetch_add(1);
    });
  }

  for (uint32_t round = 1; round <= kRounds; ++round) {
    s.counter.Add(1);
    s.round.store(round, std::memory_order_release);
    while (s.counter.GetWaiters() != kWaiters && s.early.load() == 0) std::this_thread::yield();
    s.done[round].store(true, std::memory_order_release);
    s.counter.Complete();
  }

  const bool allBack = Eventually([&] { return s.finished.load() == kWaiters; });
  EXPECT_EQ(s.early.load(), 0u) << "first in round " << s.firstEarlyRound.load();
  if (!allBack) {
    // A waiter that lost its wake-up sleeps for good: leave it, and what it sleeps on, behind.
    ADD_FAILURE() << "waiters still asleep after the last round";
    for (std::thread& waiter : waiters) waiter.detach();
    shared.release();
    return;
  }
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(s.counter.GetWaiters(), 0u);
}

// More threads wait on one round than the word can count. The counted ones fill the field first;
// the rest arrive while the round is still open. Every one must come back only after the round's
// job has run, the one wake-up must move the generation by exactly one, and the counter must be
// left as it was (no waiter left behind for the next round).
TEST(JobCounter, MoreWaitersThanTheWordCountsAreAllReleasedByTheirRound) {
  constexpr uint32_t kExtraWaiters = 3 * JobCounter::kMaxWaiters;
  JobCounter counter;
  counter.Init("Crowd");
  counter.Add(1);
  std::atomic<bool> jobDone{false};
  std::atomic<uint32_t> early{0};
  std::atomic<uint32_t> extraStarted{0};
  auto wait = [&] {
    counter.Wait();
    if (!jobDone.load(std::memory_order_acquire)) early.fetch_add(1);
  };
  std::vector<std::thread> waiters;
  for (uint32_t i = 0; i < JobCounter::kMaxWaiters; ++i) waiters.emplace_back(wait);
  ASSERT_TRUE(Eventually([&] { return counter.GetWaiters() == JobCounter::kMaxWaiters; }));
  const uint32_t generation = counter.GetGeneration();
  for (uint32_t i = 0; i < kExtraWaiters; ++i) {
    waiters.emplace_back([&] {
      extraStarted.fetch_add(1);
      wait();
    });
  }
  ASSERT_TRUE(Eventually([&] { return extraStarted.load() == kExtraWaiters; }));
  // Gives the late waiters time to reach their sleep. They are right whenever they arrive: one
  // that arrives after the completion finds the round done and returns at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(early.load(), 0u);
  EXPECT_EQ(counter.GetWaiters(), JobCounter::kMaxWaiters);

  jobDone.store(true, std::memory_order_release);
  counter.Complete();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(early.load(), 0u);
  EXPECT_EQ(counter.GetWaiters(), 0u);
  EXPECT_EQ(counter.GetGeneration(), generation + 1);
  EXPECT_EQ(counter.GetIssued(), 1u);
  EXPECT_EQ(counter.GetCompleted(), 1u);
}

// A producer's counter commonly lives on its stack: it goes as soon as Wait returns, while the
// job thread whose completion woke it may still be inside Complete. Each round's counter is freed
// right after its wait; a completion that still touched the counter's lock or condition afterwards
// is a use after free (AddressSanitizer, when the timing meets it) and a race with the destruction
// (ThreadSanitizer, every time).
TEST(JobCounter, MayBeDestroyedAsSoonAsWaitReturns) {
  constexpr int kRounds = 2000;
  std::atomic<JobCounter*> handedOver{nullptr};
  std::atomic<bool> finished{false};
  std::thread completer([&] {
    while (!finished.load(std::memory_order_acquire)) {
      JobCounter* const counter = handedOver.exchange(nullptr, std::memory_order_acq_rel);
      if (counter == nullptr) {
        std::this_thread::yield();
        continue;
      }
      // Completes the round's one job while its waiter is registered (asleep or about to be).
      while (counter->GetWaiters() == 0) {
      }
      counter->Complete();
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    auto counter = std::make_unique<JobCounter>();
    counter->Init("Round");
    counter->Add(1);
    handedOver.store(counter.get(), std::memory_order_release);
    counter->Wait();
    ASSERT_EQ(counter->GetCompleted(), 1u);
  }
  finished.store(true, std::memory_order_release);
  completer.join();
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
