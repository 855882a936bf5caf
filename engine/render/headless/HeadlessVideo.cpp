// The headless renderer's video glue: video modes, release and restore of the device around a
// loss or a mode change, suspending and resuming rendering (HeadlessRenderer.h).
#include "engine/app/window/GameWindow.h"
#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/headless/HeadlessRenderer.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/thread/RenderServiceSteps.h"
#include "engine/render/thread/RenderThreadSetting.h"
#include "engine/render/settings/RendererClientValues.h"

namespace qv {

namespace {

RendererRequest MakeRequest(const DeviceSettings& settings) {
  RendererRequest request;
  request.settings = settings;
  request.settings.deviceName[DeviceSettings::kNameSize - 1] = '\0';
  request.settings.link = nullptr;
  WindowHandle window = GetMainGameWindow();
  // A device without a display renders without a window.
  request.window = DeviceRunsHeadless() ? nullptr : GetSdlWindow(window);
  request.toolControl = IsGameWindowToolControlled(window);
  return request;
}

}  // namespace

int32_t CHeadlessRenderer::SetVideoMode(const DeviceSettings& settings) {
  DeviceSettings result;
  result.SetDefaults();
  const RendererRequest request = MakeRequest(settings);
  bool wake = false;
  if (created_) {
    SuspendRendering();
    ReleaseDevice();
    if (!hooks_.reset(request, result) || !RestoreDevice()) {
      return kVideoRestoreFailed;
    }
    wake = true;
  } else {
    if (!request.toolControl) {
      WindowHandle window = GetMainGameWindow();
      RestoreGameWindow(window);
      RaiseGameWindow(window);
    }
    settings_.SetDefaults();
    if (!hooks_.create(request, result)) {
      return kVideoCreateFailed;
    }
    created_ = true;
    released_ = false;
    deviceLost_.store(false, std::memory_order_release);
  }
  WriteBackSettings(result);
  settings_ = result;
  ResumeRendering(wake);
  SetUITexturesAvailable(true);
  return 0;
}

bool CHeadlessRenderer::IsWindowed() const {
  if (!created_) return true;
  const devicekit::PresentParameters& present = GetRenderDevice().GetPresentParameters();
  // A device that is gone or was never made counts as windowed: it holds no screen.
  return GetRenderDevice().GetDevice() == nullptr || present.windowed != 0;
}

void CHeadlessRenderer::WriteBackSettings(const DeviceSettings& result) {
  IRendererClientValues& values = GetRendererClientValues();
  values.SetValueString("DeviceName", result.deviceName);
  values.SetValueFloat("ScreenWidth", static_cast<float>(result.width));
  values.SetValueFloat("ScreenHeight", static_cast<float>(result.height));
}

void CHeadlessRenderer::ShutdownVideo() {
  if (created_) {
    SuspendRendering();
    hooks_.destroy();
    settings_ = DeviceSettings();
    settings_.width = 0;
    settings_.height = 0;
    settings_.vsync = 0;
    created_ = false;
    released_ = false;
  }
  active_ = false;
  SetUITexturesAvailable(false);
}

int32_t CHeadlessRenderer::RestoreVideo() {
  if (!created_) return kVideoRestoreFailed;
  if (!RestoreDevice()) return kVideoRestoreFailed;
  ResumeRendering(true);
  return 0;
}

void CHeadlessRenderer::ReleaseVideo() {
  if (!active_) return;
  if (listener_ != nullptr) listener_->OnVideoReleased();
  SuspendRendering();
  ReleaseDevice();
}

void CHeadlessRenderer::SuspendRendering() {
  active_ = false;
  if (listener_ != nullptr) listener_->OnRenderingSuspended();
  // The render thread idles from here: the device is the main thread's until rendering resumes.
  HandDeviceToMainThread();
}

void CHeadlessRenderer::ResumeRendering(bool wake) {
  if (wake) GetRenderCommandQueue().PostEmpty();
  active_ = true;
  if (listener_ != nullptr) listener_->OnRenderingResumed();
}

void CHeadlessRenderer::ReleaseDevice() {
  if (released_) return;
  released_ = true;
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  ring.ClaimProducer();
  ring.Sync(false);
  IRenderServiceSteps& steps = GetRenderServiceSteps();
  steps.ReleaseResetResources();
  steps.EndStateMachineDevice();
}

bool CHeadlessRenderer::RestoreDevice() {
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

}  // namespace qv
