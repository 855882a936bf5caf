// CUIRenderer: the render thread's glue over the UI kit's renderer (kits/ui/render/KitRenderer.h).
// It creates the kit's rendering layer over the engine's device and a two-dimensional renderer
// over the layer, draws movie views, pauses around device resets, switches the kit's profiling
// views from the console and owns the queue of kit objects that must die on the render thread.
//
// Contract
// - One renderer per started renderer: CreateUIRendererService (the render-service step, on the
//   render thread during start-up) makes it and installs ProcessDeferredReleases as the ring's
//   idle hook; ForgetUIRendererService (the stop step, main thread, ring single-threaded) removes
//   the hook and destroys it. GetUIRenderer answers it, null before start and after stop.
// - Create: when not yet created, the layer (its release queue: the deferred-release list) is
//   initialised with {the device, its present parameters, 1, the calling thread's id, a new
//   render-buffer manager, the engine-texture resolver}, then the 2D renderer is made over it;
//   either failing leaves the renderer not created (the first OnDeviceRestored tries again). Once
//   created, a stored render callback is called with the layer's texture manager.
// - DrawMovie(view): nothing unless created, with a 2D renderer, and not paused; the layer's first
//   successful Begin must come first (tried again on each draw until it succeeds). Then one frame:
//   the secondary record's first tree, the main tree, the secondary record's second tree, each
//   only when the view holds a capture of it (UIMovieView.h).
// - SetRenderCallback(callback, user value): stores both; a non-null callback is called at once
//   when the renderer is created. The destructor calls a stored callback with null when the
//   renderer was created: the texture manager it handed out goes with it.
// - OnDeviceLost: when created, paused and the layer prepares for the reset. OnDeviceRestored:
//   not created: Create; else when paused, the layer recovers and the pause ends.
// - SetProfileMode: the layer's profiling view (KitRenderer.h: kProfileBatches, kProfileOverdraw).
//   The console commands "Render.UI.ClearRenderProfiler", "Render.UI.ProfileBatch" and
//   "Render.UI.ProfileOverdraw" set 0, the batch view and the overdraw view.
// - ProcessDeferredReleases: only when created; empties the deferred-release list.
//
// Threads: the render thread. Create, OnDeviceLost, OnDeviceRestored, DrawMovie,
// SetRenderCallback and SetProfileMode called on another thread post themselves through the
// process ring (run inline while it is single-threaded) and return at once. The renderer
// handle's commands (RendererHandle.h) call DrawMovie(MakeUIMovieView(movie, wrapper)) (the view
// made on the game thread) and SetRenderCallback(callback, user value). GetUIRenderer and
// GetUIBatchesDrawn: any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/render/ui/UIDeferredReleaseList.h"
#include "engine/render/ui/UITextureResolver.h"
#include "engine/ui/UIMovieView.h"
#include "kits/ui/render/KitRenderer.h"

namespace qv {

// The callback the UI manager gives (the same shape as the renderer interface's).
using UIRendererCallback = void (*)(uikit::ITextureManager* textures, void* userValue);

class CUIRenderer {
 public:
  explicit CUIRenderer(uikit::IKitRendererFactory& factory = uikit::GetKitRendererFactory());
  ~CUIRenderer();
  CUIRenderer(const CUIRenderer&) = delete;
  CUIRenderer& operator=(const CUIRenderer&) = delete;

  void Create();
  void OnDeviceLost();
  void OnDeviceRestored();
  void DrawMovie(const UIMovieView& view);
  void SetRenderCallback(UIRendererCallback callback, void* userValue);
  void SetProfileMode(uint64_t mode);
  void ProcessDeferredReleases();

  bool IsCreated() const { return created_; }
  bool IsPaused() const { return paused_; }
  bool NeedsBegin() const { return needsBegin_; }
  uikit::IRenderLayer* GetLayer() const { return layer_.Get(); }
  CUIDeferredReleaseList& GetDeferredReleases() { return releases_; }
  // The layer's batches so far (0 without one).
  uint64_t GetBatchesDrawn() const;

 private:
  bool created_ = false;
  bool needsBegin_ = true;
  bool paused_ = false;
  uikit::TRef<uikit::I2DRenderer> renderer2D_;
  uikit::TRef<uikit::IRenderLayer> layer_;
  CUIDeferredReleaseList releases_;
  UIRendererCallback callback_ = nullptr;
  void* userValue_ = nullptr;
  uikit::IKitRendererFactory& factory_;
  CUITextureResolver resolver_;
};

// The process's renderer, or null.
CUIRenderer* GetUIRenderer();
// The render-service steps (RenderServiceSteps.h: CreateUIRenderer and ForgetUIRenderer).
// Create answers true: a renderer whose kit could not be made yet is made at the next restore.
bool CreateUIRendererService(uikit::IKitRendererFactory& factory = uikit::GetKitRendererFactory());
void ForgetUIRendererService();
// Batches drawn by every UI renderer of the process so far (for run reports). Any thread.
uint64_t GetUIBatchesDrawn();

}  // namespace qv
