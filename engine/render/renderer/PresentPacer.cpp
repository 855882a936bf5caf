/*
 * Sleeps until one interval after the recorded present, then records the time the next wait counts
 * from.
 */
#include "engine/render/renderer/PresentPacer.h"

#include "engine/core/platform/Platform.h"

namespace qv {

PresentClock DefaultPresentClock() { return PresentClock{&GetPerformanceSeconds, &SleepMs}; }

CPresentPacer::CPresentPacer(PresentClock clock, double refreshInterval)
    : clock_(clock), interval_(refreshInterval > 0.0 ? refreshInterval : kDefaultRefreshInterval) {}

uint32_t CPresentPacer::WaitForRefresh() {
  double now = clock_.seconds();
  if (!started_) {
    started_ = true;
    lastPresent_ = now;
    return 0;
  }
  const double deadline = lastPresent_ + interval_;
  uint32_t slept = 0;
  while (now < deadline) {
    // Whole milliseconds, at least one: the sleeper's granularity.
    uint32_t ms = static_cast<uint32_t>((deadline - now) * 1000.0);
    // A remainder below 1 ms truncates to 0, which would spin instead of sleeping.
    if (ms == 0) ms = 1;
    clock_.sleepMs(ms);
    slept += ms;
    now = clock_.seconds();
  }
  // With a 10 ms interval and a deadline of 100, waking at 103 records 100, so the next deadline
  // is 110; waking at 115 records 115.
  lastPresent_ = now - deadline < interval_ ? deadline : now;
  return slept;
}

}  // namespace qv
