// Test kit of the online core: a core over a RecordingProvider with a settable clock, requests
// that log their execution, and events that log their firing and destruction.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/thread/Thread.h"
#include "engine/online/core/OnlineService.h"
#include "tests/online/fakes/RecordingProvider.h"

namespace qv::test {

class FakeOnlineClock : public IOnlineClock {
 public:
  std::atomic<uint32_t> now{0};
  uint32_t NowMilliseconds() override { return now.load(); }
  void Pause(uint32_t milliseconds, CEvent& wake) override { wake.Wait(1); }
};

// What requests report: names in execution order, the token each saw, the worker's name,
// destructions.
struct RequestLog {
  std::mutex mutex;
  std::vector<std::string> executed;
  std::vector<OnlineRequestToken> tokens;
  std::string threadName;
  std::atomic<int> destroyed{0};

  std::string Order() {
    std::lock_guard<std::mutex> lock(mutex);
    std::string text;
    for (const std::string& name : executed) text += (text.empty() ? "" : ",") + name;
    return text;
  }
  size_t ExecutedCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return executed.size();
  }
};

// A request that logs its Execute and either finishes itself at once (as a provider that answers
// synchronously) or stays in flight.
class LoggedRequest : public OnlineRequest {
 public:
  LoggedRequest(uint32_t kind, std::string name, RequestLog& log, bool finishAtOnce)
      : OnlineRequest(kind), name_(std::move(name)), log_(log), finishAtOnce_(finishAtOnce) {}
  ~LoggedRequest() override { log_.destroyed.fetch_add(1); }

  bool Execute(IOnlineProvider& provider) override {
    IOnlineEventSink& sink = *provider.GetEventSink();
    const OnlineRequestToken token = sink.GetCurrentRequest();
    const bool finish = finishAtOnce_;
    {
      std::lock_guard<std::mutex> lock(log_.mutex);
      log_.executed.push_back(name_);
      log_.tokens.push_back(token);
      log_.threadName = GetCurrentThreadName();
    }
    // Finishing destroys this request: nothing of it is touched afterwards.
    if (finish) sink.FinishRequest(token);
    return true;
  }

 private:
  std::string name_;
  RequestLog& log_;
  bool finishAtOnce_;
};

// Events log the index they were posted with when fired, and count destructions.
struct EventLog {
  std::vector<int> fired;
  int destroyed = 0;
};

class SideListener : public IOnlineListener {
 public:
  explicit SideListener(uint32_t side) : side_(side) {}
  uint32_t GetSide() const override { return side_; }

 private:
  uint32_t side_;
};

class LoggedEvent : public OnlineEvent {
 public:
  LoggedEvent(IOnlineListener* listener, int index, EventLog& log, std::function<void()> onFire = nullptr)
      : OnlineEvent(0, listener), index_(index), log_(log), onFire_(std::move(onFire)) {}
  ~LoggedEvent() override { ++log_.destroyed; }
  bool Fire() override {
    log_.fired.push_back(index_);
    if (onFire_) onFire_();
    return true;
  }

 private:
  int index_;
  EventLog& log_;
  std::function<void()> onFire_;
};

// A core over a RecordingProvider (reachable as `provider`), on the fake clock unless told to use
// the process clock.
struct CoreUnderTest {
  explicit CoreUnderTest(bool processClock = false) {
    core = std::make_unique<COnlineService>(
        [this](IOnlineEventSink& sink) {
          auto made = std::make_unique<RecordingProvider>(sink);
          provider = made.get();
          return made;
        },
        processClock ? nullptr : &clock);
  }

  FakeOnlineClock clock;
  RecordingProvider* provider = nullptr;
  std::unique_ptr<COnlineService> core;
};

inline uint32_t PendingCount(COnlineService& core, bool includeBackground) {
  uint32_t count = 0xDEAD;
  core.GetPendingRequestCount(&count, includeBackground);
  return count;
}

// Polls `done` until it holds or ten seconds pass (a bound against hanging, not a timing claim).
inline bool WaitUntil(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace qv::test
