// JobSemaphore: a counting semaphore that stays in user space while it does not have to sleep.
// A signed count says how many signals are banked (above 0) or how many threads sleep (below 0);
// only sleeping threads ever touch the operating-system semaphore behind it.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstdint>

namespace qv {

class JobSemaphore {
 public:
  // Count 0, nobody asleep. The operating-system semaphore is process-local and unnamed.
  JobSemaphore();
  ~JobSemaphore();
  JobSemaphore(const JobSemaphore&) = delete;
  JobSemaphore& operator=(const JobSemaphore&) = delete;

  // Takes one banked signal, or sleeps without time-out until a Signal hands one over. Any thread.
  void Wait();

  // Banks n signals (n > 0), waking up to n sleepers. Any thread.
  void Signal(uint32_t n = 1);

  // Banked signals minus sleepers (or threads about to sleep). For tests and diagnostics.
  int32_t GetCount() const { return count_.load(std::memory_order_acquire); }

 private:
  std::atomic<int32_t> count_{0};
  sem_t sleepers_;
};

}  // namespace qv
