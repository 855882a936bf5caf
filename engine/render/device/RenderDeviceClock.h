// The millisecond clock and the sleeper the render device waits with: the reset's retry loop
// sleeps 100 ms between polls, and the wait for the GPU gives up one second after its first poll
// (sleeping 0 ms, a yield, between polls). Tests put fake ones in, so that those waits run
// without real time passing.
//
// Threads: set on the main thread while no device is used; read by the thread using the device.
#pragma once

#include <cstdint>

namespace qv {

struct RenderDeviceClock {
  uint32_t (*milliseconds)() = nullptr;  // monotonic, wraps (compare unsigned differences)
  void (*sleepMs)(uint32_t ms) = nullptr;  // 0: give the processor up once
};

// The platform's clock since start and its sleep.
RenderDeviceClock DefaultRenderDeviceClock();
// Null members put the default ones back.
void SetRenderDeviceClock(const RenderDeviceClock& clock);
RenderDeviceClock GetRenderDeviceClock();

}  // namespace qv
