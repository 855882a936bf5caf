/*
 * Builds the surroundings of a draw-primitive test in dependency order and takes them down again.
 * Build() makes the buffers, effects, system resources and target set, then has Reach() climb the
 * process-wide state machine to a screen view. Tests move between states with Reach() and
 * DropTo(), one step at a time. Unwind() reports brackets left open, closes them, drops to idle
 * and only then releases what the draws used.
 */
#include "tests/render/drawprim/DrawPrimScene.h"

#include "engine/render/debug/DebugLineBatch.h"
#include "engine/render/dynamic/DynamicBufferManager.h"
#include "engine/render/dynamic/VertexLayoutCache.h"
#include "engine/render/system/SystemResources.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/render/thread/RenderStandInSteps.h"

namespace qv::test {

void DrawPrimScene::Build(const std::map<uint32_t, tools::EffectPayloadDescription>& replacedEffects) {
  // Set before the first ASSERT, so that Unwind() also cleans up after a build that stopped
  // halfway.
  built_ = true;
  ASSERT_TRUE(GetDynamicBufferManager().Create());
  effects_ = std::make_unique<DrawPrimEffectResources>(replacedEffects);
  ASSERT_TRUE(effects_->AllLoaded());
  // Nothing else is loading: the wait ends at once.
  GetSystemResources().SetLoadWaitLimitMs(1000);
  ASSERT_TRUE(GetSystemResources().Init());
  ASSERT_TRUE(GetStandInRenderServiceSteps().InitDrawPrimitives());
  ASSERT_TRUE(CreateRenderTargetSet(kSceneSize, kSceneSize, target_flags::kDepth, devicekit::Format::A8R8G8B8,
                                    set_.Slot()));
  Reach(RenderMachineState::kViewSet);
}

// Only climbs: each step runs when the machine stands exactly one state below it, so from kInFrame
// only the target and the view are set. A machine already above the wanted state is left there and
// fails the last check.
void DrawPrimScene::Reach(RenderMachineState state) {
  CRenderStateMachine& machine = GetRenderStateMachine();
  const auto wanted = static_cast<uint32_t>(state);
  if (wanted >= 1 && machine.GetState() == RenderMachineState::kIdle) {
    ASSERT_TRUE(machine.BeginDevice(0));
  }
  if (wanted >= 2 && machine.GetState() == RenderMachineState::kDeviceReady) {
    ASSERT_TRUE(machine.BeginFrame(1.0));
  }
  if (wanted >= 3 && machine.GetState() == RenderMachineState::kInFrame) {
    ASSERT_TRUE(machine.SetTarget(set_.Get(), 0, 0, IntPair{}, 0));
  }
  if (wanted >= 4 && machine.GetState() == RenderMachineState::kTargetBound) {
    ASSERT_TRUE(machine.SetScreenView(NormalisedRect{}));
  }
  ASSERT_EQ(machine.GetState(), state);
}

void DrawPrimScene::DropTo(RenderMachineState state) {
  CRenderStateMachine& machine = GetRenderStateMachine();
  while (static_cast<uint32_t>(machine.GetState()) > static_cast<uint32_t>(state)) {
    bool ended = false;
    switch (machine.GetState()) {
      case RenderMachineState::kViewSet: ended = machine.EndView(); break;
      case RenderMachineState::kTargetBound: ended = machine.EndTarget(0); break;
      case RenderMachineState::kInFrame: ended = machine.EndFrame(); break;
      case RenderMachineState::kDeviceReady: ended = machine.EndDevice(); break;
      case RenderMachineState::kIdle: break;
    }
    // A refused end returns from here; without that the loop would never finish. The machine is
    // then still above the wanted state.
    ASSERT_TRUE(ended) << "the state machine refused to leave state " << static_cast<uint32_t>(machine.GetState());
  }
}

void DrawPrimScene::Unwind() {
  if (!built_) return;
  CDrawPrimRenderer& renderer = Renderer();
  // These checks do not stop the function, so the brackets are still closed below and the failure
  // stays with this test.
  EXPECT_EQ(renderer.GetPushCount(), 0u) << "a push stayed open";
  EXPECT_EQ(renderer.GetBeginCount(), 0u) << "a begin stayed open";
  EXPECT_EQ(CDebugLineBatch::GetLineModeDepth(), 0u) << "the line mode stayed entered";
  while (renderer.GetPushCount() > 0) renderer.PopState();
  while (renderer.GetBeginCount() > 0) renderer.End();
  while (CDebugLineBatch::GetLineModeDepth() > 0) CDebugLineBatch::LeaveLineMode();
  // The view's end draws what the debug batch still holds.
  DropTo(RenderMachineState::kIdle);
  // The renderer belongs to the process-wide handle and outlives the scene, so its selections are
  // put back by hand before the resources behind them go.
  renderer.ClearTexture();
  renderer.SetEffect(0);
  renderer.SetSpace(0);
  renderer.SetDepthMode(0);
  GetStandInRenderServiceSteps().ReleaseDrawPrimitives();
  GetSystemResources().Release();
  effects_.reset();
  set_.Reset();
  GetDynamicBufferManager().ReleaseAll();
  GetVertexLayoutCache().Free();
  built_ = false;
}

}  // namespace qv::test
