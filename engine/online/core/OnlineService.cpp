// The core's life: construction over its provider, Start and Stop of the worker "OnlineService",
// the user gate and the busy state. Queues, events and stats lookups have files of their own.
#include "engine/online/core/OnlineService.h"

#include "engine/core/platform/Platform.h"
#include "engine/online/core/RingMember.h"
#include "engine/online/talkers/OnlineTalkers.h"

namespace qv {
namespace {

// The process clock: milliseconds since program start, and a pause that ends early when the quit
// event is set.
class ProcessOnlineClock final : public IOnlineClock {
 public:
  uint32_t NowMilliseconds() override { return GetMillisecondsSinceStart(); }
  void Pause(uint32_t milliseconds, CEvent& wake) override { wake.Wait(milliseconds); }
};

// The worker asks for this stack and priority; CThread raises the stack to its minimum and
// ignores the priority.
constexpr size_t kWorkerStackBytes = 0x10000;
constexpr int kWorkerPriority = 3;

}  // namespace

COnlineService::COnlineService(const ProviderFactory& factory, IOnlineClock* clock) : clock_(clock) {
  if (clock_ == nullptr) {
    ownClock_ = std::make_unique<ProcessOnlineClock>();
    clock_ = ownClock_.get();
  }
  provider_ = factory(*this);
  talkers_ = std::make_unique<COnlineTalkers>(*provider_);
}

COnlineService::~COnlineService() {
  Stop();
  talkers_.reset();
  // The provider goes first: what it finishes or posts as it goes still finds the lists and is
  // freed with them.
  provider_.reset();
  DestroyEverythingLinked();
}

void COnlineService::DestroyEverythingLinked() {
  for (PendingList& list : lists_) {
    while (!list.requests.IsEmpty()) {
      RefRingLink* link = list.requests.First();
      link->Unlink();
      delete RingMemberOwner<OnlineRequest>(link);
    }
    list.count = 0;
    delete list.inFlight;
    list.inFlight = nullptr;
    list.state = 0;
  }
  // An event's destructor leaves its link alone: unlink first.
  while (!events_.IsEmpty()) {
    RefRingLink* link = events_.First();
    link->Unlink();
    delete RingMemberOwner<OnlineEvent>(link);
  }
  eventCount_ = 0;
}

bool COnlineService::Start(uint16_t gamePort, IOnlineServiceListener* listener) {
  if (started_) return true;
  if (worker_.IsRunning()) return false;
  // A provider that fails to initialise answers its operations as a machine without the service.
  provider_->Initialize(gamePort, listener);
  quitEvent_.Reset();
  if (!worker_.Start(&COnlineService::WorkerProcedure, this, "OnlineService", kWorkerPriority,
                     kWorkerStackBytes)) {
    return false;
  }
  started_ = true;
  return true;
}

bool COnlineService::Stop() {
  if (!worker_.IsRunning()) return true;
  quitEvent_.Set();
  worker_.Join();
  const bool result = provider_->Shutdown();
  started_ = false;
  return result;
}

int COnlineService::WorkerProcedure(void* core) { return static_cast<COnlineService*>(core)->RunWorker(); }

int COnlineService::RunWorker() {
  if (quitEvent_.IsSignalled()) return 0;
  do {
    RunWorkerPass();
    clock_->Pause(kPassMilliseconds, quitEvent_);
  } while (!quitEvent_.IsSignalled());
  return 0;
}

bool COnlineService::PassesUserGate(uint8_t user) {
  uint32_t state = 0;
  provider_->GetSignInState(user, &state);
  return state != 0;
}

void COnlineService::GetBusyState(bool* busy, bool* secondListBusy) {
  bool listBusy[2];
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    listBusy[0] = lists_[0].state != 0;
    listBusy[1] = lists_[1].state != 0;
  }
  if (busy != nullptr) {
    bool value = busyCount_.load() > 0 || listBusy[0];
    if (!value) {
      std::lock_guard<std::mutex> lock(eventLock_);
      value = !events_.IsEmpty();
    }
    *busy = value;
  }
  if (secondListBusy != nullptr) *secondListBusy = listBusy[1];
}

void COnlineService::AdjustBusyCount(bool up) {
  if (up) {
    busyCount_.fetch_add(1);
  } else {
    busyCount_.fetch_sub(1);
  }
}

}  // namespace qv
