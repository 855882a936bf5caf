// A clock, a sleeper and a random source for tests: time moves only when the test moves it, and
// random numbers repeat per seed, so a run is exactly reproducible.
//
// Threads
// - NowMs may be called from any thread at any time (an atomic read).
// - Advance/Set may be called from any thread; after the new time is stored they call the
//   observers on the calling thread (the simulated network uses this to wake sockets waiting for
//   a deadline or a due datagram). Observers must not call Advance, Set or the observer functions.
// - RemoveObserver returns only when no call of that observer is in progress, so an owner may
//   destroy what the observer touches right after.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/net/environment/NetEnvironment.h"
#include "engine/net/environment/SeededRandom.h"

namespace qv {

class CVirtualClock final : public INetClock {
 public:
  explicit CVirtualClock(uint32_t startMs = 0) : now_(startMs) {}
  CVirtualClock(const CVirtualClock&) = delete;
  CVirtualClock& operator=(const CVirtualClock&) = delete;

  uint32_t NowMs() override { return now_.load(std::memory_order_acquire); }
  // Moves time forward; wraps at 2^32 like the engine clock.
  void Advance(uint32_t milliseconds);
  // Jumps to a time. Meant for the start of a test (for example 2^32 - 20000 to cross the wrap);
  // a jump backwards is seen by the simulated network as time standing still.
  void Set(uint32_t nowMs);

  using ObserverId = uint64_t;
  ObserverId AddObserver(std::function<void()> observer);
  void RemoveObserver(ObserverId id);

 private:
  void NotifyObservers();

  std::atomic<uint32_t> now_;
  std::mutex observerMutex_;
  std::vector<std::pair<ObserverId, std::function<void()>>> observers_;
  ObserverId nextObserverId_ = 1;
};

// Sleeping advances the virtual clock instead of blocking, so code that sleeps runs instantly.
class CVirtualSleeper final : public INetSleeper {
 public:
  explicit CVirtualSleeper(CVirtualClock& clock) : clock_(clock) {}
  void SleepMs(uint32_t milliseconds) override { clock_.Advance(milliseconds); }

 private:
  CVirtualClock& clock_;
};

}  // namespace qv
