// Producers queue requests and post events from their own threads while the real worker runs the
// requests (some finished later from a callback thread) and the main thread delivers events, forgets
// a listener and reads the counts. Run under ThreadSanitizer with the concurrency label.
#include <deque>

#include "tests/online/core/CoreTestKit.h"

namespace qv::test {
namespace {

constexpr int kProducers = 4;
constexpr int kRequestsPerProducer = 60;
constexpr int kEventsPerProducer = 400;

struct Counters {
  std::atomic<int> executed{0};
  std::atomic<int> requestsDestroyed{0};
  std::atomic<int> eventsDestroyed{0};
  std::atomic<int> eventsFiredOffMain{0};
  std::atomic<int> droppedForgotten{0};
  std::atomic<int> droppedOther{0};
  int eventsFired = 0;  // main thread only
  const IOnlineListener* forgotten = nullptr;
  std::thread::id main = std::this_thread::get_id();
};

// Stands for the provider's callback thread: finishes requests some time after they ran.
class LateFinisher {
 public:
  explicit LateFinisher(COnlineService& core) : core_(core), thread_([this] { Run(); }) {}
  ~LateFinisher() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  void Add(OnlineRequestToken token) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tokens_.push_back(token);
    }
    wake_.notify_one();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || !tokens_.empty(); });
      if (tokens_.empty()) return;
      const OnlineRequestToken token = tokens_.front();
      tokens_.pop_front();
      lock.unlock();
      core_.FinishRequest(token);
      core_.FinishRequest(token);  // a second finish of the same request finishes nothing
      lock.lock();
    }
  }

  COnlineService& core_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<OnlineRequestToken> tokens_;
  bool quit_ = false;
  std::thread thread_;
};

class CountedEvent : public OnlineEvent {
 public:
  CountedEvent(IOnlineListener* listener, Counters& counters)
      : OnlineEvent(0, listener), counters_(counters) {}
  ~CountedEvent() override {
    if (!fired_)
      (GetListener() == counters_.forgotten ? counters_.droppedForgotten : counters_.droppedOther)
          .fetch_add(1);
    counters_.eventsDestroyed.fetch_add(1);
  }
  bool Fire() override {
    fired_ = true;
    if (std::this_thread::get_id() == counters_.main) {
      ++counters_.eventsFired;
    } else {
      counters_.eventsFiredOffMain.fetch_add(1);
    }
    return true;
  }

 private:
  Counters& counters_;
  bool fired_ = false;
};

// Runs on the worker; posts an event like a provider answering, and finishes at once or later.
class ProducedRequest : public OnlineRequest {
 public:
  ProducedRequest(uint32_t kind, Counters& counters, LateFinisher& finisher, IOnlineListener* listener,
                  bool late)
      : OnlineRequest(kind), counters_(counters), finisher_(finisher), listener_(listener), late_(late) {}
  ~ProducedRequest() override { counters_.requestsDestroyed.fetch_add(1); }
  bool Execute(IOnlineProvider& provider) override {
    IOnlineEventSink& sink = *provider.GetEventSink();
    counters_.executed.fetch_add(1);
    sink.PostEvent(new CountedEvent(listener_, counters_));
    const OnlineRequestToken token = sink.GetCurrentRequest();
    if (late_) {
      finisher_.Add(token);
    } else {
      sink.FinishRequest(token);
    }
    return true;
  }

 private:
  Counters& counters_;
  LateFinisher& finisher_;
  IOnlineListener* listener_;
  bool late_;
};

TEST(OnlineCoreConcurrency, ProducersWorkerFinisherAndDeliveryRunTogether) {
  Counters counters;
  SideListener main(0);
  SideListener forgotten(0);
  counters.forgotten = &forgotten;
  {
    CoreUnderTest t;  // fake clock: the watchdog never fires, passes pause 1 ms
    LateFinisher finisher(*t.core);
    ASSERT_TRUE(t.core->Start(0, nullptr));

    std::atomic<bool> producing{true};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([&, p] {
        for (int i = 0; i < kEventsPerProducer; ++i) {
          t.core->PostEvent(
              new CountedEvent(i % 3 == 0 ? &forgotten : (i % 3 == 1 ? &main : nullptr), counters));
          if (i % (kEventsPerProducer / kRequestsPerProducer) == 0) {
            const uint32_t kind = (i + p) % 4 == 0 ? kOnlineRequestBackground : kOnlineRequestOrdinary;
            t.core->EnqueueRequest(new ProducedRequest(kind, counters, finisher, &main, i % 2 == 0),
                                   (p & 1) != 0);
          }
        }
      });
    }
    std::thread reader([&] {
      while (producing.load()) {
        uint32_t count = 0;
        bool busy = false;
        bool second = false;
        t.core->GetPendingRequestCount(&count, false);
        t.core->GetEventCount(&count);
        t.core->GetBusyState(&busy, &second);
        (void)t.core->GetActiveRequestName();
        t.core->AdjustBusyCount(true);
        t.core->AdjustBusyCount(false);
        std::this_thread::yield();
      }
    });

    const int requests = kProducers * ((kEventsPerProducer + kEventsPerProducer / kRequestsPerProducer - 1) /
                                       (kEventsPerProducer / kRequestsPerProducer));
    const int events = kProducers * kEventsPerProducer + requests;
    const bool finished = WaitUntil([&] {
      t.core->Update(0);
      t.core->ForgetListener(&forgotten);
      return counters.requestsDestroyed.load() == requests && counters.eventsDestroyed.load() == events;
    });
    producing = false;
    for (std::thread& producer : producers) producer.join();
    reader.join();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(t.core->Stop());
    EXPECT_EQ(counters.executed.load(), requests);
    // Every event was either fired on the main thread or dropped with the forgotten listener.
    EXPECT_EQ(counters.eventsFiredOffMain.load(), 0);
    EXPECT_EQ(counters.droppedOther.load(), 0);
    EXPECT_EQ(counters.eventsFired + counters.droppedForgotten.load(), events);
    EXPECT_EQ(PendingCount(*t.core, true), 0u);
  }
}

}  // namespace
}  // namespace qv::test
