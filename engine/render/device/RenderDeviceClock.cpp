/*
 * Holds the clock and sleep functions as two process-wide atomic pointers that start at the
 * platform's own, so a caller of GetRenderDeviceClock gets a usable pair before anything is set.
 */
#include "engine/render/device/RenderDeviceClock.h"

#include <atomic>

#include "engine/core/platform/Platform.h"

namespace qv {

namespace {

void PlatformSleep(uint32_t ms) {
  if (ms == 0) {
    YieldThread();
  } else {
    SleepMs(ms);
  }
}

// Stored and loaded one by one: a read during a set could pair a new clock with an old sleeper, so
// set them while nothing waits.
std::atomic<uint32_t (*)()> g_milliseconds{&GetMillisecondsSinceStart};
std::atomic<void (*)(uint32_t)> g_sleep{&PlatformSleep};

}  // namespace

RenderDeviceClock DefaultRenderDeviceClock() { return RenderDeviceClock{&GetMillisecondsSinceStart, &PlatformSleep}; }

void SetRenderDeviceClock(const RenderDeviceClock& clock) {
  const RenderDeviceClock fallback = DefaultRenderDeviceClock();
  g_milliseconds.store(clock.milliseconds != nullptr ? clock.milliseconds : fallback.milliseconds,
                       std::memory_order_release);
  g_sleep.store(clock.sleepMs != nullptr ? clock.sleepMs : fallback.sleepMs, std::memory_order_release);
}

RenderDeviceClock GetRenderDeviceClock() {
  return RenderDeviceClock{g_milliseconds.load(std::memory_order_acquire), g_sleep.load(std::memory_order_acquire)};
}

}  // namespace qv
