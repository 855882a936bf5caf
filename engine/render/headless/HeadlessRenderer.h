// The headless renderer: the engine's renderer until the renderer's front end arrives. It is the
// video glue over the render device, runs the game's frame, target and view brackets through the
// render state machine, and presents.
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
// - The back buffer's render-target set (flag kBackBuffer, the back buffer's size, colour
//   A8R8G8B8): made on the render thread by the first frame that needs it after the device was
//   made or restored, and released on the render thread whenever rendering is suspended (before
//   every device release, reset and stop; the command that hands the device's context to the main
//   thread releases it first). BeginTarget with a null set binds it.
// - Frames: BeginFrame (false while released) syncs as a frame start does (when the calling
//   thread owns the ring: the render thread finishes the previous frame, and the ring's producer
//   side goes meanwhile to every thread waiting to post), flips the custom-draw frame memory and
//   posts the frame start: queue 1 finalised without time limit, then
//   CRenderStateMachine::BeginFrame with the game seconds of the last SetTime. EndFrame,
//   BeginTarget, EndTarget, the views, EndView and Clear post their state-machine operations
//   (Renderer.h); BeginPerspectiveView also collects the custom-draw data for its camera.
// - Present: while released it answers false and posts nothing (a sync first, as below, when the
//   game opened no frame). When the game opened no frame since the last present, Present syncs as
//   a frame start does and posts a frame of its own: queue 1 finalised, then frame, back-buffer
//   target, full screen view, a clear to the frame clear colour, end view, end target, end frame.
//   Then, on the render thread (inline while the ring is single-threaded), the frame is counted
//   (RenderThreadReport.h), the render world's state is recorded for the run report
//   (SceneReport.h) and, when the state machine is back in its device-ready state (a game
//   that left a bracket open shows nothing), the device presents; a present that found the device
//   lost sets the device-lost flag that IsDeviceLost reads (any thread), a present that shows
//   clears it.
// - Pacing: with vsync (the settings' byte) Present returns only once a 60 Hz refresh interval
//   has passed since the previous present (PresentPacer.h): the GL device cannot wait for a
//   refresh on Xvfb, SDL's offscreen driver or EGL surfaceless, and the main loop must not spin
//   a core. A device whose presents wait for the display's vertical blank paces the frames itself
//   (the frame start's sync waits for it), and the pacer then stays out (it would hold a faster
//   display to 60 Hz). Vsync off: no wait.
// - LoadMaterial answers a new material reference (MaterialReference.h: the "mat" resource of the
//   name, loaded on request); ReleaseMaterial releases one (its last release is posted to the
//   render thread).
// - World-model render objects post their commands through the process render command ring
//   (GetRenderCommandQueue), whose commands keep each scene object's state; nothing is drawn.
// - SetSectionReference posts CRenderWorld::AddWorldRef (add non-zero) or ReleaseWorldRef of the
//   world id to the render world of the scene context (RenderWorld.h); it is posted in any state
//   (also while the device is released), so references stay in step with the client's worlds.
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
#include "engine/render/renderer/Renderer.h"
#include "engine/render/thread/RendererStart.h"
#include "engine/render/view/RenderStateMachine.h"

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
  void CreateWorldModelRenderObject(const SceneObjectDesc& desc, CSceneRenderableHandle*& out) override;
  void SetSectionReference(uint32_t worldId, uint8_t add) override;

  bool BeginFrame() override;
  bool EndFrame() override;
  bool BeginTarget(CRenderTargetSet* set, int32_t layout, uint32_t flags, const IntPair* origin,
                   uint8_t extra) override;
  bool EndTarget(uint32_t flags) override;
  bool GetTargetSize(uint32_t* width, uint32_t* height) override;
  bool BeginPerspectiveView(const RigidTransform& camera, float fovX, float fovY, const NormalisedRect& rect,
                            float nearZ, float farZ) override;
  bool BeginOrthoView(const RigidTransform& camera, const ViewPair& halfSize, const NormalisedRect& rect,
                      float nearZ, float farZ) override;
  bool BeginScreenView(const NormalisedRect& rect) override;
  bool EndView() override;
  bool Clear(uint32_t flags, uint32_t colour) override;
  CMaterialReference* LoadMaterial(const char* name) override;
  void ReleaseMaterial(CMaterialReference* material) override;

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
  // Render thread (or while it idles): the back buffer's set, null while none is made.
  CRenderTargetSet* GetBackBufferSet() const { return backBufferSet_; }

 private:
  // Render thread, or inline. The back buffer's set, made when missing; null without a device or
  // when it cannot be made.
  CRenderTargetSet* BackBufferSet();
  static void RunFrameStart(double seconds);
  static void RunSetTarget(CHeadlessRenderer* renderer, TRenderRef<CRenderTargetSet> set, int32_t layout,
                           uint32_t flags, IntPair origin, uint8_t extra);
  static void RunClear(uint32_t flags, uint32_t colour);
  // The frame a present draws when the game drew none.
  void DrawOwnFrame(uint32_t clearColour, double seconds);
  // What Present posts (render thread, or inline).
  static void RunPresent(CHeadlessRenderer* renderer, bool ownFrame, uint32_t clearColour, double seconds);
  // Before the main thread works on the device: the back buffer's set goes, then the device's
  // context is handed over.
  static void RunSuspend(CHeadlessRenderer* renderer);
  // Posts RunSuspend and drains the ring.
  void HandDeviceToMainThread();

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
  // Written by the frames on the render thread (and by a restore while the render thread idles).
  std::atomic<bool> deviceLost_{false};
  uint32_t clearColour_ = 0;
  uint32_t frameMs_ = 0;
  double gameSeconds_ = 0.0;
  // A BeginFrame was posted since the last present.
  bool frameOpened_ = false;
  uint32_t targetWidth_ = 0;
  uint32_t targetHeight_ = 0;
  // Render-thread data (the main thread touches it only while the render thread idles).
  CRenderTargetSet* backBufferSet_ = nullptr;
};

}  // namespace qv
