// The scene renderer's shadow stage on the renderer's device over the null back-end: a view of a
// target set with a four-slot shadow map clears one slot per cascade inside its marker, fills the
// shadow-light table with the cascades and resolves them into the mask; an outdoor shadow distance
// at the view's near distance gives neither.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/render/drawprim/DrawPrimRenderer.h"
#include "engine/render/lighting/DeferredLightsPass.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/sceneframe/RenderScene.h"
#include "engine/render/sceneframe/SceneViewSettings.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/render/view/RenderStateMachine.h"
#include "engine/render/world/RenderWorld.h"
#include "tests/render/batch/FakeBatchBackend.h"
#include "tests/render/targets/NullRenderDevice.h"

namespace qv::test {
namespace {

using devicekit::null::Call;
using devicekit::null::CallKind;

// Runs CRenderScene's cascade pass and mask pass on the null device and compares the recorded
// calls with a table of two shadow distances. SetUp takes the render state machine from device to
// frame to target to view, and Settings reads that view back when it builds the scene's settings.
// TearDown unwinds the same states in reverse order. The call log accumulates between reads, so
// the test empties it just before the two passes and reads it just after them.
class ShadowStage : public NullRenderDeviceTest {
 protected:
  // The claim spans SetUp, the test body and TearDown, because gtest runs the constructor before
  // the first and the destructor after the last. The members are outside it: they are built before
  // this body and destroyed after the release.
  ShadowStage() { GetRenderCommandQueue().ClaimProducer(); }
  ~ShadowStage() override { GetRenderCommandQueue().ReleaseProducer(); }

  void SetUp() override {
    NullRenderDeviceTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so without this check
    // the steps below would go on after the failure.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(CreateRenderTargetSet(
        64, 48, target_flags::kDepth | target_flags::kSceneBuffers | target_flags::kShadowMaps,
        devicekit::Format::A8R8G8B8, set.Slot()));
    // Four slots of 256 lie side by side, which gives the viewport x values 0, 256, 512 and 768 in
    // the table below.
    ASSERT_TRUE(set->SetShadowMapSize(256, 4));
    CRenderStateMachine& machine = GetRenderStateMachine();
    ASSERT_TRUE(machine.BeginDevice(1));
    ASSERT_TRUE(machine.BeginFrame(1.0));
    ASSERT_TRUE(machine.SetTarget(set.Get(), 0, 0, IntPair{}, 0));
    ASSERT_TRUE(machine.SetPerspectiveView(RigidTransform(), 1.5f, 1.2f, NormalisedRect{}, 0.5f, 1000.0f));
  }

  void TearDown() override {
    CRenderStateMachine& machine = GetRenderStateMachine();
    // Each step tests the state the previous one leads to, so the unwinding also works when SetUp
    // stopped halfway. EXPECT rather than ASSERT keeps a failed step from skipping the release of
    // the set.
    if (machine.GetState() == RenderMachineState::kViewSet) EXPECT_TRUE(machine.EndView());
    if (machine.GetState() == RenderMachineState::kTargetBound) EXPECT_TRUE(machine.EndTarget(0));
    if (machine.GetState() == RenderMachineState::kInFrame) EXPECT_TRUE(machine.EndFrame());
    if (machine.GetState() == RenderMachineState::kDeviceReady) EXPECT_TRUE(machine.EndDevice());
    set.Reset();
    NullRenderDeviceTest::TearDown();
  }

  SceneViewSettings Settings(float shadowDistance) {
    RenderSceneParams scene;
    scene.outdoorLight.enable = 1;
    scene.outdoorLight.cascadeCount = 4;
    scene.outdoorLight.shadowDistance = shadowDistance;
    scene.outdoorLight.direction = {0.2f, -1.0f, 0.1f};
    SceneViewParams viewParams;
    SceneViewSettings settings;
    const BoundTargetRecord record{TRenderRef<CRenderTargetSet>(set.Get()), 64, 48, IntPair{}};
    SceneViewSettings::Build(settings, 0, viewParams, scene, GetRenderStateMachine().GetView(), record);
    return settings;
  }

  CScopedSceneContext context;
  CDrawPrimRenderer drawPrim;  // the mask's full-screen pass goes through it
  SetHolder set;
};

TEST_F(ShadowStage, CascadesTakeTheirSlotsAndResolveIntoTheMask) {
  struct Case {
    float shadowDistance;
    std::vector<std::string> markers;
    std::vector<uint32_t> slotViewports;  // x of each 256-wide viewport
    uint32_t tableCount;
  };
  const Case cases[] = {
      {200.0f,
       {"Shadows.Cascade0", "Shadows.Cascade1", "Shadows.Cascade2", "Shadows.Cascade3", "Shadows.Mask"},
       {0, 256, 512, 768},
       4},
      {0.5f, {}, {}, 0},
  };
  for (const Case& c : cases) {
    FakeBatchBackend backend;
    CRenderScene renderer(backend, &GetRenderWorld());
    const SceneViewSettings settings = Settings(c.shadowDistance);
    renderer.ResetShadowLights();
    // Drops what was logged so far, so that the next TakeLog holds the calls of the two passes
    // alone.
    TakeLog();
    renderer.RenderShadowCascades(settings, 0.5f, 1000.0f, GetFirstLightList());
    renderer.RenderShadowMask(settings);
    const std::vector<Call> log = TakeLog();
    std::vector<std::string> markers;
    for (const Call& call : CallsOf(log, CallKind::BeginMarker)) markers.push_back(call.text);
    EXPECT_EQ(markers, c.markers) << c.shadowDistance;
    EXPECT_EQ(CallsOf(log, CallKind::EndMarker).size(), c.markers.size());
    std::vector<uint32_t> slots;
    for (const Call& call : CallsOf(log, CallKind::SetViewport)) {
      // Arguments 2 and 3 are width and height. Viewports of another size, such as one for the 64
      // x 48 target, are not cascade slots and are left out.
      if (call.args[2] == 256u && call.args[3] == 256u) slots.push_back(call.args[0]);
    }
    EXPECT_EQ(slots, c.slotViewports) << c.shadowDistance;
    EXPECT_EQ(renderer.ShadowLights().count, c.tableCount) << c.shadowDistance;
    if (c.tableCount != 0) {
      // The screen pass's own constants did not replace the mask's transform.
      Matrix4 toClip;
      std::memcpy(&toClip, shader_constants::k_mObjectToClip.GetValue(), sizeof toClip);
      EXPECT_EQ(std::memcmp(&toClip, &settings.view.worldToClip, sizeof toClip), 0);
      EXPECT_EQ(drawPrim.GetBeginCount(), 0u) << "the mask's bracket is closed again";
    }
  }
}

}  // namespace
}  // namespace qv::test
