// Commands per second from game-side producers to a consuming render thread: the render command
// ring (1 MB, as the engine makes it) against a mutex-guarded deque and oneTBB's concurrent_queue
// carrying the same command: a routine, its target and two words, which the consumer calls.
//
// One producer owns the ring for the whole run, as the main thread does. Two producers take turns
// as other threads post: each claims the ring for a batch of commands (1 or 64) and releases it.
// The deque and the concurrent_queue take each command on its own. The ring's consumer sleeps on
// the ring when idle; the other consumers poll (spin briefly, then yield), as the ring's own wait
// does before it sleeps.
#include <benchmark/benchmark.h>
#include <tbb/concurrent_queue.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/render/ring/RenderCommandQueue.h"

namespace qv {
namespace {

constexpr uint64_t kCommands = 1000000;

// The render-side object every command changes; touched only by the consumer.
struct Target {
  uint64_t sum = 0;
  uint64_t count = 0;
  void Add(uint64_t word, uint32_t other) {
    sum += word ^ other;
    ++count;
  }
};

void CallAdd(Target* target, uint64_t word, uint32_t other) { target->Add(word, other); }

// The command the two general queues carry.
struct Command {
  void (*routine)(Target*, uint64_t, uint32_t);
  Target* target;
  uint64_t word;
  uint32_t other;
};

void Relax(uint32_t round) {
  if (round < 64) {
    __builtin_ia32_pause();
  } else {
    std::this_thread::yield();
  }
}

class MutexDequeQueue {
 public:
  void Push(const Command& command) {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.push_back(command);
  }
  bool TryPop(Command& command) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (commands_.empty()) return false;
    command = commands_.front();
    commands_.pop_front();
    return true;
  }

 private:
  std::mutex mutex_;
  std::deque<Command> commands_;
};

class TbbQueue {
 public:
  void Push(const Command& command) { queue_.push(command); }
  bool TryPop(Command& command) { return queue_.try_pop(command); }

 private:
  tbb::concurrent_queue<Command> queue_;
};

uint64_t ExpectedSum() {
  uint64_t sum = 0;
  for (uint64_t i = 0; i < kCommands; ++i) sum += i ^ static_cast<uint32_t>(i * 7);
  return sum;
}

bool Check(benchmark::State& state, const Target& target) {
  static const uint64_t expected = ExpectedSum();
  if (target.count == kCommands && target.sum == expected) return true;
  state.SkipWithError("commands lost or changed on the way");
  return false;
}

// Producer p of n posts commands p, p + n, p + 2n, ...
void BM_Ring(benchmark::State& state) {
  const uint32_t producers = static_cast<uint32_t>(state.range(0));
  const uint32_t batch = static_cast<uint32_t>(state.range(1));
  for (auto _ : state) {
    auto ring = std::make_unique<CRenderCommandQueue>();
    Target target;
    ring->SetSingleThreadMode(false);
    std::thread render([&] {
      CRenderCommandQueue::SetThreadKind(kThreadKindRender);
      while (ring->ExecuteOne()) {
      }
    });
    std::vector<std::thread> feeders;
    for (uint32_t p = 0; p < producers; ++p) {
      feeders.emplace_back([&, p] {
        for (uint64_t i = p; i < kCommands;) {
          ring->ClaimProducer();
          for (uint32_t n = 0; n < batch && i < kCommands; ++n, i += producers) {
            ring->PostCall(&target, &Target::Add, i, static_cast<uint32_t>(i * 7));
            ring->Kick();
          }
          if (producers > 1) ring->ReleaseProducer();
        }
        ring->ReleaseProducer();
      });
    }
    for (std::thread& feeder : feeders) feeder.join();
    ring->ClaimProducer();
    ring->PostStop();
    render.join();
    if (!Check(state, target)) break;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCommands));
}

template <typename Queue>
void BM_Queue(benchmark::State& state) {
  const uint32_t producers = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    auto queue = std::make_unique<Queue>();
    Target target;
    std::thread render([&] {
      Command command;
      for (uint32_t round = 0;;) {
        if (!queue->TryPop(command)) {
          Relax(round++);
          continue;
        }
        round = 0;
        if (command.routine == nullptr) break;
        command.routine(command.target, command.word, command.other);
      }
    });
    std::vector<std::thread> feeders;
    for (uint32_t p = 0; p < producers; ++p) {
      feeders.emplace_back([&, p] {
        for (uint64_t i = p; i < kCommands; i += producers) {
          queue->Push(Command{&CallAdd, &target, i, static_cast<uint32_t>(i * 7)});
        }
      });
    }
    for (std::thread& feeder : feeders) feeder.join();
    queue->Push(Command{nullptr, nullptr, 0, 0});
    render.join();
    if (!Check(state, target)) break;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCommands));
}

BENCHMARK(BM_Ring)
    ->ArgNames({"producers", "batch"})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({2, 64})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Queue, MutexDequeQueue)
    ->ArgNames({"producers"})
    ->Arg(1)
    ->Arg(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Queue, TbbQueue)
    ->ArgNames({"producers"})
    ->Arg(1)
    ->Arg(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
