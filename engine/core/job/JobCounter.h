// JobCounter: counts the jobs a producer issued and the ones that completed, so the producer can
// sleep until all of them have run. One packed 64-bit word: issued (bits 0-13) and completed
// (bits 14-27), both modulo 16384, the threads waiting (bits 28-31, at most 15), and a
// generation (bits 32-63) that moves on each time a completion wakes the waiters.
//
// A waiter registers and notes the generation in one exchange, then sleeps until the generation
// differs. The wake-up of a round therefore reaches exactly the waiters of that round: a waiter
// that registers later (for the next round) sees the new generation already taken and sleeps on.
// The wake-up only needs to know that a round has waiters, not how many: once 15 are counted,
// further waiters of the round sleep on its generation without counting themselves, so any number
// of threads may wait and the count never runs into the generation.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qv {

class JobCounter {
 public:
  static constexpr uint32_t kCountModulo = 1u << 14;
  // Jobs issued and not yet completed at one time.
  static constexpr uint32_t kMaxOutstanding = kCountModulo - 1;
  // Threads in Wait the word counts; more may wait, uncounted.
  static constexpr uint32_t kMaxWaiters = 15;

  JobCounter() = default;
  JobCounter(const JobCounter&) = delete;
  JobCounter& operator=(const JobCounter&) = delete;

  // Counts and waiters 0. The name only labels the counter for diagnostics. Only while nobody
  // uses it.
  void Init(const char* name);
  // Counts and waiters 0 again. Only while nobody waits and no issued job is still to complete.
  void Clear();

  // Issues n more jobs. Any thread, before the jobs can complete.
  void Add(uint32_t n);
  // One job has run. The completion that catches up with the issued count clears the waiters and
  // moves the generation on in the same exchange, then wakes every one of them; it does both
  // under the sleep lock, so no waiter returns while it still touches the counter. Any thread
  // (the job threads).
  void Complete();
  // Returns at once when every issued job has completed, without registering; otherwise sleeps
  // until the completion that catches up with the jobs issued so far. Any thread. Once every
  // thread's Wait has returned and no job of the counter is left to complete, the counter may be
  // destroyed at once (a producer's counter on its stack).
  void Wait();

  uint32_t GetIssued() const { return static_cast<uint32_t>(Load()) & kFieldMask; }
  uint32_t GetCompleted() const { return static_cast<uint32_t>(Load() >> kCompletedShift) & kFieldMask; }
  // Threads sleeping on the current round, at most kMaxWaiters (further ones are not counted).
  uint32_t GetWaiters() const { return static_cast<uint32_t>(Load() >> kWaitersShift) & kWaitersMask; }
  // How many times a completion has woken waiters (modulo 2^32).
  uint32_t GetGeneration() const { return static_cast<uint32_t>(Load() >> kGenerationShift); }
  const char* GetName() const { return name_; }

 private:
  static constexpr uint64_t kFieldMask = kCountModulo - 1;
  static constexpr unsigned kCompletedShift = 14;
  static constexpr unsigned kWaitersShift = 28;
  static constexpr uint64_t kWaitersMask = 0xF;
  static constexpr unsigned kGenerationShift = 32;

  uint64_t Load() const { return word_.load(std::memory_order_acquire); }

  std::atomic<uint64_t> word_{0};
  // Sleeping only: the word decides who sleeps and who wakes.
  std::mutex sleepLock_;
  std::condition_variable wake_;
  const char* name_ = "";
};

}  // namespace qv
