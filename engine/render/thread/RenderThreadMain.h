// The render thread's body and the render-thread services' start-up (see RendererStart.h for
// where they sit in the renderer's start).
#pragma once

#include <cstdint>

#include "engine/core/thread/Thread.h"
#include "engine/render/renderer/DeviceSettings.h"
#include "engine/render/thread/RendererRequest.h"

namespace qv {

inline constexpr char kRenderThreadName[] = "Render Thread";

// Lives on the starting thread's stack until the start-up event is set.
struct RenderThreadStart {
  const RendererRequest* request = nullptr;
  DeviceSettings settings;  // SetDefaults
  uint8_t result = 0;       // 1 when the render-thread services started
  CEvent started;           // auto-reset; set once `result` is stored
};

// The body of "Render Thread" (argument: a RenderThreadStart): stores thread kind 2, starts the
// render-thread services, reports through the start record, then runs the process ring's
// commands until the stop command; last it gives the device's GL context up, so that the main
// thread can tear the device down. 0, or 1 when start-up failed.
int RenderThreadMain(void* start);

// Registers the render thread's resource kinds and builds its services (on the render thread, or
// inline on the main thread when single-threaded). Failed steps are logged; answers true.
bool StartRenderServices(bool threaded);
// Its counterpart at stop, on the main thread with the ring in single-thread mode: the system
// resources, what queue 1 still holds, the draw primitives, the post-effect blocks and the render
// thread's kinds. The user-interface renderer and the state machine's device state stay: stop
// ends them after the device is gone.
void StopRenderServices();

}  // namespace qv
