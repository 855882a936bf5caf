/*
 * Checks the event's two modes, first from a single thread and then with several threads blocked
 * on it. In manual-reset mode a signal stays until Reset; in auto-reset mode one successful wait
 * or query uses it up. The threaded tests count waiters in atomics and poll those counts with a
 * generous deadline, so a lost wake-up shows as a failure and not as a hang in the poll.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/thread/Thread.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

// Polls until `done` holds or ten seconds pass (a guard against hangs, not a timing check).
template <typename Predicate>
bool Eventually(Predicate done) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // The condition is tested before the clock, so one that already holds returns at once.
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(CEvent, ManualResetStaysSignalledUntilReset) {
  CEvent event;
  EXPECT_EQ(event.Wait(0), CEvent::kTimedOut);
  EXPECT_FALSE(event.IsSignalled());
  event.Set();
  EXPECT_TRUE(event.IsSignalled());
  EXPECT_TRUE(event.IsSignalled());
  EXPECT_EQ(event.Wait(CEvent::kInfinite), CEvent::kSignalled);
  event.Reset();
  EXPECT_FALSE(event.IsSignalled());
}

TEST(CEvent, AutoResetIsConsumedByIsSignalledAndByWait) {
  CEvent event;
  event.Set();
  // The event is signalled before the switch to show that InitAutoReset drops a pending signal.
  event.InitAutoReset();  // starts over, not signalled
  EXPECT_FALSE(event.IsSignalled());
  event.Set();
  event.Set();  // already signalled: no second signal
  EXPECT_TRUE(event.IsSignalled());
  EXPECT_FALSE(event.IsSignalled());
  event.Set();
  EXPECT_EQ(event.Wait(0), CEvent::kSignalled);
  EXPECT_EQ(event.Wait(0), CEvent::kTimedOut);
  event.Set();
  event.Reset();
  EXPECT_EQ(event.Wait(0), CEvent::kTimedOut);
}

TEST(CEvent, TimedWaitTimesOutAfterRoughlyItsTime) {
  CEvent event;
  const auto start = Clock::now();
  EXPECT_EQ(event.Wait(50), CEvent::kTimedOut);
  const auto elapsed = Clock::now() - start;
  // The lower bound is strict, the upper one wide, because a busy machine may wake the thread
  // late.
  EXPECT_GE(elapsed, std::chrono::milliseconds(50));
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST(CEvent, TimedWaitReturnsWhenSetFromAnotherThread) {
  CEvent event;
  std::thread setter([&] { event.Set(); });
  // Either thread may go first: a Set that comes before the Wait is remembered.
  EXPECT_EQ(event.Wait(60 * 1000), CEvent::kSignalled);
  setter.join();
}

// A group of threads blocked on one event. A result stays 0 until its thread wakes, then becomes 1
// for a signal or -1 for anything else. Join must run before the group is destroyed, since
// destroying a joinable std::thread ends the process.
struct Waiters {
  static constexpr int kCount = 6;
  std::vector<std::thread> threads;
  std::atomic<int> waiting{0};
  std::atomic<int> released{0};
  std::atomic<int> results[kCount] = {};

  void Start(CEvent& event) {
    for (int i = 0; i < kCount; ++i) {
      threads.emplace_back([this, &event, i] {
        // Counted before the call, so a full count means that the threads are about to wait, not
        // that they are blocked already.
        ++waiting;
        results[i] = event.Wait(CEvent::kInfinite) == CEvent::kSignalled ? 1 : -1;
        // Raised after the result is stored, so once the count is complete the results can be
        // read.
        ++released;
      });
    }
    ASSERT_TRUE(Eventually([&] { return waiting.load() == kCount; }));
  }
  void Join() {
    for (std::thread& t : threads) t.join();
  }
};

TEST(CEvent, ManualResetReleasesEveryWaiter) {
  CEvent event;
  Waiters waiters;
  waiters.Start(event);
  event.Set();
  EXPECT_TRUE(Eventually([&] { return waiters.released.load() == Waiters::kCount; }));
  waiters.Join();
  for (auto& r : waiters.results) EXPECT_EQ(r.load(), 1);
  EXPECT_TRUE(event.IsSignalled());
}

TEST(CEvent, AutoResetReleasesOneWaiterPerSet) {
  CEvent event;
  event.InitAutoReset();
  Waiters waiters;
  waiters.Start(event);
  // Give the waiters a moment to block; a waiter that arrives late still finds the signal.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (int i = 1; i <= Waiters::kCount; ++i) {
    // The next Set comes after the previous signal was taken, because two Sets in a row would
    // merge into one and leave a waiter blocked.
    event.Set();
    ASSERT_TRUE(Eventually([&] { return waiters.released.load() >= i; }));
    // The pause gives a wrongly released second waiter time to show up in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(waiters.released.load(), i);
  }
  waiters.Join();
  for (auto& r : waiters.results) EXPECT_EQ(r.load(), 1);
  EXPECT_FALSE(event.IsSignalled());
}

}  // namespace
}  // namespace qv
