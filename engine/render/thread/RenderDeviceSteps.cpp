// The device steps of the default render services: the renderer's one device (RenderDevice.h).
#include "engine/render/customdraw/CustomDrawMemory.h"
#include "engine/render/device/FrameReport.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/device/RenderDeviceReport.h"
#include "engine/render/dynamic/DynamicBufferResetHandlers.h"
#include "engine/render/dynamic/VertexLayoutCache.h"
#include "engine/render/effect/EffectResetHandlers.h"
#include "engine/render/scenereport/SceneFrameReport.h"
#include "engine/render/scenereport/SceneReport.h"
#include "engine/render/scenereport/VisibilityWalkReport.h"
#include "engine/render/targets/TargetDeviceLists.h"
#include "engine/render/texture/TextureLoadReport.h"
#include "engine/render/thread/RenderStandInSteps.h"
#include "engine/render/ui/UIRenderer.h"
#include "engine/render/world/OcclusionQueryPool.h"

namespace qv {

namespace {

// Main-thread device work ends by giving the GL context up: the render thread takes it next.
class CContextHandBack {
 public:
  CContextHandBack() = default;
  ~CContextHandBack() { GetRenderDevice().ReleaseThreadContext(); }
  CContextHandBack(const CContextHandBack&) = delete;
  CContextHandBack& operator=(const CContextHandBack&) = delete;
};

// The UI renderer learns of resets after the device work (its calls post to the render thread).
void PauseUIRenderer() {
  if (CUIRenderer* ui = GetUIRenderer()) ui->OnDeviceLost();
}
void ResumeUIRenderer() {
  if (CUIRenderer* ui = GetUIRenderer()) ui->OnDeviceRestored();
}

}  // namespace

bool CStandInRenderServiceSteps::AllocateCustomDrawMemory() { return qv::AllocateCustomDrawMemory(); }

bool CStandInRenderServiceSteps::CreateDevice(const RendererRequest& request, bool windowed,
                                              DeviceSettings& out) {
  // The lists are in place before the device exists: its creation builds the dynamic buffers
  // through them, and every later reset releases and rebuilds what they name.
  InstallDynamicBufferResetHandlers();
  InstallTargetTextureResetHandlers();
  InstallEffectResetHandlers();
  InstallOcclusionQueryResetHandlers();
  CContextHandBack handBack;
  return GetRenderDevice().Create(request, windowed, out);
}

void CStandInRenderServiceSteps::ReleaseResetResources() {
  {
    CContextHandBack handBack;
    GetRenderDevice().OnLostDevice();
  }
  PauseUIRenderer();
}

bool CStandInRenderServiceSteps::ResetDevice(const RendererRequest& request, bool windowed,
                                             DeviceSettings& out) {
  CContextHandBack handBack;
  return GetRenderDevice().Reset(request, windowed, out);
}

void CStandInRenderServiceSteps::RestoreResetResources() {
  {
    CContextHandBack handBack;
    GetRenderDevice().OnResetDevice();
  }
  ResumeUIRenderer();
}

bool CStandInRenderServiceSteps::RestoreDevice() {
  bool reset = false;
  {
    CContextHandBack handBack;
    CRenderDevice& device = GetRenderDevice();
    device.OnLostDevice();
    reset = device.ResetSamePresentation();
    if (reset) device.OnResetDevice();
  }
  PauseUIRenderer();
  if (reset) ResumeUIRenderer();
  return reset;
}

void CStandInRenderServiceSteps::ReleaseDevice() {
  ReportRenderDeviceRun();
  ReportFrames();
  ReportScene();
  ReportVisibilityAlongWalk();
  ReportSceneFrame();
  ReportTextureLoads();
  ReleaseDeviceUnreported();
}

void CStandInRenderServiceSteps::ReleaseDeviceUnreported() {
  // Everything the renderer made in device memory goes before the device does: the shared vertex
  // layouts, then the reset lists' resources (dynamic buffers, target textures, ...).
  GetVertexLayoutCache().Free();
  CRenderDevice& device = GetRenderDevice();
  device.OnLostDevice();
  device.Release();
}

}  // namespace qv
