#include <chrono>
#include <system_error>

#include "engine/core/thread/Thread.h"

namespace qv {

void CEvent::InitAutoReset() {
  std::lock_guard<std::mutex> lock(mutex_);
  autoReset_ = true;
  signalled_ = false;
}

void CEvent::Set() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (signalled_) return;
  signalled_ = true;
  // Notifying under the lock keeps a waiter from destroying the event between our unlock and notify.
  if (autoReset_) {
    signal_.notify_one();
  } else {
    signal_.notify_all();
  }
}

void CEvent::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  signalled_ = false;
}

int CEvent::Wait(uint32_t milliseconds) {
  try {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto isSignalled = [this] { return signalled_; };
    bool signalled;
    if (milliseconds == kInfinite) {
      signal_.wait(lock, isSignalled);
      signalled = true;
    } else if (milliseconds == 0) {
      // A poll: a timed wait whose deadline has passed still costs a futex call with timer slack,
      // which the loader thread would pay for every request it serves.
      signalled = signalled_;
    } else {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
      signalled = signal_.wait_until(lock, deadline, isSignalled);
    }
    if (!signalled) return kTimedOut;
    if (autoReset_) signalled_ = false;
    return kSignalled;
  } catch (const std::system_error&) {
    return kFailed;
  }
}

bool CEvent::IsSignalled() { return Wait(0) == kSignalled; }

}  // namespace qv
