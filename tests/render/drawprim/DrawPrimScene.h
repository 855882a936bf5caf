// What the draw primitives need around them, built the way the renderer's start-up builds it on
// whichever device the test made: the dynamic buffers, the four draw-primitive effects (loaded
// resources, see DrawPrimEffects.h), the system resources, the draw primitives' start-up step
// (their shared state and the view-end flush of the debug lines), a 256 x 256 render-target set
// and the process's render state machine brought to a screen view over the whole set. The end
// unwinds all of it, so no state of one test reaches the next.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "engine/render/drawprim/DrawPrimHandle.h"
#include "engine/render/view/RenderStateMachine.h"
#include "tests/render/drawprim/DrawPrimEffects.h"
#include "tests/render/targets/SetHolder.h"

namespace qv::test {

inline constexpr uint32_t kSceneSize = 256;

class DrawPrimScene {
 public:
  // Call from the fixture's SetUp once the device exists; ASSERTs inside.
  void Build(const std::map<uint32_t, tools::EffectPayloadDescription>& replacedEffects = {});
  // From TearDown, before the device goes. Fails the test when a bracket stayed open.
  void Unwind();

  // The state machine from idle up to `state` (targets the scene's set, a screen view over it).
  void Reach(RenderMachineState state);
  // Down to `state` with the matching ends.
  void DropTo(RenderMachineState state);

  CDrawPrimRenderer& Renderer() { return GetDrawPrimHandle().GetRenderer(); }
  CRenderTargetSet* Set() const { return set_.Get(); }
  DrawPrimEffectResources& Effects() { return *effects_; }

 private:
  std::unique_ptr<DrawPrimEffectResources> effects_;
  SetHolder set_;
  bool built_ = false;
};

}  // namespace qv::test
