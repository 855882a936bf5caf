#include "engine/render/thread/RendererStart.h"

#include <atomic>

#include "engine/core/thread/Thread.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/thread/RenderServiceSteps.h"
#include "engine/render/thread/RenderStepLog.h"
#include "engine/render/thread/RenderThreadMain.h"
#include "engine/render/thread/RenderThreadReport.h"
#include "engine/render/thread/RenderThreadSetting.h"
#include "engine/render/thread/RendererKindRegistry.h"
#include "engine/render/thread/RendererResourceKinds.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

// Plain, trivially destructible state: readable at any time, exit handlers included.
std::atomic<bool> g_started{false};
bool g_threaded = false;

// The render thread. Made on the first start, after the process ring, so that at exit it is
// destroyed before the ring: a render thread still running then is stopped and joined, never
// left waiting on a ring that is gone.
struct RenderThreadHolder {
  CThread thread;
  ~RenderThreadHolder() {
    if (thread.IsRunning()) {
      if (CRenderCommandQueue* ring = FindRenderCommandQueue()) ring->PostStop();
      thread.Join();
    }
    g_started.store(false, std::memory_order_release);
  }
};

RenderThreadHolder& Holder() {
  GetRenderCommandQueue();
  static RenderThreadHolder holder;
  return holder;
}

// Stop steps 3 to 11, on the main thread with the ring in single-thread mode (anything they post
// runs inline).
void ReleaseRenderServices() {
  IRenderServiceSteps& steps = GetRenderServiceSteps();
  StopRenderServices();
  RemoveRendererLoaders();
  RemoveRendererTypes(kRendererDeviceTypeOrder);
  steps.ReleaseDevice();
  steps.ClearNamedInstances();
  steps.EndStateMachineDevice();
  steps.ForgetUIRenderer();
}

bool StartRenderThread(const RendererRequest& request) {
  RenderThreadStart start;
  start.request = &request;
  start.settings.SetDefaults();
  start.started.InitAutoReset();
  start.started.Reset();
  RenderThreadHolder& holder = Holder();
  if (!holder.thread.Start(&RenderThreadMain, &start, kRenderThreadName)) {
    GetConsoleRepository().Print(
        kConsoleColourWarning, 0,
        "[render] the render thread could not be made; the renderer does not start\n");
    return false;
  }
  start.started.Wait(CEvent::kInfinite);
  if (start.result == 0) {
    holder.thread.Join();
    return false;
  }
  return true;
}

}  // namespace

void RendererHookTable(RendererHooks& hooks) {
  hooks.create = &StartRenderer;
  hooks.destroy = &StopRenderer;
  hooks.reset = &ResetRenderer;
}

bool IsRendererStarted() { return g_started.load(std::memory_order_acquire); }

bool StartRenderer(const RendererRequest& request, DeviceSettings& settingsOut) {
  if (IsRendererStarted()) {
    // A second consumer on the one ring would run commands twice and out of order.
    GetConsoleRepository().Print(kConsoleColourWarning, 0, "[render] the renderer is started already\n");
    return false;
  }
  Holder();  // made now, after the ring: at exit it ends this run before the ring goes
  AddRendererLoaders();
  const bool threaded = IsRendererThreaded();
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  ring.ClaimProducer();
  ring.SetSingleThreadMode(!threaded);
  if (!GetRenderServiceSteps().AllocateCustomDrawMemory()) ReportFailedRenderStep("the custom-draw memory");
  if (threaded) CRenderCommandQueue::SetThreadKind(kThreadKindMain);
  if (!CreateRenderDevice(request, settingsOut)) {
    // No render thread will consume the ring: posts must run inline again, not wait for good.
    ring.SetSingleThreadMode(true);
    return false;
  }
  g_threaded = threaded;
  BeginRenderThreadRun(ring);
  if (!threaded) {
    StartRenderServices(false);
  } else if (!StartRenderThread(request)) {
    ring.SetSingleThreadMode(true);
    ReleaseRenderServices();
    return false;
  }
  g_started.store(true, std::memory_order_release);
  return true;
}

void StopRenderer() {
  if (!IsRendererStarted()) return;
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  if (g_threaded) {
    ring.PostStop();
    Holder().thread.Join();
  }
  EndRenderThreadRun(ring, g_threaded);
  ReleaseRenderServices();
  g_started.store(false, std::memory_order_release);
}

}  // namespace qv
