// A reader-writer guard that prefers the writer: once a writer waits, new readers wait behind it,
// so a stream of direct operations on game threads cannot hold off Shutdown for ever (the
// standard shared mutex on this platform lets readers overtake a waiting writer).
//
// Readers must not nest on one thread: a writer waiting between the two would deadlock them.
// Threads: any thread.
#pragma once

#include <condition_variable>
#include <mutex>

namespace qv {

class CServicesGuard {
 public:
  void lock_shared() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !writing_ && writersWaiting_ == 0; });
    ++readers_;
  }
  void unlock_shared() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--readers_ == 0) changed_.notify_all();
  }
  void lock() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++writersWaiting_;
    changed_.wait(lock, [this] { return !writing_ && readers_ == 0; });
    --writersWaiting_;
    writing_ = true;
  }
  void unlock() {
    std::lock_guard<std::mutex> lock(mutex_);
    writing_ = false;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int readers_ = 0;
  int writersWaiting_ = 0;
  bool writing_ = false;
};

}  // namespace qv
