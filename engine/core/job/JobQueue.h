// JobQueue: the lock-free ring that carries job records from any number of producers to any
// number of consumers. Records are copied by value into 16-byte slots of a caller's buffer, so a
// push allocates nothing; a record takes ceil(size / 16) consecutive slots, wrapping from the
// last slot to the first.
//
// Each slot has a state word of its own: a sequence number and, in the first slot of a published
// record, the record's size. Positions run free (see PositionSpan); a slot serves the positions
// equal to its index modulo the slot count N. For a position p of a slot:
// - sequence p: the slot is free for the writer of position p;
// - sequence p + 1: a record starting at p is published (its first slot only);
// - sequence p + N: the reader of the record has copied it out; the slot is free for the writer
//   of position p + N, one lap on.
// Two counters hand out positions. A writer claims the slots [p, p + n) with a compare-exchange
// on the write position once it has seen each of them free for its position, copies its record
// in and publishes the first slot. A reader claims the record at the read position once it has
// seen it published, copies it out and frees each of its slots for the next lap. Slots thus go
// back to the writers record by record, as soon as that record's reader is done with them,
// whatever other readers are doing: a push is refused only when a slot it needs still holds a
// record of the previous lap that has not been taken and copied out.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv {

class JobSemaphore;

class JobQueue {
 public:
  static constexpr uint32_t kSlotSize = 16;
  // Largest ring (1 MB of slots); the engine's own ring has 4096.
  static constexpr uint32_t kMaxSlots = 1u << 16;
  static constexpr unsigned kPositionBits = 43;

  // The positions of a ring of `slots` slots run over [0, PositionSpan(slots)): the largest
  // multiple of the slot count below 2^43. Coming back to one position takes that many slots'
  // worth of records, far more than a thread can miss between reading a position and claiming it.
  static constexpr uint64_t PositionSpan(uint32_t slots) {
    return slots == 0 ? 0 : ((uint64_t{1} << kPositionBits) / slots) * slots;
  }

  JobQueue() = default;
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;

  // Empties the ring over `buffer` (size / 16 whole slots, 1..kMaxSlots); `semaphore` (may be
  // null) is signalled by pushes and waited on by Pop. The slots' state words (8 bytes a slot)
  // are made here, once for each ring size. False, leaving the queue unusable, when the buffer is
  // null or holds no slot or too many, or when the state words cannot be had. Only while no other
  // thread uses the queue. firstPosition: where the positions start (tests cross their wrap).
  bool Init(JobSemaphore* semaphore, void* buffer, size_t size, uint64_t firstPosition = 0);

  // Copies `size` bytes of `record` into the ring and then signals the semaphore `wakeCount`
  // times. The record's first 32-bit word is its size: the ring's copy always carries `size`
  // there. False (nothing copied, nobody woken) when a slot the record needs still holds a record
  // that has not been taken, when size < 4 or when the queue was never initialised. Any thread.
  bool Push(const void* record, uint32_t wakeCount, uint32_t size);

  // Copies the oldest record out without waiting and answers its size; 0 when none is published
  // (or the oldest one is still being written). A record larger than `capacity` is still taken
  // off the ring but only its first `capacity` bytes are copied: an answer above `capacity` says
  // so. Any thread.
  uint32_t TryPop(void* destination, uint32_t capacity);

  // Waits on the semaphore (when there is one), then takes a record as TryPop does, spinning
  // while the record a push announced is not yet published. With `stop`, answers 0 once the
  // flag is set and the ring has nothing published. Any thread. Each signal stands for one
  // record: consumers of a queue served by Pop take records only through Pop.
  uint32_t Pop(void* destination, uint32_t capacity, const std::atomic<bool>* stop = nullptr);

  uint32_t GetCapacity() const { return capacity_; }
  JobSemaphore* GetSemaphore() const { return semaphore_; }

 private:
  // A state word: the sequence in bits 0-42, a published record's size in bits 43-63.
  static constexpr uint64_t kSequenceMask = (uint64_t{1} << kPositionBits) - 1;
  static_assert(uint64_t{kMaxSlots} * kSlotSize < (uint64_t{1} << (64 - kPositionBits)),
                "the largest record's size fits above the sequence");

  uint64_t Index(uint64_t position) const {
    return indexMask_ != 0 ? position & indexMask_ : position % capacity_;
  }
  uint64_t Advance(uint64_t position, uint64_t slots) const {
    const uint64_t next = position + slots;
    return next >= span_ ? next - span_ : next;
  }
  // How far `sequence` is ahead of `position` (negative: behind), on the circle of positions.
  int64_t Ahead(uint64_t sequence, uint64_t position) const {
    if (indexMask_ != 0) {
      // A power-of-two ring spans all 43 bits: the difference's low 43 bits, sign-extended.
      return static_cast<int64_t>((sequence - position) << (64 - kPositionBits)) >> (64 - kPositionBits);
    }
    const uint64_t distance = sequence >= position ? sequence - position : sequence + span_ - position;
    return distance > span_ / 2 ? static_cast<int64_t>(distance - span_) : static_cast<int64_t>(distance);
  }
  // Neighbouring slots keep their state words on different cache lines (slot i's word is at
  // (i % 8) * N / 8 + i / 8 when N is a multiple of 64): a writer publishing one record and the
  // readers polling the next one then do not fight over one line.
  std::atomic<uint64_t>& State(uint64_t position) const {
    const uint64_t index = Index(position);
    return states_[spreadStride_ != 0 ? (index & 7) * spreadStride_ + (index >> 3) : index];
  }
  void CopyIn(uint64_t position, const void* record, uint32_t size);
  void CopyOut(uint64_t position, void* destination, uint32_t size) const;

  // Writers and readers hammer different counters: keep them off each other's cache line.
  alignas(64) std::atomic<uint64_t> write_{0};
  alignas(64) std::atomic<uint64_t> read_{0};
  alignas(64) uint8_t* slots_ = nullptr;
  std::unique_ptr<std::atomic<uint64_t>[]> states_;
  uint32_t capacity_ = 0;      // N
  uint32_t statesFor_ = 0;     // slots states_ was made for
  uint64_t span_ = 0;          // positions run over [0, span_), a multiple of N
  uint64_t indexMask_ = 0;     // N - 1 when N is a power of two above 1: spares a division
  uint64_t spreadStride_ = 0;  // N / 8 when N is a multiple of 64, else 0 (no spreading)
  JobSemaphore* semaphore_ = nullptr;
};

}  // namespace qv
