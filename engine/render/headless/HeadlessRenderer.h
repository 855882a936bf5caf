// The headless renderer: the engine's renderer until the renderer's front end arrives. It is the
// video glue over the render device and presents frames that only clear the back buffer.
//
// Contract
// - Registered as "IRenderer.Default" (class "CHeadlessRenderer"); a renderer registered later
//   under the same name takes over.
// - The video glue (main thread) reaches the renderer's start-up through the three hooks of
//   RendererHookTable (engine/render/thread/RendererStart.h):
//   - SetVideoMode: the request is the settings, the main game window's SDL window (none while
//     the device runs headless, DeviceRunsHeadless) and its tool-control flag. The first call
//     restores and raises the window (unless under tool control) and calls the create hook
//     (refused: kVideoCreateFailed). Later calls suspend rendering, release the device
//     (ReleaseDevice), call the reset hook and restore the device (RestoreDevice); either
//     refused: kVideoRestoreFailed, rendering stays suspended and the device released. On
//     success the result (the adapter's device name, the mode's size) is written back to the
//     client's "DeviceName" (text), "ScreenWidth" and "ScreenHeight" (numbers), becomes the
//     current settings, and rendering resumes (after a reset with a wake-up of the render
//     thread). Only one renderer runs at a time: a second one's first SetVideoMode is refused.
//   - ShutdownVideo: when created, suspends rendering, calls the destroy hook (StopRenderer) and
//     zeroes the current settings. So does the destructor of a renderer that created one.
//   - RestoreVideo: kVideoRestoreFailed before the first SetVideoMode or when the device cannot
//     be restored; else rendering resumes with a wake-up: 0.
//   - ReleaseVideo: only while rendering is active: tells the listener OnVideoReleased, suspends
//     rendering and releases the device.
//   - Suspending: rendering inactive, the listener told OnRenderingSuspended, the ring drained
//     (the render thread idles). Resuming: an optional wake-up post, rendering active, the
//     listener told OnRenderingResumed.
//   - ReleaseDevice (once until restored): sets the released flag, syncs (giving the ring's
//     producer side up meanwhile), then releases the device resources that do not survive a
//     reset and ends the state machine's device state. RestoreDevice (true at once unless
//     released): restores the device (release, reset with the held presentation, rebuild),
//     clears the flag and begins the state machine's device state again. When the device
//     refuses it answers false and stays released, so that nothing draws with the device and
//     the next restore tries again. A successful restore also clears the device-lost flag: the
//     device is usable again.
// - Present first syncs as a frame start does (when the calling thread owns the ring): the
//   render thread finishes the previous frame, and the ring's producer side goes meanwhile to
//   every thread waiting to post. While released it answers false and posts nothing. Otherwise
//   it posts the frame: on the render thread (inline while the ring is single-threaded) the
//   resources of queue 1 are finalised without time limit, the frame is counted
//   (RenderThreadReport.h) and, while a device exists, its scene begins, the back buffer is
//   cleared to the frame clear colour (a stand-in, see SetFrameClearColour), the scene ends and
//   the device presents; a present that found the device lost sets the device-lost flag that
//   IsDeviceLost reads (any thread), a present that shows clears it.
// - Pacing: with vsync (the settings' byte) Present returns only once a 60 Hz refresh interval
//   has passed since the previous present (PresentPacer.h): the GL device cannot wait for a
//   refresh on Xvfb, SDL's offscreen driver or EGL surfaceless, and the main loop must not spin
//   a core. A device present that did wait for a refresh already made that time pass, so the
//   pacer then sleeps no more. Vsync off: no wait.
// - World-model render objects post their commands through the process render command ring
//   (GetRenderCommandQueue), whose commands keep each scene object's state; nothing is drawn.
// - User interface: its texture manager (HeadlessUITextures.h) exists from construction until
//   ShutdownVideo and again after the next SetVideoMode; the stored UI hook is told each change.
//   DrawUIMovie records the frames the movie and its text layers captured (the last 64 draws).
//
// Threads: main thread only (it owns the ring's producer side), except IsDeviceLost.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/render/headless/HeadlessUITextures.h"
#include "engine/render/headless/PresentPacer.h"
#include "engine/render/headless/Renderer.h"
#include "engine/render/thread/RendererStart.h"

namespace qv {

class CHeadlessRenderer final : public IRenderer {
 public:
  // clock: what the present's pacing waits with (tests give a fake one).
  explicit CHeadlessRenderer(PresentClock clock = DefaultPresentClock());
  ~CHeadlessRenderer() override;

  const char* GetClassName() const override { return "CHeadlessRenderer"; }

  void Sync() override;
  bool IsDeviceLost() const override { return deviceLost_.load(std::memory_order_acquire); }
  void SetTime(uint32_t frameMs, double gameSeconds) override;
  bool Present(uint8_t flags) override;
  int32_t SetVideoMode(const DeviceSettings& settings) override;
  void ReleaseVideo() override;
  int32_t RestoreVideo() override;
  void ShutdownVideo() override;
  const DeviceSettings& GetDeviceSettings() const override { return settings_; }
  bool IsRenderingActive() const override { return active_; }
  bool IsWindowed() const override;
  void SetVideoStateListener(IVideoStateListener* listener) override { listener_ = listener; }
  void SetFrameClearColour(uint32_t argb) override { clearColour_ = argb; }
  void CreateWorldModelRenderObject(const SceneObjectDesc& desc, IRenderObject*& out) override;

  void SetUIRenderCallback(UIRenderCallback callback, void* userValue) override;
  void DrawUIMovie(uikit::IMovie* movie, CUIMovie* wrapper) override;

  // The renderer handle's device release and restore (see the contract).
  void ReleaseDevice();
  bool RestoreDevice();
  bool IsDeviceReleased() const { return released_; }

  const CHeadlessUITextureManager& GetUITextures() const { return uiTextures_; }
  const std::vector<HeadlessUIDrawRecord>& GetUIDraws() const { return uiDraws_; }
  void ClearUIDraws() { uiDraws_.clear(); }

  uint32_t GetLastFrameMs() const { return frameMs_; }
  double GetLastGameSeconds() const { return gameSeconds_; }
  uint32_t GetFrameClearColour() const { return clearColour_; }

 private:
  // The frame Present posts (render thread, or inline).
  static void RunFrame(CHeadlessRenderer* renderer, uint32_t clearColour);

  void SuspendRendering();
  void ResumeRendering(bool wake);
  void WriteBackSettings(const DeviceSettings& result);
  void SetUITexturesAvailable(bool available);
  void TellUIHook();

  DeviceSettings settings_;
  CHeadlessUITextureManager uiTextures_;
  UIRenderCallback uiCallback_ = nullptr;
  void* uiUserValue_ = nullptr;
  bool uiTexturesAvailable_ = true;
  std::vector<HeadlessUIDrawRecord> uiDraws_;
  CPresentPacer pacer_;
  RendererHooks hooks_;
  IVideoStateListener* listener_ = nullptr;
  bool active_ = false;
  bool created_ = false;
  bool released_ = false;
  bool inSetVideoMode_ = false;
  // Written by the frames on the render thread (and by a restore while the render thread idles).
  std::atomic<bool> deviceLost_{false};
  uint32_t clearColour_ = 0;
  uint32_t frameMs_ = 0;
  double gameSeconds_ = 0.0;
};

}  // namespace qv
