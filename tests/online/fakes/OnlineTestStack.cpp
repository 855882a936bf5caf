#include "tests/online/fakes/OnlineTestStack.h"

#include "engine/online/facade/NetOnlineServiceFacade.h"

namespace qv {

namespace {

// Passes per Pump at most: far more than the requests a test queues between two pumps.
constexpr int kPassLimit = 256;

}  // namespace

COnlineTestStack::COnlineTestStack(const ProviderMaker& maker, INetClock* clock)
    : clock_(clock),
      core_(std::make_unique<COnlineService>(maker, &clock_)),
      facade_(std::make_unique<CNetOnlineService>(*core_)) {}

COnlineTestStack::~COnlineTestStack() {
  facade_.reset();
  core_.reset();
}

INetOnlineService& COnlineTestStack::Service() { return *facade_; }

void COnlineTestStack::Pump(uint32_t side) {
  uint32_t waiting = 0;
  core_->GetPendingRequestCount(&waiting, true);
  for (int pass = 0; pass < kPassLimit && waiting != 0; ++pass) {
    core_->RunWorkerPass();
    uint32_t left = 0;
    core_->GetPendingRequestCount(&left, true);
    // A request the provider keeps in flight holds its list: nothing more moves until it answers.
    if (left >= waiting) break;
    waiting = left;
  }
  if (waiting == 0) core_->RunWorkerPass();  // the provider's own update still runs once
  facade_->Update(side);
}

uint32_t COnlineTestStack::GetOutstandingCount() {
  uint32_t requests = 0;
  uint32_t events = 0;
  core_->GetPendingRequestCount(&requests, true);
  core_->GetEventCount(&events);
  return requests + events;
}

}  // namespace qv
