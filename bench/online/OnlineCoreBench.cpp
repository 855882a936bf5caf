// The online core's request and event paths against a std::mutex + std::deque queue doing the
// same work, in one run:
// - enqueue -> execute: allocate a request, queue it, take it, run its Execute (which finishes it
//   at once, as a provider answering synchronously) and destroy it; the core does this through
//   EnqueueRequest and its worker pass (provider update and watchdog included);
// - post -> deliver: allocate an event, post it, and fire and destroy it on the delivering thread
//   after the side check; single-threaded, and with a producer thread posting while the main
//   thread delivers.
// Batches of 64 (requests or events) per iteration; items/s are per request or event.
#include <benchmark/benchmark.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/online/core/OnlineService.h"
#include "engine/online/events/OnlineEvents.h"
#include "tests/online/fakes/RecordingProvider.h"

namespace qv {
namespace {

constexpr int kBatch = 64;

class QuietProvider : public test::RecordingProvider {
 public:
  using RecordingProvider::RecordingProvider;
  bool Update() override { return true; }
};

class FixedClock : public IOnlineClock {
 public:
  uint32_t NowMilliseconds() override { return 0; }
  void Pause(uint32_t, CEvent&) override {}
};

struct Core {
  FixedClock clock;
  COnlineService core{[](IOnlineEventSink& sink) { return std::make_unique<QuietProvider>(sink); }, &clock};
};

class Counter : public IOnlineListener {
 public:
  uint32_t GetSide() const override { return 0; }
  void OnValue(uint32_t value) {
    sum += value;
    ++fired;
  }
  uint64_t sum = 0;
  int64_t fired = 0;
};

// Finishes itself at once through the sink.
class QuickRequest : public OnlineRequest {
 public:
  explicit QuickRequest(uint64_t& executed) : OnlineRequest(kOnlineRequestOrdinary), executed_(executed) {}
  bool Execute(IOnlineProvider& provider) override {
    ++executed_;
    IOnlineEventSink& sink = *provider.GetEventSink();
    sink.FinishRequest(sink.GetCurrentRequest());
    return true;
  }

 private:
  uint64_t& executed_;
};

// The baseline: a request queue as a mutex and a deque.
class DequeRequestQueue {
 public:
  void Push(OnlineRequest* request) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
  }
  OnlineRequest* Pop() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (requests_.empty()) return nullptr;
    OnlineRequest* request = requests_.front();
    requests_.pop_front();
    return request;
  }

 private:
  std::mutex mutex_;
  std::deque<OnlineRequest*> requests_;
};

// The baseline request: executes, then is destroyed by the queue's owner.
class PlainRequest : public OnlineRequest {
 public:
  explicit PlainRequest(uint64_t& executed) : OnlineRequest(kOnlineRequestOrdinary), executed_(executed) {}
  bool Execute(IOnlineProvider&) override {
    ++executed_;
    return true;
  }

 private:
  uint64_t& executed_;
};

void BM_RequestsThroughCore(benchmark::State& state) {
  Core c;
  uint64_t executed = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) c.core.EnqueueRequest(new QuickRequest(executed), false);
    for (int i = 0; i < kBatch; ++i) c.core.RunWorkerPass();
  }
  benchmark::DoNotOptimize(executed);
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_RequestsThroughCore);

void BM_RequestsThroughDeque(benchmark::State& state) {
  Core c;  // for a provider to hand to Execute
  DequeRequestQueue queue;
  uint64_t executed = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) queue.Push(new PlainRequest(executed));
    while (OnlineRequest* request = queue.Pop()) {
      request->Execute(c.core.GetProvider());
      delete request;
    }
  }
  benchmark::DoNotOptimize(executed);
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_RequestsThroughDeque);

// The baseline event list: delivery takes the oldest while its side matches.
class DequeEventList {
 public:
  void Post(OnlineEvent* event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
  }
  int Deliver(uint32_t side) {
    int delivered = 0;
    for (;;) {
      OnlineEvent* event = nullptr;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (events_.empty()) return delivered;
        const IOnlineListener* listener = events_.front()->GetListener();
        const uint32_t eventSide = listener != nullptr ? listener->GetSide() : IOnlineListener::kAnySide;
        if (eventSide != side && eventSide != IOnlineListener::kAnySide) return delivered;
        event = events_.front();
        events_.pop_front();
      }
      event->Fire();
      delete event;
      ++delivered;
    }
  }

 private:
  std::mutex mutex_;
  std::deque<OnlineEvent*> events_;
};

void BM_EventsThroughCore(benchmark::State& state) {
  Core c;
  Counter counter;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i)
      c.core.PostEvent(MakeOnlineEvent(0, &counter, &Counter::OnValue, uint32_t(i)));
    c.core.Update(0);
  }
  benchmark::DoNotOptimize(counter.sum);
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_EventsThroughCore);

void BM_EventsThroughDeque(benchmark::State& state) {
  DequeEventList list;
  Counter counter;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) list.Post(MakeOnlineEvent(0, &counter, &Counter::OnValue, uint32_t(i)));
    list.Deliver(0);
  }
  benchmark::DoNotOptimize(counter.sum);
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_EventsThroughDeque);

// A producer thread posts batches while the main thread delivers until each batch is through.
template <typename Post, typename Deliver>
void RunProducerAndDelivery(benchmark::State& state, Post post, Deliver deliver, Counter& counter) {
  std::atomic<int64_t> posted{0};
  std::atomic<bool> quit{false};
  std::atomic<int64_t> allowed{0};
  std::thread producer([&] {
    while (!quit.load(std::memory_order_relaxed)) {
      if (posted.load() >= allowed.load()) {
        std::this_thread::yield();
        continue;
      }
      post(&counter, static_cast<uint32_t>(posted.load()));
      posted.fetch_add(1);
    }
  });
  for (auto _ : state) {
    allowed.fetch_add(kBatch);
    const int64_t target = counter.fired + kBatch;
    while (counter.fired < target) deliver();
  }
  quit = true;
  producer.join();
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_EventsThroughCoreWithProducerThread(benchmark::State& state) {
  Core c;
  Counter counter;
  RunProducerAndDelivery(
      state,
      [&](Counter* target, uint32_t value) {
        c.core.PostEvent(MakeOnlineEvent(0, target, &Counter::OnValue, value));
      },
      [&] { c.core.Update(0); }, counter);
}
BENCHMARK(BM_EventsThroughCoreWithProducerThread)->UseRealTime();

void BM_EventsThroughDequeWithProducerThread(benchmark::State& state) {
  DequeEventList list;
  Counter counter;
  RunProducerAndDelivery(
      state,
      [&](Counter* target, uint32_t value) {
        list.Post(MakeOnlineEvent(0, target, &Counter::OnValue, value));
      },
      [&] { list.Deliver(0); }, counter);
}
BENCHMARK(BM_EventsThroughDequeWithProducerThread)->UseRealTime();

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
