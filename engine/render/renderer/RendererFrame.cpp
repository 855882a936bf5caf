// CRendererHandle: the frame bracket, the present and its pacing, the renderer time, and the
// device's release and restore (RendererHandle.h).
#include "engine/core/platform/Platform.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/model/instance/ModelRenderUpdates.h"
#include "engine/render/customdraw/CustomDrawMemory.h"
#include "engine/render/device/AdapterList.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/hardware/HardwareReport.h"
#include "engine/render/movie/MovieUpdate.h"
#include "engine/render/renderer/RendererHandle.h"
#include "engine/render/renderer/RendererPost.h"
#include "engine/render/renderer/RendererRenderSide.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneObject.h"
#include "engine/render/sceneframe/DrawShadowsSetting.h"
#include "engine/render/sceneframe/SceneView.h"
#include "engine/render/scenereport/SceneReport.h"
#include "engine/render/thread/RenderServiceSteps.h"
#include "engine/render/thread/RenderThreadReport.h"
#include "engine/render/thread/RenderThreadSetting.h"
#include "engine/resource/core/ResourceMgr.h"

namespace qv {

CRendererHandle::CRendererHandle() = default;
CRendererHandle::~CRendererHandle() = default;

CRendererHandle& GetRendererHandle() {
  static CRendererHandle handle;
  return handle;
}

namespace {

// Built before program entry, like every registered interface; unregistered at exit, before the
// handle (made first, so gone last) and the registry go.
const CInterfaceRegistration g_registration{&GetRendererHandle(), kRendererInterfaceName};

}  // namespace

void CRendererHandle::Sync() { GetRenderCommandQueue().Sync(false); }

void CRendererHandle::FinalizeResources() {
  PostToRenderer(+[] { GetResourceMgr().FinalizePendingResources(kFinalizeQueueRender, -1.0); });
}

void CRendererHandle::RunSetTime(CRendererHandle* self, double seconds) {
  self->renderSide_.time = seconds;
  UpdateOpenMovies();
}

void CRendererHandle::SetTime(double seconds) {
  SetSceneObjectTimestamp(seconds);
  PostToRenderer(&CRendererHandle::RunSetTime, this, seconds);
}

void CRendererHandle::RunFrameStart(CRendererHandle* self, void* statsTarget) {
  self->renderSide_.frameStartMs = GetMillisecondsSinceStart();
  GetResourceMgr().FinalizePendingResources(kFinalizeQueueRender, -1.0);
  // The scene views' statistics go back to their built-in record (statsTarget, null).
  SetFrameStatsTarget(static_cast<SceneFrameStats*>(statsTarget));
  GetRendererRenderSide().BeginFrame(self->renderSide_.time);
}

bool CRendererHandle::BeginFrame() {
  if (released_) return false;
  const uint32_t now = GetMillisecondsSinceStart();
  lastFrameMs_ = now - previousFrameStartMs_;
  // The render thread finishes the previous frame, so the game thread runs at most one frame
  // ahead; meanwhile the threads waiting to post have their turn.
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  if (ring.IsProducer()) ring.Sync(false);
  previousFrameStartMs_ = now;
  SubmitPendingModelRenderUpdates();
  FlipCustomDrawMemory();
  // The client may have changed "DrawShadows" since the last frame: the render thread's copy follows.
  PollDrawShadowsSetting();
  PostToRenderer(&CRendererHandle::RunFrameStart, this, static_cast<void*>(nullptr));
  return true;
}

bool CRendererHandle::EndFrame() {
  PostToRenderer(+[] { GetRendererRenderSide().EndFrame(); });
  return true;
}

void CRendererHandle::RunPresent(CRendererHandle* self, uint8_t flags) {
  RecordSceneBeforePresent(GetRenderFrameCount());
  self->deviceLost_.store(GetRendererRenderSide().PresentFindsDeviceLost(flags), std::memory_order_release);
}

bool CRendererHandle::Present(uint8_t flags) {
  if (released_) return false;
  PostToRenderer(&CountRenderFrame, lastFrameMs_);
  PostToRenderer(&CRendererHandle::RunPresent, this, flags);
  PacePresent();
  LogMeasuredHardwareReportWhenDue();
  return true;
}

void CRendererHandle::SetPresentClock(PresentClock clock) { pacer_ = CPresentPacer(clock); }

void CRendererHandle::PacePresent() {
  const CRenderDevice& device = GetRenderDevice();
  const bool vsync = device.GetDevice() != nullptr && device.GetPresentParameters().presentationInterval !=
                                                          devicekit::presentinterval::kImmediate;
  if (!vsync || device.PresentWaitsForVerticalBlank()) {
    // Unpaced presents (or paced by the display itself): a later switch back to pacing starts
    // from its own first present.
    pacer_.Restart();
    return;
  }
  const uint32_t rate = GetAdapterList().GetDesktopMode().refreshRate;
  pacer_.SetRefreshInterval(rate != 0 ? 1.0 / static_cast<double>(rate) : kDefaultRefreshInterval);
  pacer_.WaitForRefresh();
}

void CRendererHandle::ReleaseDevice() {
  if (released_) return;
  released_ = true;
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  ring.ClaimProducer();
  ring.Sync(false);
  IRenderServiceSteps& steps = GetRenderServiceSteps();
  steps.ReleaseResetResources();
  steps.EndStateMachineDevice();
}

bool CRendererHandle::RestoreDevice() {
  if (!released_) return true;
  IRenderServiceSteps& steps = GetRenderServiceSteps();
  // A refused restore keeps the device released: nothing is drawn with it, and the next restore
  // tries again instead of answering success for a device that was never reset.
  if (!steps.RestoreDevice()) return false;
  released_ = false;
  steps.BeginStateMachineDevice(IsRendererThreaded());
  // The reset device is usable: the loss the last present found is over.
  deviceLost_.store(false, std::memory_order_release);
  return true;
}

void CRendererHandle::OnDeviceCreated() {
  released_ = false;
  deviceLost_.store(false, std::memory_order_release);
  pacer_.Restart();
}

}  // namespace qv
