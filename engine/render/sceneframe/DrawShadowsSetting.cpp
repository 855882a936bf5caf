#include "engine/render/sceneframe/DrawShadowsSetting.h"

#include <atomic>

#include "engine/render/settings/RendererClientValues.h"

namespace qv {

namespace {

std::atomic<bool> g_renderCopy{true};

}  // namespace

void PollDrawShadowsSetting() {
  // Posting through the ring comes with the pipeline; until then the copy is set in place.
  SetDrawShadowsCopy(GetRendererClientValues().GetValueString("DrawShadows") == "1");
}

bool IsDrawShadowsOn() { return g_renderCopy.load(std::memory_order_relaxed); }

void SetDrawShadowsCopy(bool on) { g_renderCopy.store(on, std::memory_order_relaxed); }

}  // namespace qv
