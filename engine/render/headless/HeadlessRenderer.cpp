#include "engine/render/headless/HeadlessRenderer.h"

#include "engine/render/object/RenderObjectHandle.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/resource/core/ResourceMgr.h"

namespace qv {

void CHeadlessRenderer::SetTime(uint32_t frameMs, double gameSeconds) {
  frameMs_ = frameMs;
  gameSeconds_ = gameSeconds;
}

bool CHeadlessRenderer::Present(uint8_t /*flags*/) {
  // Renderer kinds of resources are finalised by the render thread's frame, without a time
  // limit. Until a render thread exists, the headless renderer's present is that frame.
  GetResourceMgr().FinalizePendingResources(kFinalizeQueueRender, -1.0);
  if (created_ && !active_) return false;  // released: nothing to show, nothing to pace
  if (settings_.vsync == 0) {
    // Unpaced presents: a later switch back to vsync starts from its own first present.
    pacer_.Restart();
    return true;
  }
  pacer_.WaitForRefresh();
  return true;
}

int32_t CHeadlessRenderer::SetVideoMode(const DeviceSettings& settings) {
  settings_ = settings;
  settings_.deviceName[DeviceSettings::kNameSize - 1] = '\0';
  created_ = true;
  active_ = true;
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
  active_ = false;
  created_ = false;
}

void CHeadlessRenderer::CreateWorldModelRenderObject(const SceneObjectDesc& desc, IRenderObject*& out) {
  IRenderObject* made = CWorldModelRenderObject::Create(GetRenderCommandQueue(), desc);
  if (out != nullptr) out->Release();
  out = made;
}

QV_REGISTER_INTERFACE(CHeadlessRenderer, "IRenderer.Default");

}  // namespace qv
