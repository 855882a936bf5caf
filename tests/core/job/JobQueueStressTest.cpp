// Many producers and consumers on one ring: every record arrives exactly once, whole, and in each
// producer's order as any one consumer sees it, while the ring keeps running full and empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <thread>
#include <vector>

#include "engine/core/job/JobSystem.h"

namespace qv {
namespace {

// Record: u32 size, u32 producer, u64 sequence, filler, u32 checksum of everything before it.
constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kMaxStressRecord = 48;
constexpr uint32_t kFillEvery = 500;

uint32_t Checksum(const uint8_t* bytes, uint32_t n) {
  uint32_t hash = 2166136261u;
  for (uint32_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}

uint32_t RecordSize(uint32_t producer, uint64_t sequence) {
  return 20 + static_cast<uint32_t>((sequence * 7 + producer * 3) % (kMaxStressRecord - 20 + 1));
}

struct StressShape {
  uint32_t producers;
  uint32_t consumers;
  uint32_t slots;
  uint32_t recordsPerProducer;
  uint32_t positionsBeforeWrap;  // start this far before the end of the position span (0: at 0)
};

void PrintTo(const StressShape& s, std::ostream* out) {
  *out << s.producers << " producers, " << s.consumers << " consumers, " << s.slots << " slots";
}

class JobQueueStress : public testing::TestWithParam<StressShape> {};

TEST_P(JobQueueStress, DeliversEveryRecordExactlyOnceAndWhole) {
  const StressShape shape = GetParam();
  std::vector<uint8_t> buffer(size_t{shape.slots} * JobQueue::kSlotSize);
  const uint64_t span = JobQueue::PositionSpan(shape.slots);
  JobSemaphore wake;
  JobQueue queue;
  ASSERT_TRUE(queue.Init(&wake, buffer.data(), buffer.size(),
                         shape.positionsBeforeWrap == 0 ? 0 : span - shape.positionsBeforeWrap));

  const size_t total = size_t{shape.producers} * shape.recordsPerProducer;
  std::vector<std::atomic<uint8_t>> deliveries(total);
  std::atomic<uint64_t> fullRings{0};  // pushes that met a full ring, counted once each
  std::atomic<int> holdConsumers{0};
  std::atomic<uint64_t> badRecords{0};
  std::atomic<uint64_t> outOfOrder{0};
  std::atomic<bool> stop{false};

  std::vector<std::thread> consumers;
  for (uint32_t c = 0; c < shape.consumers; ++c) {
    consumers.emplace_back([&] {
      std::vector<int64_t> lastSeen(shape.producers, -1);
      alignas(16) uint8_t record[64];
      for (;;) {
        while (holdConsumers.load(std::memory_order_acquire) != 0) std::this_thread::yield();
        const uint32_t size = queue.Pop(record, sizeof record, &stop);
        if (size == 0) return;
        uint32_t producer = 0, sum = 0;
        uint64_t sequence = 0;
        std::memcpy(&producer, record + 4, 4);
        std::memcpy(&sequence, record + 8, 8);
        if (size < kHeaderSize + 4 || size > kMaxStressRecord) {
          badRecords.fetch_add(1);
          continue;
        }
        std::memcpy(&sum, record + size - 4, 4);
        if (producer >= shape.producers || sequence >= shape.recordsPerProducer ||
            size != RecordSize(producer, sequence) || sum != Checksum(record, size - 4)) {
          badRecords.fetch_add(1);
          continue;
        }
        deliveries[size_t{producer} * shape.recordsPerProducer + sequence].fetch_add(1);
        if (static_cast<int64_t>(sequence) <= lastSeen[producer]) outOfOrder.fetch_add(1);
        lastSeen[producer] = static_cast<int64_t>(sequence);
      }
    });
  }

  std::vector<std::thread> producers;
  for (uint32_t p = 0; p < shape.producers; ++p) {
    producers.emplace_back([&, p] {
      alignas(16) uint8_t record[kMaxStressRecord];
      bool holding = false;
      for (uint64_t sequence = 0; sequence < shape.recordsPerProducer; ++sequence) {
        // Every kFillEvery records this producer holds the consumers back and pushes on until
        // the ring refuses, so every run crosses the full boundary many times.
        if (sequence % kFillEvery == kFillEvery - 1 && !holding) {
          holdConsumers.fetch_add(1, std::memory_order_acq_rel);
          holding = true;
        }
        const uint32_t size = RecordSize(p, sequence);
        std::memcpy(record, &size, 4);
        std::memcpy(record + 4, &p, 4);
        std::memcpy(record + 8, &sequence, 8);
        for (uint32_t i = kHeaderSize; i < size - 4; ++i) record[i] = static_cast<uint8_t>(sequence * 13 + i);
        const uint32_t sum = Checksum(record, size - 4);
        std::memcpy(record + size - 4, &sum, 4);
        for (bool counted = false; !queue.Push(record, 1, size);) {
          if (!counted) fullRings.fetch_add(1, std::memory_order_relaxed);
          counted = true;
          if (holding) holdConsumers.fetch_sub(1, std::memory_order_acq_rel);
          holding = false;
          std::this_thread::yield();
        }
      }
      if (holding) holdConsumers.fetch_sub(1, std::memory_order_acq_rel);
    });
  }
  for (std::thread& producer : producers) producer.join();
  // Every record is published: a consumer that now finds the ring empty may leave.
  stop.store(true);
  wake.Signal(shape.consumers);
  for (std::thread& consumer : consumers) consumer.join();

  EXPECT_EQ(badRecords.load(), 0u);
  EXPECT_EQ(outOfOrder.load(), 0u);
  size_t missing = 0, repeated = 0;
  for (const std::atomic<uint8_t>& count : deliveries) {
    missing += count.load() == 0;
    repeated += count.load() > 1;
  }
  EXPECT_EQ(missing, 0u);
  EXPECT_EQ(repeated, 0u);
  // The boundary was crossed again and again. A hold ends with a full ring after at most
  // slots + consumers of the producer's records (a record takes at least one slot, and each
  // consumer takes at most one more record once held), so a large ring means fewer, longer holds;
  // the last hold of a producer may end with its records instead.
  const uint64_t cycle = uint64_t{kFillEvery} * ((shape.slots + shape.consumers + kFillEvery) / kFillEvery);
  const uint64_t holds = shape.recordsPerProducer / cycle;
  EXPECT_GE(fullRings.load(), uint64_t{shape.producers} * (holds - 1) / 2);
  uint8_t leftover[64];
  EXPECT_EQ(queue.TryPop(leftover, sizeof leftover), 0u);
}

void MarkDone(void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true, std::memory_order_release); }
const JobDescriptor kMarkDone{"MarkDone", &MarkDone};

struct Refusals {
  uint64_t count = 0;
  uint32_t mostOutstanding = 0;  // jobs pushed and not yet run, at a refusal
};

// Pushes `done.size()` job records that mark their flag, from one producer, never more than
// `maxOutstanding` ahead of the oldest job that has not run: before pushing job j, every job up
// to j - maxOutstanding has run. Counts the pushes the ring refused (and retries them).
Refusals FeedKeepingFewOutstanding(JobQueue& queue, std::vector<std::atomic<bool>>& done,
                                   uint32_t maxOutstanding) {
  const uint32_t jobs = static_cast<uint32_t>(done.size());
  uint32_t lowWater = 0;  // every job below it has run
  auto catchUp = [&] {
    while (lowWater < jobs && done[lowWater].load(std::memory_order_acquire)) ++lowWater;
  };
  Refusals refusals;
  for (uint32_t job = 0; job < jobs; ++job) {
    for (catchUp(); job - lowWater >= maxOutstanding; catchUp()) std::this_thread::yield();
    const JobRecord record = MakeJobRecord(kMarkDone, nullptr, &done[job]);
    while (!queue.Push(&record, 1, kJobRecordSize)) {
      ++refusals.count;
      refusals.mostOutstanding = std::max(refusals.mostOutstanding, job - lowWater);
      std::this_thread::yield();
      catchUp();
    }
  }
  return refusals;
}

// The engine's own ring (64 KB, 56-byte job records) with five consumers, fed with never more
// than a quarter of the records it holds outstanding. The slots a push needs then belong to a
// job that has run (a job runs only after its record was taken and copied out), so no push may
// find the ring full, however the consumers' pops overlap. Once with the job threads (woken by
// the ring's semaphore), once with five threads that poll.
TEST(JobQueueRoom, NoPushIsRefusedWhileTheRingHoldsAQuarterOfWhatItCan) {
  constexpr uint32_t kRecordsTheRingHolds =
      static_cast<uint32_t>(JobSystem::kQueueBufferSize / JobQueue::kSlotSize) / kJobRecordSlots;
  constexpr uint32_t kMaxOutstanding = kRecordsTheRingHolds / 4;
  constexpr uint32_t kJobs = 200000;
  constexpr uint32_t kConsumers = JobSystem::kWorkerCount;

  for (const bool jobThreads : {true, false}) {
    SCOPED_TRACE(jobThreads ? "job threads" : "polling threads");
    std::vector<std::atomic<bool>> done(kJobs);
    Refusals refusals;
    if (jobThreads) {
      JobSystem system;
      ASSERT_TRUE(system.Start());
      refusals = FeedKeepingFewOutstanding(*system.GetQueue(), done, kMaxOutstanding);
      system.Stop();  // runs what is still queued
    } else {
      std::vector<uint8_t> buffer(JobSystem::kQueueBufferSize);
      JobQueue queue;
      ASSERT_TRUE(queue.Init(nullptr, buffer.data(), buffer.size()));
      std::atomic<bool> fed{false};
      std::vector<std::thread> consumers;
      for (uint32_t c = 0; c < kConsumers; ++c) {
        consumers.emplace_back([&] {
          alignas(16) uint8_t record[JobSystem::kMaxRecordSize];
          for (;;) {
            const bool last = fed.load(std::memory_order_acquire);
            if (const uint32_t size = queue.TryPop(record, sizeof record)) {
              RunJobRecord(record, size, sizeof record);
            } else if (last) {
              return;
            }
          }
        });
      }
      refusals = FeedKeepingFewOutstanding(queue, done, kMaxOutstanding);
      fed.store(true, std::memory_order_release);
      for (std::thread& consumer : consumers) consumer.join();
    }
    EXPECT_EQ(refusals.count, 0u) << "with at most " << refusals.mostOutstanding << " of "
                                  << kRecordsTheRingHolds << " records outstanding";
    size_t notRun = 0;
    for (const std::atomic<bool>& flag : done) notRun += !flag.load();
    EXPECT_EQ(notRun, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, JobQueueStress,
                         testing::Values(StressShape{4, 5, 64, 20000, 0}, StressShape{1, 5, 64, 40000, 0},
                                         StressShape{4, 5, 32, 20000, 1000},
                                         StressShape{4, 5, 4096, 20000, 0},
                                         // Rings whose slot count is no power of two: positions
                                         // wrap at a multiple of it below 2^43.
                                         StressShape{4, 5, 3, 20000, 0}, StressShape{4, 5, 5, 20000, 7},
                                         StressShape{4, 5, 192, 20000, 11}),
                         [](const testing::TestParamInfo<StressShape>& info) {
                           const StressShape& s = info.param;
                           return std::to_string(s.producers) + "To" + std::to_string(s.consumers) + "Over" +
                                  std::to_string(s.slots) + "Slots" +
                                  (s.positionsBeforeWrap != 0 ? "AcrossThePositionWrap" : "");
                         });

}  // namespace
}  // namespace qv
