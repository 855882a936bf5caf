#include "engine/app/RendererVideo.h"

#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/render/renderer/Renderer.h"
#include "engine/render/renderer/VideoGlue.h"

namespace qv {
namespace {

TInterfaceHolder<IRenderer> g_renderer("IRenderer.Default");

class CRendererVideo final : public IEntryVideo {
 public:
  void Sync() override { g_renderer->Sync(); }
  bool IsDeviceLost() override { return g_renderer->IsDeviceLost(); }

  // Only a device that is rendering is released, and only what was released here is restored:
  // before the game module has set a video mode there is nothing to give back.
  void ReleaseVideo() override {
    if (!GetVideoGlue().IsRenderingActive()) return;
    GetVideoGlue().ReleaseVideo();
    released_ = true;
  }
  bool RestoreVideo() override {
    if (!released_) return true;
    released_ = false;
    return GetVideoGlue().RestoreVideo() == 0;
  }

  bool IsWindowed() override { return GetVideoGlue().IsWindowed(); }
  bool TestCooperativeLevel() override { return !g_renderer->IsDeviceLost(); }

 private:
  bool released_ = false;
};

}  // namespace

IEntryVideo* GetRendererVideo() {
  static CRendererVideo video;
  return g_renderer.GetInterface() != nullptr ? &video : nullptr;
}

}  // namespace qv
