// The job ring against a mutex-guarded deque and oneTBB's concurrent_queue, all carrying the same
// 16-, 32- and 48-byte records: a single-thread push/pop round trip, and producer/consumer
// throughput with one and with four producers feeding five consumers.
//
// Every queue is polled the same way (spin briefly, then yield); WakingRingQueue shows the ring
// with its semaphore instead, as the job threads use it. The ring is bounded (64 KB, as the
// engine makes it) and refuses pushes while full; the other two grow without bound.
#include <benchmark/benchmark.h>
#include <tbb/concurrent_queue.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/job/JobSystem.h"

namespace qv {
namespace {

struct BenchRecord {
  uint32_t size;
  uint32_t producer;
  uint64_t sequence;  // ~0: no more records for this consumer
  uint8_t payload[32];
};
static_assert(sizeof(BenchRecord) == 48);

constexpr uint32_t kRecordSizes[] = {16, 32, 48};
constexpr uint64_t kEndOfStream = ~uint64_t{0};

void Relax(uint32_t round) {
  if (round < 64) {
    __builtin_ia32_pause();
  } else {
    std::this_thread::yield();
  }
}

class RingQueue {
 public:
  RingQueue() : buffer_(JobSystem::kQueueBufferSize) { queue_.Init(nullptr, buffer_.data(), buffer_.size()); }
  bool TryPush(const BenchRecord& record) { return queue_.Push(&record, 0, record.size); }
  bool TryPop(BenchRecord& record) { return queue_.TryPop(&record, sizeof record) != 0; }

 private:
  std::vector<uint8_t> buffer_;
  JobQueue queue_;
};

// The ring as the job threads use it: each push wakes one sleeping consumer through the
// semaphore, and a consumer sleeps instead of polling (its "try" always waits for a record).
class WakingRingQueue {
 public:
  WakingRingQueue() : buffer_(JobSystem::kQueueBufferSize) {
    queue_.Init(&wake_, buffer_.data(), buffer_.size());
  }
  bool TryPush(const BenchRecord& record) { return queue_.Push(&record, 1, record.size); }
  bool TryPop(BenchRecord& record) { return queue_.Pop(&record, sizeof record) != 0; }

 private:
  std::vector<uint8_t> buffer_;
  JobSemaphore wake_;
  JobQueue queue_;
};

class MutexDequeQueue {
 public:
  bool TryPush(const BenchRecord& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(record);
    return true;
  }
  bool TryPop(BenchRecord& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (records_.empty()) return false;
    record = records_.front();
    records_.pop_front();
    return true;
  }

 private:
  std::mutex mutex_;
  std::deque<BenchRecord> records_;
};

class TbbQueue {
 public:
  bool TryPush(const BenchRecord& record) {
    queue_.push(record);
    return true;
  }
  bool TryPop(BenchRecord& record) { return queue_.try_pop(record); }

 private:
  tbb::concurrent_queue<BenchRecord> queue_;
};

BenchRecord MakeRecord(uint32_t producer, uint64_t sequence) {
  BenchRecord record{};
  record.size = kRecordSizes[sequence % 3];
  record.producer = producer;
  record.sequence = sequence;
  std::memset(record.payload, static_cast<int>(sequence), sizeof record.payload);
  return record;
}

template <typename Queue>
void Push(Queue& queue, const BenchRecord& record) {
  for (uint32_t round = 0; !queue.TryPush(record); ++round) Relax(round);
}

template <typename Queue>
void BM_RoundTrip(benchmark::State& state) {
  Queue queue;
  BenchRecord out;
  uint64_t sequence = 0;
  for (auto _ : state) {
    queue.TryPush(MakeRecord(0, sequence++));
    queue.TryPop(out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}

// Moves kItems records from `producers` threads to `consumers` threads per iteration.
template <typename Queue>
void BM_Transfer(benchmark::State& state) {
  constexpr uint64_t kItems = 400000;
  const uint32_t producers = static_cast<uint32_t>(state.range(0));
  const uint32_t consumers = static_cast<uint32_t>(state.range(1));
  uint64_t checksum = 0;
  for (auto _ : state) {
    auto queue = std::make_unique<Queue>();
    std::vector<uint64_t> sums(consumers * 8, 0);  // padded against false sharing
    std::vector<std::thread> threads;
    for (uint32_t c = 0; c < consumers; ++c) {
      threads.emplace_back([&, c] {
        BenchRecord record;
        uint64_t sum = 0;
        for (uint32_t round = 0;;) {
          if (!queue->TryPop(record)) {
            Relax(round++);
            continue;
          }
          round = 0;
          if (record.sequence == kEndOfStream) break;
          sum += record.sequence + record.payload[0];
        }
        sums[c * 8] = sum;
      });
    }
    std::vector<std::thread> feeders;
    for (uint32_t p = 0; p < producers; ++p) {
      feeders.emplace_back([&, p] {
        for (uint64_t i = p; i < kItems; i += producers) Push(*queue, MakeRecord(p, i));
      });
    }
    for (std::thread& feeder : feeders) feeder.join();
    for (uint32_t c = 0; c < consumers; ++c) {
      BenchRecord end = MakeRecord(0, 0);
      end.sequence = kEndOfStream;
      Push(*queue, end);
    }
    for (std::thread& thread : threads) thread.join();
    for (uint32_t c = 0; c < consumers; ++c) checksum += sums[c * 8];
  }
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kItems));
}

BENCHMARK_TEMPLATE(BM_RoundTrip, RingQueue);
BENCHMARK_TEMPLATE(BM_RoundTrip, MutexDequeQueue);
BENCHMARK_TEMPLATE(BM_RoundTrip, TbbQueue);

#define QV_TRANSFER(Queue)                   \
  BENCHMARK_TEMPLATE(BM_Transfer, Queue)     \
      ->ArgNames({"producers", "consumers"}) \
      ->Args({1, 5})                         \
      ->Args({4, 5})                         \
      ->UseRealTime()                        \
      ->Unit(benchmark::kMillisecond)
QV_TRANSFER(RingQueue);
QV_TRANSFER(WakingRingQueue);
QV_TRANSFER(MutexDequeQueue);
QV_TRANSFER(TbbQueue);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
