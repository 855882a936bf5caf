// The headless renderer: the engine's renderer when there is no device (tests, headless runs).
// It keeps the video state the engine asks about and draws nothing.
//
// Contract
// - Registered as "IRenderer.Default" (class "CHeadlessRenderer"); a device renderer registered
//   later under the same name takes over.
// - It is the video glue of the renderer's start-up (engine/render/thread/RendererStart.h): the
//   first SetVideoMode calls the create hook (StartRenderer: the device, the renderer's resource
//   kinds and, threaded, "Render Thread"; refused: kVideoCreateFailed), later ones drain the ring
//   and call the reset hook (refused: kVideoRestoreFailed, rendering stays suspended);
//   ShutdownVideo calls the destroy hook (StopRenderer), and so does the destructor of a renderer
//   that started one. Only one renderer runs at a time: a second one's first SetVideoMode is
//   refused while another is started.
// - SetVideoMode stores the settings and makes rendering active; ReleaseVideo (while active) tells
//   the listener and makes it inactive; RestoreVideo makes it active again and tells the
//   listener; ShutdownVideo makes it inactive without telling anyone. The device is never lost;
//   Sync waits until the render thread has run every posted command (giving the ring's producer
//   side up meanwhile to any thread waiting for it); SetTime keeps the last values for the
//   program's report.
// - World-model render objects post their commands through the process render command ring
//   (GetRenderCommandQueue), whose commands keep each scene object's state; nothing is drawn.
// - Present first syncs as a frame start does (when the calling thread owns the ring): it waits
//   until the render thread has run everything posted before, so the game runs at most one frame
//   ahead, and gives the ring's producer side meanwhile to every thread waiting to post. Then it
//   posts the frame: on the render thread it finalises the resources of queue 1 without time
//   limit and counts the frame (RenderThreadReport.h). While the ring is single-threaded
//   (before the first SetVideoMode, after ShutdownVideo) the frame runs at once.
// - Present draws nothing, but with vsync requested (the default settings ask for it) it waits
//   for the refresh interval of a 60 Hz display since the previous present (PresentPacer.h), as
//   a device's vsync would: without it a game presenting every frame would spin a core. Vsync
//   off: no wait. While the video is released it answers false, posts no frame and waits for
//   nothing.
// - User interface: its texture manager (HeadlessUITextures.h) exists from construction until
//   ShutdownVideo and again after the next SetVideoMode; the stored UI hook is told each change.
//   DrawUIMovie records the frames the movie and its text layers captured (the last 64 draws).
//
// Threads: main thread only (it owns the ring's producer side).
#pragma once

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
  bool IsDeviceLost() const override { return false; }
  void SetTime(uint32_t frameMs, double gameSeconds) override;
  bool Present(uint8_t flags) override;
  int32_t SetVideoMode(const DeviceSettings& settings) override;
  void ReleaseVideo() override;
  int32_t RestoreVideo() override;
  void ShutdownVideo() override;
  const DeviceSettings& GetDeviceSettings() const override { return settings_; }
  bool IsRenderingActive() const override { return active_; }
  void SetVideoStateListener(IVideoStateListener* listener) override { listener_ = listener; }
  void CreateWorldModelRenderObject(const SceneObjectDesc& desc, IRenderObject*& out) override;

  void SetUIRenderCallback(UIRenderCallback callback, void* userValue) override;
  void DrawUIMovie(uikit::IMovie* movie, CUIMovie* wrapper) override;

  const CHeadlessUITextureManager& GetUITextures() const { return uiTextures_; }
  const std::vector<HeadlessUIDrawRecord>& GetUIDraws() const { return uiDraws_; }
  void ClearUIDraws() { uiDraws_.clear(); }

  uint32_t GetLastFrameMs() const { return frameMs_; }
  double GetLastGameSeconds() const { return gameSeconds_; }

 private:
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
  uint32_t frameMs_ = 0;
  double gameSeconds_ = 0.0;
};

}  // namespace qv
