#include "engine/render/thread/RenderServiceSteps.h"

#include <atomic>

#include "engine/render/thread/RenderStandInSteps.h"

namespace qv {

namespace {
// Read by the render thread during start-up and by queue-1 finalisation; installed only while no
// renderer runs.
std::atomic<IRenderServiceSteps*> g_installedSteps{nullptr};
}  // namespace

IRenderServiceSteps& GetRenderServiceSteps() {
  IRenderServiceSteps* installed = g_installedSteps.load(std::memory_order_acquire);
  return installed != nullptr ? *installed : GetStandInRenderServiceSteps();
}

void SetRenderServiceSteps(IRenderServiceSteps* steps) {
  g_installedSteps.store(steps, std::memory_order_release);
}

const char* PostEffectBlockName(PostEffectBlock block) {
  switch (block) {
    case PostEffectBlock::kBloom:
      return "bloom";
    case PostEffectBlock::kVelocityPass:
      return "velocity pass";
    case PostEffectBlock::kAmbientOcclusion:
      return "ambient occlusion";
  }
  return "unknown";
}

}  // namespace qv
