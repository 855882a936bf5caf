// The process's renderer as tests drive it: the renderer handle and the video glue behind one
// object, with a present clock that never waits (or the test's), shut down when the object goes.
// Also draws the plainest frame through the interface: the back buffer cleared to a colour.
#pragma once

#include "engine/render/device/RenderDevice.h"
#include "engine/render/renderer/RendererHandle.h"
#include "engine/render/renderer/VideoGlue.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/view/RenderStateMachine.h"
#include "kits/device/DeviceTypes.h"

namespace qv::test {

inline PresentClock StillPresentClock() {
  return PresentClock{[] { return 0.0; }, [](uint32_t) {}};
}

class TestRenderer {
 public:
  explicit TestRenderer(PresentClock clock = StillPresentClock()) {
    GetRenderCommandQueue().ClaimProducer();
    handle.SetPresentClock(clock);
  }
  ~TestRenderer() {
    glue.ShutdownVideo();
    glue.SetVideoStateListener(nullptr);
    handle.SetPresentClock(DefaultPresentClock());
  }
  TestRenderer(const TestRenderer&) = delete;
  TestRenderer& operator=(const TestRenderer&) = delete;

  operator IRenderer&() { return handle; }
  IRenderer* operator&() { return &handle; }

  int32_t SetVideoMode(const DeviceSettings& settings) { return glue.SetVideoMode(settings); }
  void ReleaseVideo() { glue.ReleaseVideo(); }
  int32_t RestoreVideo() { return glue.RestoreVideo(); }
  void ShutdownVideo() { glue.ShutdownVideo(); }
  const DeviceSettings& GetDeviceSettings() const { return glue.GetDeviceSettings(); }
  bool IsRenderingActive() const { return glue.IsRenderingActive(); }
  bool IsWindowed() const { return glue.IsWindowed(); }
  void SetVideoStateListener(IVideoStateListener* listener) { glue.SetVideoStateListener(listener); }

  bool Present(uint8_t flags) { return handle.Present(flags); }
  void Sync() { handle.Sync(); }
  bool IsDeviceLost() const { return handle.IsDeviceLost(); }
  void ReleaseDevice() { handle.ReleaseDevice(); }
  bool RestoreDevice() { return handle.RestoreDevice(); }
  bool IsDeviceReleased() const { return handle.IsDeviceReleased(); }
  void DrawUIMovie(uikit::IMovie* movie, CUIMovie* wrapper) { handle.DrawUIMovie(movie, wrapper); }

  // A frame of the back buffer cleared to the colour, then the present.
  bool DrawClearedFrame(uint32_t colour) {
    if (!handle.BeginFrame()) return false;
    handle.BeginTarget(nullptr, 0, 0, nullptr, 0);
    handle.BeginScreenView(NormalisedRect{});
    handle.Clear(devicekit::clear::kTarget, colour);
    handle.EndView();
    handle.EndTarget(0);
    handle.EndFrame();
    return handle.Present(0);
  }

  CRendererHandle& handle = GetRendererHandle();
  IVideoGlue& glue = GetVideoGlue();
};

}  // namespace qv::test
