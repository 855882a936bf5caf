#include "engine/core/job/JobSemaphore.h"

#include <cassert>
#include <cerrno>
#include <cstdlib>

namespace qv {

JobSemaphore::JobSemaphore() {
  // Only fails for a value above SEM_VALUE_MAX, which 0 is not.
  [[maybe_unused]] const int result = sem_init(&sleepers_, 0, 0);
  assert(result == 0);
}

JobSemaphore::~JobSemaphore() { sem_destroy(&sleepers_); }

void JobSemaphore::Wait() {
  if (count_.fetch_sub(1, std::memory_order_acq_rel) > 0) return;
  while (sem_wait(&sleepers_) != 0) {
    // A signal handler may interrupt the sleep; anything else means the semaphore is broken, and
    // returning would let the caller run on without the signal it waits for.
    if (errno != EINTR) std::abort();
  }
}

void JobSemaphore::Signal(uint32_t n) {
  if (n == 0) return;
  assert(n <= 0x7fffffffu);
  const int32_t before = count_.fetch_add(static_cast<int32_t>(n), std::memory_order_acq_rel);
  if (before >= 0) return;
  const uint32_t sleeping = static_cast<uint32_t>(-static_cast<int64_t>(before));
  for (uint32_t i = n < sleeping ? n : sleeping; i != 0; --i) sem_post(&sleepers_);
}

}  // namespace qv
