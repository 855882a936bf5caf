// The light passes on the renderer's device over the null back-end: the set is bound in the light
// accumulation layout and back in its own, the stencil cleared after each group, and every render
// state the light passes change is back as it was afterwards.
#include <vector>

#include "engine/render/lighting/DeferredLights.h"
#include "engine/render/lighting/LightPassDevice.h"
#include "engine/render/renderer/RenderSceneParams.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/sceneframe/RenderScene.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "tests/render/batch/FakeBatchBackend.h"
#include "tests/render/lighting/LightingTestSupport.h"
#include "tests/render/sceneframe/SceneFrameFixture.h"
#include "tests/render/targets/NullRenderDevice.h"

namespace qv::test {
namespace {

using devicekit::RenderState;
using devicekit::null::Call;
using devicekit::null::CallKind;

// Holds the producer role of the render command queue around each test. The constructor body
// claims it after the scene context member is built, and the destructor body releases it before
// that member is destroyed, so the claim covers SetUp, the test and TearDown.
class DeferredLightsDevice : public NullRenderDeviceTest {
 protected:
  DeferredLightsDevice() { GetRenderCommandQueue().ClaimProducer(); }
  ~DeferredLightsDevice() override { GetRenderCommandQueue().ReleaseProducer(); }

  // Reads the depth, cull, blend, stencil and colour-write states in a fixed order, so two results
  // can be compared element by element.
  std::vector<uint32_t> States() const {
    std::vector<uint32_t> values;
    for (RenderState state :
         {RenderState::ZEnable, RenderState::ZWriteEnable, RenderState::ZFunc, RenderState::CullMode,
          RenderState::AlphaBlendEnable, RenderState::SrcBlend, RenderState::DestBlend,
          RenderState::StencilEnable, RenderState::ColorWriteEnable}) {
      // A recognisable start value, so a read that writes nothing leaves no random word in the
      // vector.
      uint32_t value = 0xDEADu;
      device->GetRenderState(state, &value);
      values.push_back(value);
    }
    return values;
  }

  CScopedSceneContext scene;
};

// Binds the set in layout 3, runs two lights that each close a group, and checks from the device
// log and the states that the pass hands the device back as it got it.
TEST_F(DeferredLightsDevice, BindsLayoutOneClearsTheStencilPerGroupAndRestoresEverything) {
  SetHolder set;
  ASSERT_TRUE(CreateRenderTargetSet(64, 64, target_flags::kDepth | target_flags::kSceneBuffers,
                                    devicekit::Format::A8R8G8B8, set.Slot()));
  const BoundTargetRecord record{TRenderRef<CRenderTargetSet>(set.Get()), 64, 64, IntPair{}};
  ASSERT_TRUE(BindTargetSet(record, 3, 0));
  // Taken after the bind and before the pass, so the comparison at the end is against the states
  // the pass inherited.
  const std::vector<uint32_t> before = States();

  CScenePointLight a(PointAt(Vec3{-5, 0, 10}));
  CScenePointLight b(PointAt(Vec3{5, 0, 10}));
  RenderSceneParams params;
  CDeviceLightPassDevice lightDevice(record, PixelRect{0, 0, 64, 64});
  DeferredLightPass pass;
  pass.params = &params;
  pass.device = &lightDevice;
  // Throws away the calls logged by the set-up, so that the next TakeLog returns the pass's own
  // calls and the counts below hold.
  TakeLog();
  // Neither light's material is loaded here: nothing draws, but the groups and binds still run.
  RenderDeferredLightLists(pass, {EntryOf(a, 1), EntryOf(b, 1)}, {}, kLightSelectorDefault);
  const std::vector<Call> log = TakeLog();

  // With both materials absent no light opens a marker of its own, and the empty second list opens
  // none either. What remains is the outer group and the first list's, matched by two ends.
  std::vector<std::string> markers;
  for (const Call& call : CallsOf(log, CallKind::BeginMarker)) markers.push_back(call.text);
  EXPECT_EQ(markers, (std::vector<std::string>{"Lighting", "Lighting.FirstList"}));
  EXPECT_EQ(CallsOf(log, CallKind::EndMarker).size(), 2u);
  const std::vector<Call> clears = CallsOf(log, CallKind::Clear);
  ASSERT_EQ(clears.size(), 2u) << "after the first light's group and after the list";
  for (const Call& clear : clears) EXPECT_EQ(clear.args[1], 0x4u) << "the stencil only";
  EXPECT_FALSE(CallsOf(log, CallKind::SetRenderTarget).empty());
  EXPECT_EQ(set->GetBoundLayout(), 3) << "bound back in the layout it had";
  EXPECT_EQ(States(), before);
  // Drops the binding while the local set it refers to still exists.
  ForgetTargetSetBinding(record);
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// The scene renderer's lighting member in a view of the state machine.
class SceneRendererLights : public SceneFrameTest {
 protected:
  // The same claim and release of the queue as in the fixture above, here over the scene frame
  // fixture that supplies the state machine and the deferred target.
  SceneRendererLights() { GetRenderCommandQueue().ClaimProducer(); }
  ~SceneRendererLights() override { GetRenderCommandQueue().ReleaseProducer(); }

  CScopedSceneContext scene;
};

// Calls the renderer twice with empty light lists: first with the default scene parameters, then
// with an ambient colour, which alone is enough to make the pass bind its target and open its
// group.
TEST_F(SceneRendererLights, NothingAtAllWithoutLightsOrAmbientAndOneLightingGroupWithAmbient) {
  BindTarget(deferred.Get());
  SetPerspective(RigidTransform());
  SceneViewSettings settings;
  SceneViewSettings::Build(settings, 0, {}, RenderSceneParams(), Machine().GetView(), Machine().GetTarget());
  FakeBatchBackend backend;
  CRenderScene renderer(backend);
  LightList first;
  LightList second;
  // Read before either call, as the layout the second call must return to.
  const int32_t layout = deferred->GetBoundLayout();
  TakeLog();
  renderer.RenderDeferredLights(settings, first, second, kLightSelectorDefault);
  // TakeLog also empties the log, so the second call below is judged on its own calls.
  EXPECT_TRUE(TakeLog().empty());

  settings.scene.ambientColour = Vec3{0.25f, 0.25f, 0.25f};
  renderer.RenderDeferredLights(settings, first, second, kLightSelectorDefault);
  const std::vector<Call> log = TakeLog();
  const std::vector<Call> markers = CallsOf(log, CallKind::BeginMarker);
  ASSERT_EQ(markers.size(), 1u) << "the ambient material is not loaded here";
  EXPECT_EQ(markers[0].text, "Lighting");
  EXPECT_FALSE(CallsOf(log, CallKind::SetRenderTarget).empty());
  EXPECT_EQ(deferred->GetBoundLayout(), layout);
}

}  // namespace
}  // namespace qv::test
