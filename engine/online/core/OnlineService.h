// COnlineService: the engine's one online-service core. Every operation of INetOnlineService
// reaches it through the facade (engine/online/facade), which answers at once from the core's
// state, calls the provider at once on the caller's thread, or queues an OnlineRequest here. The
// core owns the provider, the two pending request lists run by the worker thread "OnlineService",
// the event list that Update delivers on the caller's thread, the user gate, the busy state, the
// game's stats definitions and the voice-talker registries.
//
// Contract
// - The worker takes at most one request per list: each pass takes list 0 then list 1, executes
//   them outside the locks, calls IOnlineProvider::Update, runs the watchdog (a request in flight
//   more than 60000 ms is finished), then sleeps 20 ms.
// - Kind-7 requests wait behind every other kind on their list (see EnqueueRequest).
// - Update(side) delivers events oldest first while their listener's side is `side` or 2 (no
//   listener: any side); the first event for another side holds back every later one.
// - Requests carry a sequence number; a finish for a request that is no longer in flight (the
//   watchdog ended it) finishes nothing.
// - Stats lookups answer false for a missing table, a null argument or an index out of range.
//
// Threads: EnqueueRequest, PostEvent and FinishRequest from any thread (queueLock and eventLock,
// never held together; Execute, Fire and provider calls run outside both). Update, the talkers
// and ForgetListener on the thread that handles the online events.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/thread/Thread.h"
#include "engine/net/online/OnlineProvider.h"
#include "engine/online/core/OnlineRequest.h"

namespace qv {

class COnlineTalkers;

// The core's clock and pause between worker passes; tests inject their own.
class IOnlineClock {
 public:
  virtual ~IOnlineClock() = default;
  // Milliseconds since program start (wraps; compared by unsigned difference).
  virtual uint32_t NowMilliseconds() = 0;
  // Waits up to `milliseconds`; returns early when `wake` is set.
  virtual void Pause(uint32_t milliseconds, CEvent& wake) = 0;
};

class COnlineService : public IOnlineEventSink {
 public:
  using ProviderFactory = std::function<std::unique_ptr<IOnlineProvider>(IOnlineEventSink& sink)>;

  static constexpr uint32_t kWatchdogMilliseconds = 60000;
  static constexpr uint32_t kPassMilliseconds = 20;

  // The process's core, built on first use over the default provider (MakeDefaultOnlineProvider).
  static COnlineService& GetInstance();

  // A core over the provider the factory makes (with this core as its sink). A null clock uses
  // the process clock and real sleeps.
  explicit COnlineService(const ProviderFactory& factory, IOnlineClock* clock = nullptr);
  // Stop, then the provider goes; undelivered events and waiting requests are freed.
  virtual ~COnlineService();
  COnlineService(const COnlineService&) = delete;
  COnlineService& operator=(const COnlineService&) = delete;

  // Already started: true. A worker from before still running: false. Otherwise initialises the
  // provider (its answer is ignored) and starts the worker.
  bool Start(uint16_t gamePort, IOnlineServiceListener* listener);
  // No worker: true at once (the provider is not shut down). Otherwise ends and joins the worker,
  // shuts the provider down and answers its result. Waiting requests stay queued.
  bool Stop();
  bool IsStarted() const { return started_; }

  // One pass of the worker loop without the pause (tests drive the core with it, no thread).
  void RunWorkerPass();

  // Queues a request (ownership passes) on list 1 when `secondList`, else list 0. Always true.
  bool EnqueueRequest(OnlineRequest* request, bool secondList);

  // IOnlineEventSink
  void PostEvent(OnlineEvent* event) override;
  OnlineRequestToken GetCurrentRequest() const override;
  void FinishRequest(OnlineRequestToken token) override;
  // Finishes whatever is in flight on `list` (the watchdog's form).
  void FinishInFlightRequest(uint8_t list);

  // Delivers events for `side`, then runs the voice step. Always true.
  bool Update(uint32_t side);
  // Drops (destroys unfired) every undelivered event whose listener is `listener`, and the events
  // still to come from the requests queued or in flight when it is called: an event for that
  // listener posted by one of those requests (or posted outside any request while one of them is
  // outstanding) is destroyed unfired. Requests queued afterwards are not affected, so a new
  // listener at the same address hears its own results.
  void ForgetListener(IOnlineListener* listener);

