// JobCounter: counts the jobs a producer issued and the ones that completed, so the producer can
// sleep until all of them have run. One packed 32-bit word: issued (bits 0-13) and completed
// (bits 14-27), both modulo 16384, and the threads waiting (bits 28-31).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/job/JobSemaphore.h"

namespace qv {

class JobCounter {
 public:
  static constexpr uint32_t kCountModulo = 1u << 14;
  // Jobs issued and not yet completed, and threads in Wait, at one time.
  static constexpr uint32_t kMaxOutstanding = kCountModulo - 1;
  static constexpr uint32_t kMaxWaiters = 15;

  JobCounter() = default;
  JobCounter(const JobCounter&) = delete;
  JobCounter& operator=(const JobCounter&) = delete;

  // Word 0. The name only labels the counter for diagnostics. Only while nobody uses it.
  void Init(const char* name);
  // Word 0 again. Only while nobody waits and no issued job is still to complete.
  void Clear();

  // Issues n more jobs. Any thread, before the jobs can complete.
  void Add(uint32_t n);
  // One job has run. The completion that catches up with the issued count clears the waiters in
  // the same exchange and wakes every one of them. Any thread (the job threads).
  void Complete();
  // Returns at once when every issued job has completed, without touching the semaphore;
  // otherwise sleeps until the last one completes. Any thread.
  void Wait();

  uint32_t GetIssued() const { return Load() & kFieldMask; }
  uint32_t GetCompleted() const { return (Load() >> kCompletedShift) & kFieldMask; }
  uint32_t GetWaiters() const { return Load() >> kWaitersShift; }
  const char* GetName() const { return name_; }
  const JobSemaphore& GetSemaphore() const { return semaphore_; }

 private:
  static constexpr uint32_t kFieldMask = kCountModulo - 1;
  static constexpr unsigned kCompletedShift = 14;
  static constexpr unsigned kWaitersShift = 28;

  uint32_t Load() const { return word_.load(std::memory_order_acquire); }

  std::atomic<uint32_t> word_{0};
  JobSemaphore semaphore_;
  const char* name_ = "";
};

}  // namespace qv
