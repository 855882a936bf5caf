// The two pending request lists: queue order, the worker's pass, finishing by token, the
// watchdog and the counts. Requests are destroyed outside queueLock, so a request's destructor may
// call back into the core.
#include "engine/online/core/OnlineService.h"
#include "engine/online/core/RingMember.h"

namespace qv {
namespace {

// The request whose Execute runs on this thread, and the core it belongs to.
struct CurrentRequest {
  const COnlineService* core = nullptr;
  OnlineRequestToken token;
};
thread_local CurrentRequest tCurrentRequest;

class CurrentRequestScope {
 public:
  CurrentRequestScope(const COnlineService* core, OnlineRequestToken token) : saved_(tCurrentRequest) {
    tCurrentRequest = CurrentRequest{core, token};
  }
  ~CurrentRequestScope() { tCurrentRequest = saved_; }
  CurrentRequestScope(const CurrentRequestScope&) = delete;
  CurrentRequestScope& operator=(const CurrentRequestScope&) = delete;

 private:
  CurrentRequest saved_;
};

}  // namespace

bool COnlineService::EnqueueRequest(OnlineRequest* request, bool secondList) {
  if (request == nullptr) return true;
  const uint8_t index = secondList ? 1 : 0;
  std::lock_guard<std::mutex> lock(queueLock_);
  PendingList& list = lists_[index];
  request->list_ = index;
  request->sequence_ = nextSequence_++;
  if (nextSequence_ == 0) nextSequence_ = 1;
  request->link.Unlink();
  if (request->GetKind() == kOnlineRequestBackground) {
    request->link.LinkBefore(list.requests.First());
  } else {
    // Past the leading run of background requests, before the first request of another kind (or
    // at the back): the worker takes the back, so other kinds run in queueing order, ahead of
    // every background request.
    RefRingLink* at = list.requests.First();
    while (at != &list.requests &&
           RingMemberOwner<OnlineRequest>(at)->GetKind() == kOnlineRequestBackground) {
      at = at->next;
    }
    request->link.LinkBefore(at);
  }
  ++list.count;
  if (list.state == 0) list.state = 1;
  return true;
}

// Sequences grow from 1 and are compared as numbers: a wrap needs four billion requests.
uint32_t COnlineService::OldestOutstandingSequence() {
  std::lock_guard<std::mutex> lock(queueLock_);
  uint32_t oldest = 0;
  const auto consider = [&oldest](uint32_t sequence) {
    if (sequence != 0 && (oldest == 0 || sequence < oldest)) oldest = sequence;
  };
  for (const PendingList& list : lists_) {
    if (list.inFlight != nullptr) consider(list.inFlight->GetSequence());
    for (const RefRingLink* at = list.requests.First(); at != &list.requests; at = at->next) {
      consider(RingMemberOwner<OnlineRequest>(const_cast<RefRingLink*>(at))->GetSequence());
    }
  }
  return oldest;
}

uint32_t COnlineService::LastSequence() {
  std::lock_guard<std::mutex> lock(queueLock_);
  return nextSequence_ == 1 ? 0xFFFFFFFFu : nextSequence_ - 1;
}

OnlineRequest* COnlineService::TakeNextRequest(uint8_t index, uint32_t now) {
  PendingList& list = lists_[index];
  if (list.state != 1 || list.requests.IsEmpty()) return nullptr;
  OnlineRequest* request = RingMemberOwner<OnlineRequest>(list.requests.Last());
  request->startTime_ = now;
  request->link.Unlink();
  --list.count;
  list.inFlight = request;
  list.state = 2;
  list.inFlightSince = now;
  return request;
}

OnlineRequest* COnlineService::DetachInFlightLocked(uint8_t index) {
  PendingList& list = lists_[index];
  OnlineRequest* request = list.inFlight;
  list.inFlight = nullptr;
  list.state = list.requests.IsEmpty() ? 0 : 1;
  return request;
}

void COnlineService::RunWorkerPass() {
  OnlineRequest* taken[2] = {};
  OnlineRequestToken tokens[2];
  {
    const uint32_t now = clock_->NowMilliseconds();
    std::lock_guard<std::mutex> lock(queueLock_);
    for (uint8_t index = 0; index < 2; ++index) {
      taken[index] = TakeNextRequest(index, now);
      if (taken[index] != nullptr) tokens[index] = OnlineRequestToken{index, taken[index]->GetSequence()};
    }
  }
  const bool tookFrom[2] = {taken[0] != nullptr, taken[1] != nullptr};
  for (uint8_t index = 0; index < 2; ++index) {
    if (!tookFrom[index]) continue;
    // The provider may finish (destroy) the request before Execute returns; it is not touched
    // after this call.
    CurrentRequestScope scope(this, tokens[index]);
    taken[index]->Execute(*provider_);
  }
  provider_->Update();
  if (!tookFrom[0] || !tookFrom[1]) RunWatchdog(tookFrom, clock_->NowMilliseconds());
}

void COnlineService::RunWatchdog(const bool tookFrom[2], uint32_t now) {
  OnlineRequest* expired[2] = {};
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    for (uint8_t index = 0; index < 2; ++index) {
      const PendingList& list = lists_[index];
      // A list that took a request this pass is left alone. Unsigned difference: the clock wraps.
      if (!tookFrom[index] && list.state == 2 && list.inFlight != nullptr &&
          static_cast<uint32_t>(now - list.inFlightSince) > kWatchdogMilliseconds) {
        expired[index] = DetachInFlightLocked(index);
      }
    }
  }
  delete expired[0];
  delete expired[1];
}

OnlineRequestToken COnlineService::GetCurrentRequest() const {
  return tCurrentRequest.core == this ? tCurrentRequest.token : OnlineRequestToken{};
}

void COnlineService::FinishRequest(OnlineRequestToken token) {
  if (token.list > 1 || token.sequence == 0) return;
  OnlineRequest* finished = nullptr;
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    const OnlineRequest* inFlight = lists_[token.list].inFlight;
    if (inFlight != nullptr && inFlight->GetSequence() == token.sequence)
      finished = DetachInFlightLocked(token.list);
  }
  delete finished;
}

void COnlineService::FinishInFlightRequest(uint8_t list) {
  if (list > 1) return;
  OnlineRequest* finished = nullptr;
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    if (lists_[list].inFlight != nullptr) finished = DetachInFlightLocked(list);
  }
  delete finished;
}

void COnlineService::GetPendingRequestCount(uint32_t* count, bool includeBackground) {
  if (count == nullptr) return;
  std::lock_guard<std::mutex> lock(queueLock_);
  const PendingList& main = lists_[0];
  uint32_t total = main.count;
  // Background requests wait behind every other kind, so a background request at the back means
  // only background requests wait.
  if (!includeBackground && !main.requests.IsEmpty() &&
      RingMemberOwner<OnlineRequest>(main.requests.Last())->GetKind() == kOnlineRequestBackground) {
    total = 0;
  }
  total += lists_[1].count;
  if (main.inFlight != nullptr && main.inFlight->GetKind() != kOnlineRequestBackground) ++total;
  if (lists_[1].inFlight != nullptr) ++total;
  *count = total;
}

const char* COnlineService::GetActiveRequestName() {
  std::lock_guard<std::mutex> lock(queueLock_);
  if (lists_[0].inFlight != nullptr) return lists_[0].inFlight->GetName();
  if (lists_[1].inFlight != nullptr) return lists_[1].inFlight->GetName();
  return "";
}

}  // namespace qv
