/*
 * Drives the UI kit's layer and 2D renderer on the render thread. The public calls that change
 * state check the thread first, repost themselves if it is the wrong one, and so touch the members
 * without a lock. Create fills the layer and 2D renderer together, and the draw and device-reset
 * calls depend on created_ being set. The free functions publish one instance through an atomic
 * pointer, which the ring's idle hook and the batch count read.
 */
#include "engine/render/ui/UIRenderer.h"

#include <functional>
#include <thread>

#include "engine/render/device/RenderDevice.h"
#include "engine/render/dynamic/PostToRenderThread.h"
#include "engine/render/ring/RenderCommandQueue.h"

namespace qv {

namespace {

std::atomic<CUIRenderer*> g_renderer{nullptr};
// Batches of renderers already gone.
std::atomic<uint64_t> g_pastBatches{0};

bool OnRenderThread() { return GetRenderCommandQueue().IsRenderThread(); }

// std::thread::id has no numeric value to hand out, so its hash stands in for one.
uint64_t CallingThreadId() { return std::hash<std::thread::id>{}(std::this_thread::get_id()); }

void ProcessDeferredReleasesOnIdle() {
  if (CUIRenderer* renderer = GetUIRenderer()) renderer->ProcessDeferredReleases();
}

}  // namespace

CUIRenderer::CUIRenderer(uikit::IKitRendererFactory& factory) : factory_(factory) {}

CUIRenderer::~CUIRenderer() {
  // The UI manager's image creator holds the layer's texture manager: tell it that it goes.
  if (created_ && callback_ != nullptr) callback_(nullptr, userValue_);
  // Must come before the layer is dropped: GetBatchesDrawn reads the layer and gives 0 without
  // one, which would lose this renderer's share of the process total.
  g_pastBatches.fetch_add(GetBatchesDrawn(), std::memory_order_relaxed);
  // Dropped by hand, the 2D renderer before the layer it was made over. Left to member
  // destruction, releases_ and resolver_, declared later, would be destroyed before the layer that
  // was given them.
  renderer2D_ = nullptr;
  layer_ = nullptr;
}

uint64_t CUIRenderer::GetBatchesDrawn() const { return layer_ ? layer_->BatchesDrawn() : 0; }

void CUIRenderer::Create() {
  if (!OnRenderThread()) {
    RunOnRenderThread(this, &CUIRenderer::Create);
    return;
  }
  if (created_) return;
  uikit::TRef<uikit::IRenderLayer> layer = factory_.CreateLayer(releases_);
  if (!layer) return;
  const CRenderDevice& device = GetRenderDevice();
  uikit::SRendererParams params;
  params.device = device.GetDevice();
  params.presentParameters = device.GetPresentParameters();
  params.flags = 1;
  params.threadId = CallingThreadId();
  params.buffers = uikit::CreateRenderBufferManager();
  params.resolver = &resolver_;
  if (!layer->Init(params)) return;
  uikit::TRef<uikit::I2DRenderer> renderer = factory_.Create2DRenderer(*layer);
  if (!renderer) return;
  // Members are set only once both objects exist, so created_ implies a layer and a 2D renderer;
  // an early return above leaves nothing half made.
  layer_ = std::move(layer);
  renderer2D_ = std::move(renderer);
  created_ = true;
  if (callback_ != nullptr) callback_(layer_->GetTextureManager(), userValue_);
}

void CUIRenderer::OnDeviceLost() {
  if (!OnRenderThread()) {
    RunOnRenderThread(this, &CUIRenderer::OnDeviceLost);
    return;
  }
  if (!created_) return;
  paused_ = true;
  layer_->PrepareForReset();
}

void CUIRenderer::OnDeviceRestored() {
  if (!OnRenderThread()) {
    RunOnRenderThread(this, &CUIRenderer::OnDeviceRestored);
    return;
  }
  if (!created_) {
    Create();
    return;
  }
  if (paused_) {
    layer_->RestoreAfterReset();
    paused_ = false;
  }
}

void CUIRenderer::DrawMovie(const UIMovieView& view) {
  if (!OnRenderThread()) {
    RunOnRenderThread(this, &CUIRenderer::DrawMovie, view);
    return;
  }
  if (!created_ || !renderer2D_ || paused_) return;
  if (needsBegin_) {
    // A failed Begin skips this draw and leaves needsBegin_ set, so the next draw tries again.
    if (!layer_->Begin()) return;
    needsBegin_ = false;
  }
  renderer2D_->BeginFrame();
  if (view.hasSecondary && view.secondaryFirst.frame) renderer2D_->Display(view.secondaryFirst);
  if (view.main.frame) renderer2D_->Display(view.main);
  if (view.hasSecondary && view.secondarySecond.frame) renderer2D_->Display(view.secondarySecond);
  renderer2D_->EndFrame();
}

void CUIRenderer::SetRenderCallback(UIRendererCallback callback, void* userValue) {
  if (!OnRenderThread()) {
    RunOnRenderThread(this, &CUIRenderer::SetRenderCallback, callback, userValue);
    return;
  }
  callback_ = callback;
  userValue_ = userValue;
  if (callback_ != nullptr && created_) callback_(layer_->GetTextureManager(), userValue_);
}

void CUIRenderer::SetProfileMode(uint64_t mode) {
  if (!OnRenderThread()) {
    RunOnRenderThread(this, &CUIRenderer::SetProfileMode, mode);
    return;
  }
  // A mode set before the layer exists is dropped, not kept for Create.
  if (layer_) layer_->SetProfileMode(mode);
}

void CUIRenderer::ProcessDeferredReleases() {
  if (!created_) return;
  releases_.ReleaseQueued();
}

CUIRenderer* GetUIRenderer() { return g_renderer.load(std::memory_order_acquire); }

bool CreateUIRendererService(uikit::IKitRendererFactory& factory) {
  // Removes any earlier renderer first, so a repeated call replaces it rather than leaking it.
  ForgetUIRendererService();
  auto* renderer = new CUIRenderer(factory);
  renderer->Create();
  g_renderer.store(renderer, std::memory_order_release);
  GetRenderCommandQueue().SetIdleHook(&ProcessDeferredReleasesOnIdle);
  return true;
}

void ForgetUIRendererService() {
  // The pointer is cleared before the delete, so later lookups get null; a second call finds null
  // and returns.
  CUIRenderer* renderer = g_renderer.exchange(nullptr, std::memory_order_acq_rel);
  if (renderer == nullptr) return;
  GetRenderCommandQueue().SetIdleHook(nullptr);
  delete renderer;
}

uint64_t GetUIBatchesDrawn() {
  const CUIRenderer* renderer = GetUIRenderer();
  return g_pastBatches.load(std::memory_order_relaxed) + (renderer != nullptr ? renderer->GetBatchesDrawn() : 0);
}

}  // namespace qv
