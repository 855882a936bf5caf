// Paces presents to the display's refresh while no device does it: with vsync requested a present
// returns only once a refresh interval has passed since the previous one, so the main loop idles
// between frames instead of spinning a core.
//
// Threads: the thread that presents (the main thread); one pacer per renderer.
#pragma once

#include <cstdint>

namespace qv {

// The clock and sleeper the pacer uses; tests give it fake ones.
struct PresentClock {
  double (*seconds)();           // monotonic seconds
  void (*sleepMs)(uint32_t ms);  // sleeps about that long
};

PresentClock DefaultPresentClock();

// The refresh interval of a 60 Hz display: the rate assumed while the display reports none.
inline constexpr double kDefaultRefreshInterval = 1.0 / 60.0;

class CPresentPacer {
 public:
  explicit CPresentPacer(PresentClock clock = DefaultPresentClock(),
                         double refreshInterval = kDefaultRefreshInterval);

  // Waits until one refresh interval has passed since the previous present (the first present
  // does not wait). Presents keep to a steady grid of refreshes; a frame that missed its refresh
  // by a whole interval starts a new grid instead of catching up with a burst of short frames.
  // Returns the milliseconds of sleep asked for.
  uint32_t WaitForRefresh();

  // The next present waits as if none had been made (after a pause in presenting).
  void Restart() { started_ = false; }
  // A new refresh interval (the display's); at or below 0 keeps the current one.
  void SetRefreshInterval(double interval) {
    if (interval > 0.0) interval_ = interval;
  }
  double GetRefreshInterval() const { return interval_; }

 private:
  PresentClock clock_;
  double interval_;
  double lastPresent_ = 0.0;
  bool started_ = false;
};

}  // namespace qv
