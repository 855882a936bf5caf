#include "engine/core/job/JobCounter.h"

#include <cassert>

namespace qv {

void JobCounter::Init(const char* name) {
  name_ = name != nullptr ? name : "";
  Clear();
}

void JobCounter::Clear() {
  // The generation stays: a waiter of an earlier round that has not yet looked at it again must
  // not find it back at a value it noted.
  uint64_t word = word_.load(std::memory_order_relaxed);
  while (!word_.compare_exchange_weak(word, word & ~((uint64_t{1} << kGenerationShift) - 1),
                                      std::memory_order_acq_rel, std::memory_order_relaxed)) {
  }
}

void JobCounter::Add(uint32_t n) {
  uint64_t word = word_.load(std::memory_order_relaxed);
  for (;;) {
    const uint64_t issued = word & kFieldMask;
    [[maybe_unused]] const uint64_t completed = (word >> kCompletedShift) & kFieldMask;
    assert(((issued - completed) & kFieldMask) + n <= kMaxOutstanding);
    const uint64_t next = (word & ~kFieldMask) | ((issued + n) & kFieldMask);
    if (word_.compare_exchange_weak(word, next, std::memory_order_acq_rel, std::memory_order_relaxed)) return;
  }
}

void JobCounter::Complete() {
  uint64_t word = word_.load(std::memory_order_relaxed);
  // Taken only by the completion that wakes: it moves the generation and notifies under the
  // lock, so a waiter, which looks at the generation under the lock, can only return once this
  // thread is done with the counter. The producer may then destroy it at once.
  std::unique_lock<std::mutex> lock(sleepLock_, std::defer_lock);
  for (;;) {
    const uint64_t issued = word & kFieldMask;
    const uint64_t completed = (((word >> kCompletedShift) & kFieldMask) + 1) & kFieldMask;
    const uint64_t waiters = (word >> kWaitersShift) & kWaitersMask;
    const bool wake = completed == issued && waiters != 0;
    if (wake && !lock.owns_lock()) {
      lock.lock();
      word = word_.load(std::memory_order_relaxed);
      continue;
    }
    uint64_t generation = word >> kGenerationShift;
    uint64_t next = issued | completed << kCompletedShift;
    if (completed != issued) {
      next |= waiters << kWaitersShift;
    } else if (waiters != 0) {
      generation = (generation + 1) & 0xFFFFFFFFu;
    }
    next |= generation << kGenerationShift;
    // Acquire as well: the last completion carries every earlier job's work to the waiters.
    if (word_.compare_exchange_weak(word, next, std::memory_order_acq_rel, std::memory_order_relaxed)) {
      if (wake) wake_.notify_all();
      return;
    }
  }
}

void JobCounter::Wait() {
  uint64_t word = word_.load(std::memory_order_acquire);
  for (;;) {
    if ((word & kFieldMask) == ((word >> kCompletedShift) & kFieldMask)) return;
    // A full count: the round already has waiters, so its last completion wakes everyone who
    // sleeps on its generation. This thread sleeps on it uncounted rather than carry the count
    // into the generation.
    if (((word >> kWaitersShift) & kWaitersMask) == kMaxWaiters) break;
    if (word_.compare_exchange_weak(word, word + (uint64_t{1} << kWaitersShift), std::memory_order_acq_rel,
                                    std::memory_order_acquire)) {
      break;
    }
  }
  const uint64_t generation = word >> kGenerationShift;
  std::unique_lock<std::mutex> lock(sleepLock_);
  wake_.wait(lock, [&] { return (word_.load(std::memory_order_acquire) >> kGenerationShift) != generation; });
}

}  // namespace qv
