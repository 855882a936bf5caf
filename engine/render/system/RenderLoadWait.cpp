/*
 * Waits by doing the render side's share of the loading on the calling thread: each round
 * finalises the render queue, then checks for a reason to stop, then sleeps.
 */
#include "engine/render/system/RenderLoadWait.h"

#include <chrono>

#include "engine/core/platform/Platform.h"
#include "engine/resource/core/ResourceMgr.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

bool WaitForRenderLoads(uint32_t limitMs) {
  CResourceMgr& manager = GetResourceMgr();
  const auto start = std::chrono::steady_clock::now();
  const auto limit = std::chrono::milliseconds(limitMs);
  bool settled = true;
  while (manager.GetPendingCount() > 0) {
    // This comes before both stop checks, so even a limit of 0 gets one pass over the queue.
    manager.FinalizePendingResources(kFinalizeQueueRender, -1.0);
    if (!manager.IsLoaderRunning()) {
      settled = false;
      GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                   "[render] %d resource loads pending and no resource loader runs; the "
                                   "renderer's resources not loaded by now stay unloaded\n",
                                   manager.GetPendingCount());
      break;
    }
    if (std::chrono::steady_clock::now() - start >= limit) {
      settled = false;
      GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                   "[render] %d resource loads still pending after %u ms; the renderer's "
                                   "resources not loaded by now stay unloaded\n",
                                   manager.GetPendingCount(), limitMs);
      break;
    }
    SleepMs(1);
  }
  // Runs on every way out and picks up what arrived last. The result is already decided: after
  // giving up it stays false even if this pass finishes the rest.
  manager.FinalizePendingResources(kFinalizeQueueRender, -1.0);
  return settled;
}

}  // namespace qv
