#include "engine/core/job/JobCounter.h"

#include <cassert>

namespace qv {

void JobCounter::Init(const char* name) {
  name_ = name != nullptr ? name : "";
  word_.store(0, std::memory_order_release);
}

void JobCounter::Clear() { word_.store(0, std::memory_order_release); }

void JobCounter::Add(uint32_t n) {
  uint32_t word = word_.load(std::memory_order_relaxed);
  for (;;) {
    const uint32_t issued = word & kFieldMask;
    [[maybe_unused]] const uint32_t completed = (word >> kCompletedShift) & kFieldMask;
    assert(((issued - completed) & kFieldMask) + n <= kMaxOutstanding);
    const uint32_t next = (word & ~kFieldMask) | ((issued + n) & kFieldMask);
    if (word_.compare_exchange_weak(word, next, std::memory_order_acq_rel, std::memory_order_relaxed)) return;
  }
}

void JobCounter::Complete() {
  uint32_t word = word_.load(std::memory_order_relaxed);
  uint32_t wake = 0;
  for (;;) {
    const uint32_t issued = word & kFieldMask;
    const uint32_t completed = (((word >> kCompletedShift) & kFieldMask) + 1) & kFieldMask;
    uint32_t next = issued | completed << kCompletedShift;
    if (completed != issued) next |= word & ~(kFieldMask | kFieldMask << kCompletedShift);
    // Acquire as well: the last completion carries every earlier job's work to the waiters.
    if (word_.compare_exchange_weak(word, next, std::memory_order_acq_rel, std::memory_order_relaxed)) {
      wake = completed == issued ? word >> kWaitersShift : 0;
      break;
    }
  }
  if (wake != 0) semaphore_.Signal(wake);
}

void JobCounter::Wait() {
  uint32_t word = word_.load(std::memory_order_acquire);
  for (;;) {
    if ((word & kFieldMask) == ((word >> kCompletedShift) & kFieldMask)) return;
    assert((word >> kWaitersShift) < kMaxWaiters);
    if (word_.compare_exchange_weak(word, word + (1u << kWaitersShift), std::memory_order_acq_rel,
                                    std::memory_order_acquire)) {
      break;
    }
  }
  semaphore_.Wait();
}

}  // namespace qv
