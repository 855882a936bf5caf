// COnlineTestStack: the online service as the process has it (the core, COnlineService, under the
// facade, CNetOnlineService) built by a test over a provider of the test's choosing, and driven
// without the worker thread: Pump runs worker passes on the calling thread, then delivers the
// events. The core's clock is the test's (a virtual net clock, or the stack's own counter), and
// the pause between passes does not wait.
//
// Who uses it: tests, fuzz targets and benchmarks whose fakes are providers (deriving from
// CPlatformOnlineProvider and overriding what they need), so that every call of the code under test
// goes through the real facade and core.
//
// Threads: one thread for the stack, its provider and Pump.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/net/environment/NetEnvironment.h"
#include "engine/net/online/NetOnlineService.h"
#include "engine/net/online/OnlineProvider.h"
#include "engine/online/core/OnlineService.h"

namespace qv {

class CNetOnlineService;

// The core's clock in tests: a net clock's time, or a counter the test advances.
class COnlineTestClock final : public IOnlineClock {
 public:
  explicit COnlineTestClock(INetClock* source = nullptr) : source_(source) {}
  uint32_t NowMilliseconds() override { return source_ != nullptr ? source_->NowMs() : now_; }
  void Pause(uint32_t /*milliseconds*/, CEvent& /*wake*/) override {}
  void Advance(uint32_t milliseconds) { now_ += milliseconds; }

 private:
  INetClock* source_;
  uint32_t now_ = 1000;
};

class COnlineTestStack {
 public:
  using ProviderMaker = std::function<std::unique_ptr<IOnlineProvider>(IOnlineEventSink& sink)>;

  // `clock` (may be null: the stack's own counter) outlives the stack.
  explicit COnlineTestStack(const ProviderMaker& maker, INetClock* clock = nullptr);
  ~COnlineTestStack();
  COnlineTestStack(const COnlineTestStack&) = delete;
  COnlineTestStack& operator=(const COnlineTestStack&) = delete;

  INetOnlineService& Service();
  COnlineService& Core() { return *core_; }
  IOnlineProvider& Provider() { return core_->GetProvider(); }
  COnlineTestClock& Clock() { return clock_; }

  // Worker passes until no request waits or one stays in flight (its provider answers later),
  // then Update(side): everything asked before the call and answered by then is delivered.
  void Pump(uint32_t side = IOnlineListener::kAnySide);
  // One worker pass, no delivery.
  void RunWorkerPass() { core_->RunWorkerPass(); }
  // Requests waiting or in flight, plus events not yet delivered.
  uint32_t GetOutstandingCount();

 private:
  COnlineTestClock clock_;
  std::unique_ptr<COnlineService> core_;
  std::unique_ptr<CNetOnlineService> facade_;
};

}  // namespace qv
