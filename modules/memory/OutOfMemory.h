// The out-of-memory signal of the memory module: the handler the program installs through
// IMemory::SetOutOfMemoryHandler, raised by every allocation path (plain, aligned, block-chain
// and pool chunks) just before it returns null. Set and raised from any thread.
#pragma once

#include <atomic>
#include <mutex>

#include "modules/memory/IMemory.h"

namespace qv::memory {

class OutOfMemorySignal {
 public:
  void Set(OutOfMemoryHandler handler, void* user) {
    // The pair is published together: a raise that sees the new handler sees its user value.
    std::lock_guard<SpinGuard> guard(spin_);
    handler_ = handler;
    user_ = user;
  }

  void Raise() {
    OutOfMemoryHandler handler;
    void* user;
    {
      std::lock_guard<SpinGuard> guard(spin_);
      handler = handler_;
      user = user_;
    }
    if (handler != nullptr) handler(user);
  }

 private:
  // A tiny lock of its own: this path runs only when memory is short or when the handler is
  // installed, and must not allocate.
  class SpinGuard {
   public:
    void lock() {
      while (flag_.exchange(true, std::memory_order_acquire)) {
      }
    }
    void unlock() { flag_.store(false, std::memory_order_release); }

   private:
    std::atomic<bool> flag_{false};
  };

  SpinGuard spin_;
  OutOfMemoryHandler handler_ = nullptr;
  void* user_ = nullptr;
};

}  // namespace qv::memory
