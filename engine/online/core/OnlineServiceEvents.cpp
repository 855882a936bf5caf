// The event list: the provider posts on any thread; Update delivers oldest first on the caller's
// thread by side, then runs the voice step. Delivery allocates nothing: events arrive allocated
// and linked through their own ring link.
#include "engine/online/core/OnlineService.h"
#include "engine/online/core/RingMember.h"
#include "engine/online/talkers/OnlineTalkers.h"

namespace qv {

void COnlineService::PostEvent(OnlineEvent* event) {
  if (event == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(eventLock_);
    if (forgotten_.empty() || event->GetListener() == nullptr) {
      event->link.Unlink();
      event->link.LinkBefore(events_.First());
      ++eventCount_;
      return;
    }
  }
  // Some listener was forgotten while requests were outstanding: find out whether this event comes
  // from one of them. queueLock_ and eventLock_ are never held together.
  const OnlineRequestToken current = GetCurrentRequest();
  const uint32_t oldest = OldestOutstandingSequence();
  bool drop = false;
  {
    std::lock_guard<std::mutex> lock(eventLock_);
    std::erase_if(forgotten_, [oldest](const ForgottenListener& record) {
      return oldest == 0 || oldest > record.mark;
    });
    for (const ForgottenListener& record : forgotten_) {
      if (record.listener != event->GetListener()) continue;
      // Posted by a request: dropped when that request was already there when the listener was
      // forgotten. Posted outside any request: dropped while such a request is outstanding.
      drop = current.sequence != 0 ? current.sequence <= record.mark : true;
      break;
    }
    if (!drop) {
      event->link.Unlink();
      event->link.LinkBefore(events_.First());
      ++eventCount_;
      return;
    }
  }
  delete event;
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
  const bool outstanding = OldestOutstandingSequence() != 0;
  const uint32_t mark = LastSequence();
  RefRingHead dropped;
  {
    std::lock_guard<std::mutex> lock(eventLock_);
    if (outstanding) {
      bool recorded = false;
      for (ForgottenListener& record : forgotten_) {
        if (record.listener == listener) {
          record.mark = mark;
          recorded = true;
        }
      }
      if (!recorded) forgotten_.push_back(ForgottenListener{listener, mark});
    }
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
