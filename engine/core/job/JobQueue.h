// JobQueue: the lock-free ring that carries job records from any number of producers to any
// number of consumers. Records are copied by value into 16-byte slots of a caller's buffer, so a
// push allocates nothing.
//
// Two 64-bit words coordinate everything:
// - the write word: the committed position (slots before it are complete), the slots reserved by
//   writers but not yet published, the writers between reservation and publication, and a lap
//   count (generation) of the committed position;
// - the read word: the claim position (next record to pop), the slots claimed since the readers
//   last all left, and the readers in flight.
// Positions run free over a span that is a large multiple of the slot count and index the buffer
// modulo the slot count, so a full ring (N slots apart) never looks empty (0 apart).
//
// A writer reserves slots, copies its record in, then leaves; the last writer to leave publishes
// everything reserved so far, so a reader never sees a partly written record. A reader registers,
// copies the record at the claim position out, then claims it with a compare-exchange; when the
// claim fails the copy is discarded and the reader tries again at the new position. Slots only
// return to writers when every registered reader has left, so a writer never writes a slot that a
// reader may still be copying.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qv {

class JobSemaphore;

class JobQueue {
 public:
  static constexpr uint32_t kSlotSize = 16;
  // Largest ring (1 MB of slots); the engine's own ring has 4096.
  static constexpr uint32_t kMaxSlots = 1u << 16;
  // Writers between reservation and publication, and readers between registering and leaving, at
  // one time. Further ones wait for a place (yielding) instead of overflowing their field.
  static constexpr uint32_t kMaxWriters = 255;
  static constexpr uint32_t kMaxReaders = 255;

  JobQueue() = default;
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;

  // Empties the ring over `buffer` (size / 16 whole slots, 1..kMaxSlots); `semaphore` (may be
  // null) is signalled by pushes and waited on by Pop. False, leaving the queue unusable, when
  // the buffer is null or holds no slot or too many. Only while no other thread uses the queue.
  // firstPosition: where the free-running positions start (tests use it to cross their wrap).
  bool Init(JobSemaphore* semaphore, void* buffer, size_t size, uint32_t firstPosition = 0);

  // Copies `size` bytes of `record` into the ring and then signals the semaphore `wakeCount`
  // times. The record's first 32-bit word is its size: the ring's copy always carries `size`
  // there. False (nothing copied, nobody woken) when the ring lacks room for ceil(size / 16)
  // slots right now, when size < 4 or when the queue was never initialised. Any thread.
  bool Push(const void* record, uint32_t wakeCount, uint32_t size);

  // Copies the oldest published record out without waiting and answers its size; 0 when none is
  // published. A record larger than `capacity` is still taken off the ring but only its first
  // `capacity` bytes are copied: an answer above `capacity` says so. Any thread.
  uint32_t TryPop(void* destination, uint32_t capacity);

  // Waits on the semaphore (when there is one), then takes a record as TryPop does, spinning
  // while the record a push announced is not yet published. With `stop`, answers 0 once the
  // flag is set and the ring has nothing published. Any thread. Each signal stands for one
  // record: consumers of a queue served by Pop take records only through Pop.
  uint32_t Pop(void* destination, uint32_t capacity, const std::atomic<bool>* stop = nullptr);

  uint32_t GetCapacity() const { return capacity_; }
  JobSemaphore* GetSemaphore() const { return semaphore_; }

 private:
  struct WriteState {
    uint64_t committed;  // position
    uint64_t reserved;   // slots
    uint64_t writers;
    uint64_t laps;  // of the committed position, modulo 2^7
  };
  struct ReadState {
    uint64_t claimed;     // position
    uint64_t unreleased;  // slots claimed since the readers last all left
    uint64_t readers;
  };

  static WriteState UnpackWrite(uint64_t word);
  static uint64_t PackWrite(const WriteState& state);
  static ReadState UnpackRead(uint64_t word);
  static uint64_t PackRead(const ReadState& state);

  uint64_t Advance(uint64_t position, uint64_t slots) const;
  uint64_t Index(uint64_t position) const {
    return indexMask_ != 0 ? position & indexMask_ : position % capacity_;
  }
  uint64_t Back(uint64_t position, uint64_t slots) const;
  uint64_t Distance(uint64_t from, uint64_t to) const;
  void CopyIn(uint64_t position, const void* record, uint32_t size);
  void CopyOut(uint64_t position, void* destination, uint32_t size) const;
  uint32_t ReadSizeWord(uint64_t position) const;

  // Readers and writers hammer different words: keep them off each other's cache line.
  alignas(64) std::atomic<uint64_t> read_{0};
  alignas(64) std::atomic<uint64_t> write_{0};
  alignas(64) uint8_t* slots_ = nullptr;
  uint32_t capacity_ = 0;   // N
  uint64_t span_ = 0;       // positions run over [0, span_), a multiple of N
  uint64_t indexMask_ = 0;  // N - 1 when N is a power of two above 1: spares a division
  JobSemaphore* semaphore_ = nullptr;
};

}  // namespace qv
