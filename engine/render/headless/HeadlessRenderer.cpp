#include "engine/render/headless/HeadlessRenderer.h"

#include "engine/render/object/RenderObjectHandle.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/thread/RenderThreadReport.h"
#include "engine/resource/core/ResourceMgr.h"
#include "engine/ui/UIMovie.h"

namespace qv {

namespace {

// The render thread's frame: renderer kinds of resources are finalised there without a time
// limit.
void RunHeadlessFrame() {
  GetResourceMgr().FinalizePendingResources(kFinalizeQueueRender, -1.0);
  CountRenderFrame();
}

}  // namespace

CHeadlessRenderer::CHeadlessRenderer(PresentClock clock) : pacer_(clock) { RendererHookTable(hooks_); }

CHeadlessRenderer::~CHeadlessRenderer() {
  // A renderer dropped without ShutdownVideo must not leave its render thread running.
  if (created_) hooks_.destroy();
}

void CHeadlessRenderer::Sync() { GetRenderCommandQueue().Sync(false); }

void CHeadlessRenderer::SetTime(uint32_t frameMs, double gameSeconds) {
  frameMs_ = frameMs;
  gameSeconds_ = gameSeconds;
}

bool CHeadlessRenderer::Present(uint8_t /*flags*/) {
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  // The frame starts as a device renderer's does: the render thread finishes the previous frame,
  // and meanwhile the ring goes to every thread waiting to post (loader and game-module threads).
  // The main thread owns the ring from the client's start-up on; without this turn those threads
  // would wait until shutdown.
  if (ring.IsProducer()) ring.Sync(false);
  if (created_ && !active_) return false;  // released: no frame to run, nothing to show or pace
  ring.PostCall(&RunHeadlessFrame);
  ring.Kick();
  if (settings_.vsync == 0) {
    // Unpaced presents: a later switch back to vsync starts from its own first present.
    pacer_.Restart();
    return true;
  }
  pacer_.WaitForRefresh();
  return true;
}

int32_t CHeadlessRenderer::SetVideoMode(const DeviceSettings& settings) {
  RendererRequest request;
  request.settings = settings;
  request.window = nullptr;
  DeviceSettings result;
  result.SetDefaults();
  if (created_) {
    // The device is reset only while the render thread is idle.
    GetRenderCommandQueue().Flush();
    if (!hooks_.reset(request, result)) {
      active_ = false;
      return kVideoRestoreFailed;
    }
  } else if (!hooks_.create(request, result)) {
    return kVideoCreateFailed;
  }
  settings_ = settings;
  settings_.deviceName[DeviceSettings::kNameSize - 1] = '\0';
  created_ = true;
  active_ = true;
  if (!uiTexturesAvailable_) {
    uiTexturesAvailable_ = true;
    TellUIHook();
  }
  return 0;
}

void CHeadlessRenderer::ReleaseVideo() {
  if (!active_) return;
  if (listener_ != nullptr) listener_->OnVideoReleased();
  active_ = false;
}

int32_t CHeadlessRenderer::RestoreVideo() {
  if (!created_) return kVideoRestoreFailed;
  if (!active_) {
    active_ = true;
    if (listener_ != nullptr) listener_->OnRenderingResumed();
  }
  return 0;
}

void CHeadlessRenderer::ShutdownVideo() {
  if (created_) hooks_.destroy();
  active_ = false;
  created_ = false;
  if (uiTexturesAvailable_) {
    uiTexturesAvailable_ = false;
    TellUIHook();
  }
}

void CHeadlessRenderer::SetUIRenderCallback(UIRenderCallback callback, void* userValue) {
  uiCallback_ = callback;
  uiUserValue_ = userValue;
  if (callback != nullptr && uiTexturesAvailable_) TellUIHook();
}

void CHeadlessRenderer::TellUIHook() {
  if (uiCallback_ != nullptr) uiCallback_(uiTexturesAvailable_ ? &uiTextures_ : nullptr, uiUserValue_);
}

void CHeadlessRenderer::DrawUIMovie(uikit::IMovie* movie, CUIMovie* wrapper) {
  if (movie == nullptr) return;
  constexpr size_t kKeptDraws = 64;
  if (uiDraws_.size() >= kKeptDraws) uiDraws_.erase(uiDraws_.begin());
  HeadlessUIDrawRecord record;
  record.wrapper = wrapper;
  record.movie = movie->CapturedFrame();
  CUITextManager* text = wrapper != nullptr ? wrapper->GetTextManager() : nullptr;
  if (text != nullptr) {
    if (uikit::ITextManager* layer = text->GetKitLayer(true)) record.firstTextLayer = layer->CapturedFrame();
    if (uikit::ITextManager* layer = text->GetKitLayer(false))
      record.secondTextLayer = layer->CapturedFrame();
  }
  uiDraws_.push_back(std::move(record));
}

void CHeadlessRenderer::CreateWorldModelRenderObject(const SceneObjectDesc& desc, IRenderObject*& out) {
  IRenderObject* made = CWorldModelRenderObject::Create(GetRenderCommandQueue(), desc);
  if (out != nullptr) out->Release();
  out = made;
}

QV_REGISTER_INTERFACE(CHeadlessRenderer, "IRenderer.Default");

}  // namespace qv
