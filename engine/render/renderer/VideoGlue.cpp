// The video glue over the renderer handle (VideoGlue.h).
#include "engine/render/renderer/VideoGlue.h"

#include "engine/app/window/GameWindow.h"
#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/hardware/HardwareReport.h"
#include "engine/render/renderer/RendererHandle.h"
#include "engine/render/renderer/RendererRenderSide.h"
#include "engine/render/renderer/RendererRunReport.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/settings/RendererClientValues.h"
#include "engine/render/thread/RendererStart.h"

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

// Before the main thread works on the device: the back buffer's set goes (its size follows the
// back buffer), then the device's context is handed over (the render thread takes it back with
// its next frame).
void RunSuspend() {
  ReleaseBackBufferTargetSet();
  GetRenderDevice().ReleaseThreadContext();
}

class CVideoGlue final : public IVideoGlue {
 public:
  CVideoGlue() { RendererHookTable(hooks_); }
  ~CVideoGlue() override {
    // A process that ends without ShutdownVideo must not leave its render thread running.
    if (created_) {
      HandDeviceToMainThread();
      hooks_.destroy();
    }
  }

  int32_t SetVideoMode(const DeviceSettings& settings) override {
    DeviceSettings result;
    result.SetDefaults();
    const RendererRequest request = MakeRequest(settings);
    CRendererHandle& renderer = GetRendererHandle();
    bool wake = false;
    bool started = false;
    if (created_) {
      SuspendRendering();
      renderer.ReleaseDevice();
      if (!hooks_.reset(request, result) || !renderer.RestoreDevice()) return kVideoRestoreFailed;
      wake = true;
    } else {
      if (!request.toolControl) {
        WindowHandle window = GetMainGameWindow();
        RestoreGameWindow(window);
        RaiseGameWindow(window);
      }
      settings_.SetDefaults();
      if (!hooks_.create(request, result)) return kVideoCreateFailed;
      created_ = true;
      started = true;
      renderer.OnDeviceCreated();
    }
    WriteBackSettings(result);
    settings_ = result;
    ResumeRendering(wake);
    // The user-interface renderer this start made hands its texture manager to the kept
    // callback; the one a stop destroyed told it first that its textures went.
    if (started) {
      renderer.OnUIRendererStarted();
      LogHardwareReportAtStart();
    }
    return 0;
  }

  void ReleaseVideo() override {
    if (!active_) return;
    if (listener_ != nullptr) listener_->OnVideoReleased();
    SuspendRendering();
    GetRendererHandle().ReleaseDevice();
  }

  int32_t RestoreVideo() override {
    if (!created_) return kVideoRestoreFailed;
    if (!GetRendererHandle().RestoreDevice()) return kVideoRestoreFailed;
    ResumeRendering(true);
    return 0;
  }

  void ShutdownVideo() override {
    if (created_) {
      SuspendRendering();
      // The ring is drained: what the render thread drew is counted in full.
      ReportRendererRun();
      hooks_.destroy();
      settings_ = DeviceSettings();
      settings_.width = 0;
      settings_.height = 0;
      settings_.vsync = 0;
      created_ = false;
      // A later SetVideoMode creates a device that was never released.
      if (GetRendererHandle().IsDeviceReleased()) GetRendererHandle().OnDeviceCreated();
    }
    active_ = false;
  }

  const DeviceSettings& GetDeviceSettings() const override { return settings_; }
  bool IsRenderingActive() const override { return active_; }
  bool IsWindowed() const override {
    if (!created_) return true;
    const CRenderDevice& device = GetRenderDevice();
    // A device that is gone or was never made counts as windowed: it holds no screen.
    return device.GetDevice() == nullptr || device.GetPresentParameters().windowed != 0;
  }
  void SetVideoStateListener(IVideoStateListener* listener) override { listener_ = listener; }

 private:
  void WriteBackSettings(const DeviceSettings& result) {
    IRendererClientValues& values = GetRendererClientValues();
    values.SetValueString("DeviceName", result.deviceName);
    values.SetValueFloat("ScreenWidth", static_cast<float>(result.width));
    values.SetValueFloat("ScreenHeight", static_cast<float>(result.height));
  }

  void SuspendRendering() {
    active_ = false;
    if (listener_ != nullptr) listener_->OnRenderingSuspended();
    // The render thread idles from here: the device is the main thread's until rendering resumes.
    HandDeviceToMainThread();
  }

  void ResumeRendering(bool wake) {
    if (wake) GetRenderCommandQueue().PostEmpty();
    active_ = true;
    if (listener_ != nullptr) listener_->OnRenderingResumed();
  }

  static void HandDeviceToMainThread() {
    CRenderCommandQueue& ring = GetRenderCommandQueue();
    ring.ClaimProducer();
    ring.PostCall(&RunSuspend);
    ring.Flush();
  }

  DeviceSettings settings_;
  RendererHooks hooks_;
  IVideoStateListener* listener_ = nullptr;
  bool active_ = false;
  bool created_ = false;
};

}  // namespace

IVideoGlue& GetVideoGlue() {
  static CVideoGlue glue;
  return glue;
}

}  // namespace qv
