// The event list: the provider posts on any thread; Update delivers oldest first on the caller's
// thread by side, then runs the voice step. Delivery allocates nothing: events arrive allocated
// and linked through their own ring link.
#include "engine/online/core/OnlineService.h"
#include "engine/online/core/RingMember.h"
#include "engine/online/talkers/OnlineTalkers.h"

namespace qv {

void COnlineService::PostEvent(OnlineEvent* event) {
  if (event == nullptr) return;
  std::lock_guard<std::mutex> lock(eventLock_);
  event->link.Unlink();
  event->link.LinkBefore(events_.First());
  ++eventCount_;
}

bool COnlineService::Update(uint32_t side) {
  uint32_t waiting = 0;
  {
    std::lock_guard<std::mutex> lock(eventLock_);
    waiting = eventCount_;
  }
  for (uint32_t i = 0; i < waiting; ++i) {
    OnlineEvent* event = nullptr;
    {
      std::lock_guard<std::mutex> lock(eventLock_);
      if (events_.IsEmpty()) break;
      OnlineEvent* oldest = RingMemberOwner<OnlineEvent>(events_.Last());
      const IOnlineListener* listener = oldest->GetListener();
      const uint32_t eventSide = listener != nullptr ? listener->GetSide() : IOnlineListener::kAnySide;
      // An event for another side holds back every later one until its side updates.
      if (eventSide != side && eventSide != IOnlineListener::kAnySide) break;
      oldest->link.Unlink();
      --eventCount_;
      event = oldest;
    }
    event->Fire();
    delete event;
  }
  talkers_->RunVoiceStep();
  return true;
}

void COnlineService::ForgetListener(IOnlineListener* listener) {
  if (listener == nullptr) return;
  RefRingHead dropped;
  {
    std::lock_guard<std::mutex> lock(eventLock_);
    RefRingLink* at = events_.First();
    while (at != &events_) {
      RefRingLink* next = at->next;
      if (RingMemberOwner<OnlineEvent>(at)->GetListener() == listener) {
        at->Unlink();
        at->LinkBefore(&dropped);
        --eventCount_;
      }
      at = next;
    }
  }
  // An event's destructor leaves its link alone: unlink first.
  while (!dropped.IsEmpty()) {
    RefRingLink* link = dropped.First();
    link->Unlink();
    delete RingMemberOwner<OnlineEvent>(link);
  }
}

void COnlineService::GetEventCount(uint32_t* count) {
  if (count == nullptr) return;
  std::lock_guard<std::mutex> lock(eventLock_);
  *count = eventCount_;
}

}  // namespace qv
