/*
 * Holds a frame back until its share of a second has passed, reading time and sleeping through
 * replaceable clock functions.
 */
#include "engine/client/FrameLimiter.h"

#include "engine/core/platform/Platform.h"

namespace qv {

ClientClock DefaultClientClock() {
  return ClientClock{&GetMillisecondsSinceStart, &GetPerformanceSeconds, &SleepMs};
}

uint32_t LimitFrameRate(float maxFps, double frameStart, const ClientClock& clock) {
  if (!(maxFps > 0.0f)) return 0;  // also refuses NaN
  const double elapsed = clock.seconds() - frameStart;
  const double frameTime = 1.0 / static_cast<double>(maxFps);
  if (!(frameTime > elapsed)) return 0;
  // At 50 fps with 0.005 s already spent, 0.020 - 0.005 leaves 0.015 s to wait.
  const double wait = frameTime - elapsed;
  const double begin = clock.seconds();
  uint32_t sleeps = 0;
  while (clock.seconds() - begin < wait) {
    clock.sleepMs(1);
    ++sleeps;
  }
  return sleeps;
}

}  // namespace qv