  void GetPendingRequestCount(uint32_t* count, bool includeBackground);
  void GetEventCount(uint32_t* count);
  const char* GetActiveRequestName();
  void GetBusyState(bool* busy, bool* secondListBusy);
  void AdjustBusyCount(bool up);

  // The user gate: false when the provider answers sign-in state 0 for `user`.
  bool PassesUserGate(uint8_t user);

  IOnlineProvider& GetProvider() { return *provider_; }
  COnlineTalkers& GetTalkers() { return *talkers_; }

  bool GetServiceFlag() const { return serviceFlag_.load(); }
  // Stores the flag and answers the value it replaced (one atomic exchange, so two threads setting
  // the same new value see one change between them).
  bool ExchangeServiceFlag(bool flag) { return serviceFlag_.exchange(flag); }

  // ---- Stats definitions ----
  bool SetStatsDefinitions(const StatsDefinitionTable* table);
  bool GetStatsTableCount(uint32_t* count);
  bool FindStatsTable(const char* name, const StatsEntry** entry);
  bool GetStatsTable(uint32_t index, const StatsEntry** entry);
  bool CopyStatsLabel(const StatsLabel* source, StatsLabel* label);
  bool GetStatsTableLabel(const StatsEntry* entry, StatsLabel* label);
  bool GetStatsColumnCount(const StatsEntry* entry, uint32_t* count);
  bool FindStatsColumn(const StatsEntry* entry, const char* name, const StatsColumn** column);
  bool GetStatsColumn(const StatsEntry* entry, uint32_t index, const StatsColumn** column);
  bool GetStatsColumnValue(const StatsColumn* column, uint32_t* value);
  bool GetStatsColumnLabel(const StatsColumn* column, StatsLabel* label);
  bool GetStatsColumnFlag1(const StatsColumn* column, bool* flag);
  bool GetStatsColumnFlag2(const StatsColumn* column, bool* flag);

 private:
  struct PendingList {
    RefRingHead requests;  // front = First(); the worker takes Last()
    uint32_t count = 0;
    uint32_t state = 0;  // 0 idle, 1 requests waiting, 2 one in flight
    OnlineRequest* inFlight = nullptr;
    uint32_t inFlightSince = 0;
  };

  static int WorkerProcedure(void* core);
  int RunWorker();
  // Under queueLock.
  OnlineRequest* TakeNextRequest(uint8_t list, uint32_t now);
  // Under queueLock: detaches the list's in-flight request (the caller destroys it outside the
  // lock) and moves the list's state on.
  OnlineRequest* DetachInFlightLocked(uint8_t list);
  // The watchdog for the lists that took nothing this pass.
  void RunWatchdog(const bool tookFrom[2], uint32_t now);
  void DestroyEverythingLinked();

  std::atomic<bool> started_{false};
  CThread worker_;
  std::unique_ptr<IOnlineProvider> provider_;
  std::unique_ptr<COnlineTalkers> talkers_;
  std::atomic<const StatsDefinitionTable*> statsDefinitions_{nullptr};
  IOnlineClock* clock_;
  std::unique_ptr<IOnlineClock> ownClock_;

  std::mutex queueLock_;
  PendingList lists_[2];
  uint32_t nextSequence_ = 1;

  std::mutex eventLock_;
  RefRingHead events_;  // front = First(); Update takes Last()
  uint32_t eventCount_ = 0;
  // Listeners forgotten while requests up to `mark` (the last sequence then handed out) were
  // outstanding; a record goes once none of those requests is left. Under eventLock_.
  struct ForgottenListener {
    const IOnlineListener* listener;
    uint32_t mark;
  };
  std::vector<ForgottenListener> forgotten_;
  // The lowest sequence of a request waiting or in flight; 0 when none (under queueLock_).
  uint32_t OldestOutstandingSequence();
  uint32_t LastSequence();

  CEvent quitEvent_;
  std::atomic<int32_t> busyCount_{0};
  std::atomic<bool> serviceFlag_{false};
};

// Makes the provider the process's core runs over (the online platform this build reaches).
std::unique_ptr<IOnlineProvider> MakeDefaultOnlineProvider(IOnlineEventSink& sink);

}  // namespace qv
