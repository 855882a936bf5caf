#include "engine/core/job/JobQueue.h"

#include <cassert>
#include <cstring>
#include <thread>

#include "engine/core/job/JobSemaphore.h"

namespace qv {
namespace {

// Write word: committed position (bits 0-31), reserved slots (32-48), writers (49-56), laps of
// the committed position (57-63). Read word: claim position (0-31), unreleased slots (32-48),
// readers (49-56).
constexpr unsigned kPositionBits = 32;
constexpr unsigned kSlotCountBits = 17;
constexpr unsigned kThreadCountBits = 8;
constexpr unsigned kLapBits = 64 - kPositionBits - kSlotCountBits - kThreadCountBits;

constexpr unsigned kSlotCountShift = kPositionBits;
constexpr unsigned kThreadCountShift = kSlotCountShift + kSlotCountBits;
constexpr unsigned kLapShift = kThreadCountShift + kThreadCountBits;

constexpr uint64_t Mask(unsigned bits) { return (uint64_t{1} << bits) - 1; }

// Reserved and unreleased slots never exceed the slot count; writers and readers are held at
// their maximum; positions stay below 2^32.
static_assert(JobQueue::kMaxSlots <= Mask(kSlotCountBits));
static_assert(JobQueue::kMaxWriters <= Mask(kThreadCountBits));
static_assert(JobQueue::kMaxReaders <= Mask(kThreadCountBits));
static_assert(kLapBits >= 7, "the lap count is what rules out ABA on the write word");

void RelaxWhileWaiting(uint32_t round) {
  if (round < 64) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  } else {
    std::this_thread::yield();
  }
}

}  // namespace

JobQueue::WriteState JobQueue::UnpackWrite(uint64_t word) {
  return {word & Mask(kPositionBits), (word >> kSlotCountShift) & Mask(kSlotCountBits),
          (word >> kThreadCountShift) & Mask(kThreadCountBits), word >> kLapShift};
}

uint64_t JobQueue::PackWrite(const WriteState& state) {
  assert(state.committed <= Mask(kPositionBits) && state.reserved <= kMaxSlots &&
         state.writers <= kMaxWriters);
  return state.committed | state.reserved << kSlotCountShift | state.writers << kThreadCountShift |
         (state.laps & Mask(kLapBits)) << kLapShift;
}

JobQueue::ReadState JobQueue::UnpackRead(uint64_t word) {
  return {word & Mask(kPositionBits), (word >> kSlotCountShift) & Mask(kSlotCountBits),
          (word >> kThreadCountShift) & Mask(kThreadCountBits)};
}

uint64_t JobQueue::PackRead(const ReadState& state) {
  assert(state.claimed <= Mask(kPositionBits) && state.unreleased <= kMaxSlots &&
         state.readers <= kMaxReaders);
  return state.claimed | state.unreleased << kSlotCountShift | state.readers << kThreadCountShift;
}

bool JobQueue::Init(JobSemaphore* semaphore, void* buffer, size_t size, uint32_t firstPosition) {
  // Only whole slots: a partial slot at the end would be written past the buffer.
  const size_t slots = buffer != nullptr ? size / kSlotSize : 0;
  slots_ = nullptr;
  capacity_ = 0;
  span_ = 0;
  indexMask_ = 0;
  semaphore_ = semaphore;
  read_.store(0, std::memory_order_relaxed);
  write_.store(0, std::memory_order_relaxed);
  if (slots == 0 || slots > kMaxSlots) return false;

  slots_ = static_cast<uint8_t*>(buffer);
  capacity_ = static_cast<uint32_t>(slots);
  span_ = ((uint64_t{1} << kPositionBits) / capacity_) * capacity_;
  indexMask_ = (capacity_ & (capacity_ - 1)) == 0 ? capacity_ - 1 : 0;
  const uint64_t first = firstPosition % span_;
  read_.store(PackRead({first, 0, 0}), std::memory_order_relaxed);
  write_.store(PackWrite({first, 0, 0, 0}), std::memory_order_release);
  return true;
}

uint64_t JobQueue::Advance(uint64_t position, uint64_t slots) const {
  const uint64_t next = position + slots;
  return next >= span_ ? next - span_ : next;
}

uint64_t JobQueue::Back(uint64_t position, uint64_t slots) const {
  return position >= slots ? position - slots : position + span_ - slots;
}

