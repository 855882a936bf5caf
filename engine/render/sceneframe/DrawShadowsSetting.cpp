#include "engine/render/sceneframe/DrawShadowsSetting.h"

#include <atomic>
#include <optional>

#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/settings/RendererClientValues.h"

namespace qv {

namespace {

std::atomic<bool> g_renderCopy{true};
// Main thread: the value last handed to the render thread.
std::optional<bool> g_lastPosted;

void CopyDrawShadows(bool on) { g_renderCopy.store(on, std::memory_order_relaxed); }

}  // namespace

void PollDrawShadowsSetting() {
  const bool on = GetRendererClientValues().GetValueString("DrawShadows") == "1";
  if (g_lastPosted == on) return;
  CRenderCommandQueue* ring = FindRenderCommandQueue();
  if (ring == nullptr || ring->IsRenderThread()) {
    // No render thread to hand it to (or this is it): the copy is set in place.
    CopyDrawShadows(on);
    g_lastPosted = on;
    return;
  }
  const bool borrowed = !ring->IsProducer();
  if (borrowed) ring->ClaimProducer();
  const bool built = ring->PostCall(&CopyDrawShadows, on);
  const bool posted = ring->Kick() && built;
  if (borrowed) ring->ReleaseProducer();
  // A refused post is tried again at the next poll.
  if (posted) g_lastPosted = on;
}

bool IsDrawShadowsOn() { return g_renderCopy.load(std::memory_order_relaxed); }

void SetDrawShadowsCopy(bool on) { CopyDrawShadows(on); }

void ForgetPostedDrawShadows() { g_lastPosted.reset(); }

}  // namespace qv
