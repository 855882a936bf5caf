#include "engine/core/job/JobQueue.h"

#include <cstring>
#include <new>
#include <thread>

#include "engine/core/job/JobSemaphore.h"

namespace qv {
namespace {

void RelaxWhileWaiting(uint32_t round) {
  if (round < 64) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  } else {
    std::this_thread::yield();
  }
}

constexpr uint64_t SlotsFor(uint64_t size) { return (size + JobQueue::kSlotSize - 1) / JobQueue::kSlotSize; }

}  // namespace

bool JobQueue::Init(JobSemaphore* semaphore, void* buffer, size_t size, uint64_t firstPosition) {
  // Only whole slots: a partial slot at the end would be written past the buffer.
  const size_t slots = buffer != nullptr ? size / kSlotSize : 0;
  slots_ = nullptr;
  capacity_ = 0;
  span_ = 0;
  indexMask_ = 0;
  spreadStride_ = 0;
  semaphore_ = semaphore;
  write_.store(0, std::memory_order_relaxed);
  read_.store(0, std::memory_order_relaxed);
  if (slots == 0 || slots > kMaxSlots) {
    states_.reset();
    statesFor_ = 0;
    return false;
  }
  if (statesFor_ != slots) {
    states_.reset(new (std::nothrow) std::atomic<uint64_t>[slots]);
    statesFor_ = states_ != nullptr ? static_cast<uint32_t>(slots) : 0;
    if (states_ == nullptr) return false;
  }

  slots_ = static_cast<uint8_t*>(buffer);
  capacity_ = static_cast<uint32_t>(slots);
  span_ = PositionSpan(capacity_);
  indexMask_ = (capacity_ & (capacity_ - 1)) == 0 ? capacity_ - 1 : 0;
  spreadStride_ = capacity_ % 64 == 0 ? capacity_ / 8 : 0;
  const uint64_t first = firstPosition % span_;
  // Every slot free for the first lap from `first` on.
  for (uint64_t i = 0; i < capacity_; ++i)
    State(Advance(first, i)).store(Advance(first, i), std::memory_order_relaxed);
  read_.store(first, std::memory_order_relaxed);
  write_.store(first, std::memory_order_release);
  return true;
}

void JobQueue::CopyIn(uint64_t position, const void* record, uint32_t size) {
  const uint64_t index = Index(position);
  const uint64_t room = (capacity_ - index) * kSlotSize;
  const size_t first = size <= room ? size : static_cast<size_t>(room);
  uint8_t* const start = slots_ + index * kSlotSize;
  std::memcpy(start, record, first);
  if (first < size) std::memcpy(slots_, static_cast<const uint8_t*>(record) + first, size - first);
  std::memcpy(start, &size, sizeof size);
}

void JobQueue::CopyOut(uint64_t position, void* destination, uint32_t size) const {
  const uint64_t index = Index(position);
  const uint64_t room = (capacity_ - index) * kSlotSize;
  const size_t first = size <= room ? size : static_cast<size_t>(room);
  std::memcpy(destination, slots_ + index * kSlotSize, first);
  if (first < size) std::memcpy(static_cast<uint8_t*>(destination) + first, slots_, size - first);
}

bool JobQueue::Push(const void* record, uint32_t wakeCount, uint32_t size) {
  if (slots_ == nullptr || record == nullptr || size < sizeof(uint32_t)) return false;
  const uint64_t slots = SlotsFor(size);
  if (slots > capacity_) return false;

  // 1. Claim [position, position + slots) once every slot of it is free for its position. The
  // acquire loads order the last reader's copies out of these slots before our writes into them.
  uint64_t position = write_.load(std::memory_order_relaxed);
  for (;;) {
    int64_t ahead = 0;
    for (uint64_t k = 0; k < slots && ahead == 0; ++k) {
      const uint64_t at = Advance(position, k);
      const uint64_t state = State(at).load(std::memory_order_acquire);
      ahead = Ahead(state & kSequenceMask, at);
      // In a one-slot ring the record published one position back carries this position's
      // sequence: a size there means taken.
      if (ahead == 0 && (state >> kPositionBits) != 0) ahead = -1;
    }
    if (ahead == 0) {
      if (write_.compare_exchange_weak(position, Advance(position, slots), std::memory_order_relaxed,
                                       std::memory_order_relaxed)) {
        break;
      }
      continue;  // another writer claimed first; `position` is the new one
    }
    const uint64_t latest = write_.load(std::memory_order_relaxed);
    // Behind: a slot still holds the previous lap's record. Full, unless other writers moved the
    // position on meanwhile.
    if (ahead < 0 && latest == position) return false;
    position = latest;
  }

  // 2. Copy: no reader looks at these slots before the first one is published, and no other
  // writer holds them.
  CopyIn(position, record, size);

  // 3. Publish. Release: a reader that sees the sequence sees the whole copy.
  State(position).store(Advance(position, 1) | uint64_t{size} << kPositionBits, std::memory_order_release);

  if (semaphore_ != nullptr && wakeCount != 0) semaphore_->Signal(wakeCount);
  return true;
}

uint32_t JobQueue::TryPop(void* destination, uint32_t capacity) {
  if (slots_ == nullptr) return 0;

  // 1. Claim the record at the read position once it is published. Acquire: its copy is complete.
  uint64_t position = read_.load(std::memory_order_relaxed);
  uint64_t state = 0;
  for (;;) {
    state = State(position).load(std::memory_order_acquire);
    int64_t ahead = Ahead(state & kSequenceMask, Advance(position, 1));
    // In a one-slot ring a freed slot carries the sequence a published one would: no size, so
    // it was taken and this reader is behind.
    if (ahead == 0 && (state >> kPositionBits) == 0) ahead = 1;
    if (ahead == 0) {
      const uint64_t slots = SlotsFor(state >> kPositionBits);
      if (read_.compare_exchange_weak(position, Advance(position, slots), std::memory_order_relaxed,
                                      std::memory_order_relaxed)) {
        break;
      }
      continue;  // another reader took it; `position` is the new one
    }
    const uint64_t latest = read_.load(std::memory_order_relaxed);
    // Behind: nothing published there yet. Empty, unless other readers moved on meanwhile.
    if (ahead < 0 && latest == position) return 0;
    position = latest;
  }

  // 2. Copy out: the slots are ours until they are freed.
  const uint32_t size = static_cast<uint32_t>(state >> kPositionBits);
  CopyOut(position, destination, size <= capacity ? size : capacity);

  // 3. Free each slot for the writer one lap on. Release: our copy is done before it writes.
  const uint64_t slots = SlotsFor(size);
  for (uint64_t k = 0; k < slots; ++k) {
    const uint64_t at = Advance(position, k);
    State(at).store(Advance(at, capacity_), std::memory_order_release);
  }
  return size;
}

uint32_t JobQueue::Pop(void* destination, uint32_t capacity, const std::atomic<bool>* stop) {
  if (semaphore_ != nullptr) semaphore_->Wait();
  // The push that signalled may still be copying, or a push before it that claimed earlier slots.
  for (uint32_t round = 0;; ++round) {
    if (const uint32_t size = TryPop(destination, capacity)) return size;
    if (stop != nullptr && stop->load(std::memory_order_acquire)) return 0;
    RelaxWhileWaiting(round);
  }
}

}  // namespace qv
