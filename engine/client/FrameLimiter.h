// The client frame's rate limit ("Engine.Dev.MaxFPS").
#pragma once

#include <cstdint>

namespace qv {

// The clocks the client reads; tests give it fake ones.
struct ClientClock {
  uint32_t (*milliseconds)();    // the engine's milliseconds since start (game timer, stamps)
  double (*seconds)();           // high-resolution seconds (frame start, the limiter's wait)
  void (*sleepMs)(uint32_t ms);  // the limiter's sleep step
};

ClientClock DefaultClientClock();

// When maxFps > 0 and 1 / maxFps exceeds the seconds since frameStart, sleeps in 1 ms steps until
// (1 / maxFps - elapsed) seconds have passed since the wait began. Returns the sleeps taken.
uint32_t LimitFrameRate(float maxFps, double frameStart, const ClientClock& clock);

}  // namespace qv
