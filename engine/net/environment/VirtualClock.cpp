/*
 * Keeps a hand-driven millisecond clock and tells registered observers about each change. The time
 * is stored before the observers run, so they read the new value through NowMs.
 */
#include "engine/net/environment/VirtualClock.h"

#include <utility>

namespace qv {

void CVirtualClock::Advance(uint32_t milliseconds) {
  // Unsigned addition wraps: 4294967290 advanced by 10 becomes 4.
  now_.fetch_add(milliseconds, std::memory_order_acq_rel);
  NotifyObservers();
}

void CVirtualClock::Set(uint32_t nowMs) {
  now_.store(nowMs, std::memory_order_release);
  NotifyObservers();
}

CVirtualClock::ObserverId CVirtualClock::AddObserver(std::function<void()> observer) {
  std::lock_guard<std::mutex> lock(observerMutex_);
  // Ids are not reused, so a stale id cannot remove a later observer; an unknown id is ignored.
  const ObserverId id = nextObserverId_++;
  observers_.emplace_back(id, std::move(observer));
  return id;
}

void CVirtualClock::RemoveObserver(ObserverId id) {
  std::lock_guard<std::mutex> lock(observerMutex_);
  for (auto it = observers_.begin(); it != observers_.end(); ++it) {
    if (it->first == id) {
      observers_.erase(it);
      return;
    }
  }
}

void CVirtualClock::NotifyObservers() {
  // Held while calling, so RemoveObserver cannot return during a call.
  std::lock_guard<std::mutex> lock(observerMutex_);
  for (auto& entry : observers_) entry.second();
}

}  // namespace qv
