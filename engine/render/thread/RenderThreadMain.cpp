/*
 * Runs the render thread from start-up to its last command, and starts and stops the services it
 * needs. The thread body starts the services, reports the outcome through the start record, then
 * executes ring commands until the ring tells it to end. A failed step is logged and the next one
 * still runs.
 */
#include "engine/render/thread/RenderThreadMain.h"

#include <cstdio>

#include "engine/render/device/RenderDevice.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/thread/RenderServiceSteps.h"
#include "engine/render/thread/RenderStepLog.h"
#include "engine/render/thread/RendererKindRegistry.h"
#include "engine/render/thread/RendererResourceKinds.h"
#include "engine/resource/core/ResourceMgr.h"

namespace qv {

int RenderThreadMain(void* argument) {
  // Borrowed from the starting thread: nothing may touch it after the event is set.
  auto* start = static_cast<RenderThreadStart*>(argument);
  // The thread already carries its name ("Render Thread", given by CThread::Start).
  CRenderCommandQueue::SetThreadKind(kThreadKindRender);
  const bool ok = StartRenderServices(true);
  // Stored before the event is set, so that the woken thread reads the final value.
  start->result = ok ? 1 : 0;
  start->started.Set();  // the start record is gone once the starting thread wakes
  if (!ok) {
    EndRenderDeviceThread();
    return 1;
  }
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  // The work is done inside ExecuteOne; its false answer ends the loop.
  while (ring.ExecuteOne()) {
  }
  // The main thread tears the device down after the join: it must be able to take the context.
  EndRenderDeviceThread();
  return 0;
}

bool StartRenderServices(bool threaded) {
  IRenderServiceSteps& steps = GetRenderServiceSteps();
  // A null handler is logged by AddRendererType, and the loop goes on with the next kind.
  for (const char* name : kRenderThreadTypeOrder) AddRendererType(name, steps.CreateResourceType(name));
  if (!steps.BuildSystemResources()) ReportFailedRenderStep("the system resources");
  if (!steps.InitDrawPrimitives()) ReportFailedRenderStep("the draw primitives' shared state");
  if (!steps.CreateUIRenderer()) ReportFailedRenderStep("the user-interface renderer");
  for (PostEffectBlock block :
       {PostEffectBlock::kBloom, PostEffectBlock::kVelocityPass, PostEffectBlock::kAmbientOcclusion}) {
    if (!steps.CreatePostEffectBlock(block)) {
      char step[64];
      std::snprintf(step, sizeof step, "the %s block", PostEffectBlockName(block));
      ReportFailedRenderStep(step);
    }
  }
  if (!steps.BeginStateMachineDevice(threaded))
    ReportFailedRenderStep("the render state machine's device state");
  return true;
}

void StopRenderServices() {
  IRenderServiceSteps& steps = GetRenderServiceSteps();
  steps.ReleaseSystemResources();
  // Runs while the render thread's kinds are still registered; they are removed last.
  GetResourceMgr().FinalizePendingResources(kFinalizeQueueRender, -1.0);
  steps.ReleaseDrawPrimitives();
  for (PostEffectBlock block :
       {PostEffectBlock::kBloom, PostEffectBlock::kVelocityPass, PostEffectBlock::kAmbientOcclusion}) {
    steps.ReleasePostEffectBlock(block);
  }
  RemoveRendererTypes(kRenderThreadTypeRemovalOrder);
}

}  // namespace qv