uint64_t JobQueue::Distance(uint64_t from, uint64_t to) const {
  return to >= from ? to - from : to + span_ - from;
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

uint32_t JobQueue::ReadSizeWord(uint64_t position) const {
  uint32_t size;
  std::memcpy(&size, slots_ + Index(position) * kSlotSize, sizeof size);
  return size;
}

bool JobQueue::Push(const void* record, uint32_t wakeCount, uint32_t size) {
  if (slots_ == nullptr || record == nullptr || size < sizeof(uint32_t)) return false;
  const uint64_t slots = (uint64_t{size} + kSlotSize - 1) / kSlotSize;
  if (slots > capacity_) return false;

  // 1. Reserve. The read word is loaded before the write word, so the released position used
  // here is never ahead of the committed one; being older only overstates what is in use. Its
  // acquire load orders the readers' last copies out of these slots before our writes into them.
  uint64_t start = 0;
  uint64_t readWord = read_.load(std::memory_order_acquire);
  for (uint32_t round = 0;; ++round) {
    const ReadState read = UnpackRead(readWord);
    uint64_t word = write_.load(std::memory_order_relaxed);
    const WriteState write = UnpackWrite(word);
    if (write.writers == kMaxWriters) {
      RelaxWhileWaiting(round);
      readWord = read_.load(std::memory_order_acquire);
      continue;
    }
    const uint64_t released = Back(read.claimed, read.unreleased);
    if (Distance(released, write.committed) + write.reserved + slots > capacity_) {
      // Full as far as that (possibly older) read word tells. Only a read word that has not
      // moved since makes it so.
      const uint64_t latest = read_.load(std::memory_order_acquire);
      if (latest == readWord) return false;
      readWord = latest;
      continue;
    }

    WriteState next = write;
    next.reserved += slots;
    next.writers += 1;
    if (write_.compare_exchange_weak(word, PackWrite(next), std::memory_order_relaxed,
                                     std::memory_order_relaxed)) {
      start = Advance(write.committed, write.reserved);
      break;
    }
    readWord = read_.load(std::memory_order_acquire);
  }

  // 2. Copy: no reader looks at reserved slots, and no other writer holds them.
  CopyIn(start, record, size);

  // 3. Leave; the last writer to leave publishes every reservation. Release makes the copy
  // (and, through the chain of read-modify-writes, every earlier writer's copy) visible to a
  // reader that acquires the new committed position.
  uint64_t word = write_.load(std::memory_order_relaxed);
  for (;;) {
    WriteState next = UnpackWrite(word);
    assert(next.writers > 0 && next.reserved >= slots);
    next.writers -= 1;
    if (next.writers == 0) {
      const uint64_t committed = next.committed + next.reserved;
      if (committed >= span_) next.laps += 1;
      next.committed = committed >= span_ ? committed - span_ : committed;
      next.reserved = 0;
    }
    if (write_.compare_exchange_weak(word, PackWrite(next), std::memory_order_release,
                                     std::memory_order_relaxed)) {
      break;
    }
  }

  if (semaphore_ != nullptr && wakeCount != 0) semaphore_->Signal(wakeCount);
  return true;
}

uint32_t JobQueue::TryPop(void* destination, uint32_t capacity) {
  if (slots_ == nullptr) return 0;
  // Look before registering: polling an empty ring writes nothing.
  uint64_t word = read_.load(std::memory_order_relaxed);
  if (UnpackRead(word).claimed == UnpackWrite(write_.load(std::memory_order_relaxed)).committed) return 0;

  // Register. While any reader is registered the released position stays put, so no writer can
  // take back a slot at or after the claim position this reader sees.
  for (uint32_t round = 0;; ++round) {
    ReadState next = UnpackRead(word);
    if (next.readers == kMaxReaders) {
      RelaxWhileWaiting(round);
      word = read_.load(std::memory_order_relaxed);
      continue;
    }
    next.readers += 1;
    const uint64_t registered = PackRead(next);
    // Acquire (here and on a failed claim below): the committed position loaded next is then at
    // least the one the readers who moved the claim position saw.
    if (read_.compare_exchange_weak(word, registered, std::memory_order_acquire, std::memory_order_relaxed)) {
      word = registered;
      break;
    }
  }

  // Copy the record at the claim position out, then claim it. A failed claim means another
  // reader took that record first: discard the copy and go again at the new claim position.
  // Leaving (with or without a record) is a release, ordering this reader's copies before any
  // writer's reuse of those slots.
  uint64_t copiedAt = span_;  // no position
  for (;;) {
    const ReadState read = UnpackRead(word);
    // Acquire: the records below the committed position are completely written.
    const uint64_t committed = UnpackWrite(write_.load(std::memory_order_acquire)).committed;
    ReadState next = read;
    next.readers -= 1;
    uint32_t size = 0;
    if (read.claimed != committed) {
      size = ReadSizeWord(read.claimed);
      const uint64_t slots = (uint64_t{size} + kSlotSize - 1) / kSlotSize;
      assert(slots >= 1 && slots <= Distance(read.claimed, committed));
      // A claim that failed only because readers came or went leaves the copy good.
      if (copiedAt != read.claimed) CopyOut(read.claimed, destination, size <= capacity ? size : capacity);
      copiedAt = read.claimed;
      next.claimed = Advance(read.claimed, slots);
      next.unreleased += slots;
    }
    // The last reader to leave hands every claimed slot back to the writers.
    if (next.readers == 0) next.unreleased = 0;
    if (read_.compare_exchange_weak(word, PackRead(next), std::memory_order_release,
                                    std::memory_order_acquire)) {
      return size;
    }
  }
}

uint32_t JobQueue::Pop(void* destination, uint32_t capacity, const std::atomic<bool>* stop) {
  if (semaphore_ != nullptr) semaphore_->Wait();
  // The push that signalled may still wait for an earlier writer to publish its reservation.
  for (uint32_t round = 0;; ++round) {
    if (const uint32_t size = TryPop(destination, capacity)) return size;
    if (stop != nullptr && stop->load(std::memory_order_acquire)) return 0;
    RelaxWhileWaiting(round);
  }
}

}  // namespace qv
