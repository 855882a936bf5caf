// The light-bake tool object the renderer hands out (CRendererHandle::GetLightBakeTool). The game
// module calls it on its own thread, but the tool draws through the device: each slot is posted to
// the render thread as one command and the caller waits for it, so the tool never overlaps a frame
// the render thread is drawing. On the render thread itself, or with a single-threaded ring, the
// slot runs at once.
#include <functional>

#include "engine/render/lightbake/LightBake.h"
#include "engine/render/renderer/RendererHandle.h"
#include "engine/render/ring/RenderCommandQueue.h"

namespace qv {

namespace {

void RunSlot(const std::function<void()>* body) { (*body)(); }

// Runs the body on the render thread and waits; false when the ring refused the command.
bool RunOnRenderThread(const std::function<void()>& body) {
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  if (ring.IsRenderThread()) {
    body();
    return true;
  }
  const bool owner = ring.IsProducer();
  if (!owner) ring.ClaimProducer();
  bool posted = ring.PostCall(&RunSlot, &body);
  posted = ring.Kick() && posted;
  if (posted && !ring.IsSingleThreadMode()) ring.Sync(true);
  if (!owner) ring.ReleaseProducer();
  return posted;
}

class CRendererLightBakeTool final : public CStaticLightVolumeBaker {
 public:
  LightBakeState* Create(uint32_t width, uint32_t height, uint32_t renderSize) override {
    LightBakeState* state = nullptr;
    RunOnRenderThread([&] { state = CStaticLightVolumeBaker::Create(width, height, renderSize); });
    return state;
  }
  void Sample(LightBakeState* state, const RenderSceneParams& params, float distance, float nearZ, float farZ,
              uint32_t vertexCount, const LightBakeVertex* vertices) override {
    RunOnRenderThread([&] {
      CStaticLightVolumeBaker::Sample(state, params, distance, nearZ, farZ, vertexCount, vertices);
    });
  }
  bool Write(LightBakeState* state, uint32_t dilationPasses, bool makeMips, const char* fileName) override {
    bool written = false;
    RunOnRenderThread(
        [&] { written = CStaticLightVolumeBaker::Write(state, dilationPasses, makeMips, fileName); });
    return written;
  }
  void Destroy(LightBakeState* state) override {
    if (state == nullptr) return;
    // Its target is a device resource: given back on the render thread.
    RunOnRenderThread([&] { CStaticLightVolumeBaker::Destroy(state); });
  }
};

}  // namespace

CStaticLightVolumeBaker* CRendererHandle::GetLightBakeTool() {
  static CRendererLightBakeTool tool;
  return &tool;
}

}  // namespace qv
