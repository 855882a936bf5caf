// The post effects on the renderer itself: the process's render state machine inside a view of a
// set with every effect group, over the null device, without materials (so nothing draws). Each
// effect moves the binding through its targets and must leave the view's set bound in the view.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/render/post/PostBlocks.h"
#include "engine/render/post/PostConstants.h"
#include "engine/render/post/PostEffects.h"
#include "engine/render/post/PostSettings.h"
#include "engine/render/post/PostTargets.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/render/thread/RenderStandInSteps.h"
#include "engine/render/view/RenderStateMachine.h"
#include "tests/render/targets/NullRenderDevice.h"

namespace qv {
namespace {

// The state machine belongs to the whole process, so this fixture has to hand it back as new,
// whatever state a test stopped in.
class PostRendererTest : public test::NullRenderDeviceTest {
 protected:
  void SetUp() override {
    NullRenderDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    InstallPostEffectGroupMakers();
    ASSERT_TRUE(InitAmbientOcclusion() && InitVelocityPass() && InitBloom());
  }
  void TearDown() override {
    CRenderStateMachine& machine = GetRenderStateMachine();
    // A failed assertion can leave the machine inside a view or a frame, so the device is ended
    // from any state. The assignment then clears what the machine still remembers, before the set
    // it may refer to is released.
    machine.EndDeviceFromAnyState();
    machine = CRenderStateMachine();
    set.Reset();
    ShutdownBloom();
    ShutdownVelocityPass();
    ShutdownAmbientOcclusion();
    SetPostEffectGroupMakers(PostEffectGroupMakers{});
    NullRenderDeviceTest::TearDown();
  }
  test::SetHolder set;
};

TEST_F(PostRendererTest, EveryEffectLeavesTheViewSetBoundInTheView) {
  const uint32_t flags = target_flags::kDepth | target_flags::kLastFrame | target_flags::kBloom |
                         target_flags::kVelocity | target_flags::kAmbientOcclusion;
  ASSERT_TRUE(CreateRenderTargetSet(64, 32, flags, devicekit::Format::A8R8G8B8, set.Slot()));
  CRenderStateMachine& machine = GetRenderStateMachine();
  // The machine moves one level at a time, from device to frame to target to view, and each step
  // needs the one before it.
  ASSERT_TRUE(machine.BeginDevice(0));
  ASSERT_TRUE(machine.BeginFrame(1.0));
  ASSERT_TRUE(machine.SetTarget(set.Get(), 0, 0, IntPair{}, 0));
  ASSERT_TRUE(machine.SetPerspectiveView(RigidTransform{}, 1.2f, 0.9f, NormalisedRect{}, 1.0f, 1000.0f));

  RenderSceneParams params;
  BloomSettings bloom;
  bloom.enable = true;
  bloom.radialBlur = true;
  WriteBloomSettings(params, bloom);
  SetBloomConstants(params);
  VignetteSettings vignette;
  vignette.enable = true;
  WriteVignetteSettings(params, vignette);
  // Turns on camera motion blur so that the velocity pass runs. Its marker is among those looked
  // for below.
  params.cameraMotionBlur = 1;
  const PostView view{set.Get(), &params, &machine.GetView()};

  // Empties the log, because the set-up above has already bound a target and the check below must
  // see only the effects' own calls.
  TakeLog();
  ComputeAmbientOcclusion(view);
  ApplyAmbientOcclusion(view);
  RenderPostChain(view);
  const std::vector<devicekit::null::Call> log = TakeLog();
  EXPECT_FALSE(CallsOf(log, devicekit::null::CallKind::SetRenderTarget).empty())
      << "the effects bind their own targets";
  // The passes' markers reach the device, each closed.
  std::vector<std::string> markers;
  for (const devicekit::null::Call& call : CallsOf(log, devicekit::null::CallKind::BeginMarker)) {
    markers.push_back(call.text);
  }
  EXPECT_EQ(CallsOf(log, devicekit::null::CallKind::EndMarker).size(), markers.size());
  // These are looked for by presence, not by order, so passes may be rearranged without breaking
  // the test. A missing name means that its pass did not run.
  for (const char* name : {"Post.AmbientOcclusion", "Post.AmbientOcclusion.DepthDownscale", "Post.Bloom",
                           "Post.Bloom.Downsample0", "Post.RadialBlur.Filter", "Post.Bloom.Blend",
                           "Post.Velocity", "Post.DepthOfField.Apply"}) {
    EXPECT_NE(std::find(markers.begin(), markers.end(), name), markers.end()) << name;
  }
  // The machine must still be inside the view, not merely back in the frame, so that the caller
  // can go on drawing.
  EXPECT_EQ(machine.GetState(), RenderMachineState::kViewSet);
  EXPECT_EQ(machine.GetTarget().set.Get(), set.Get());
  // The layout is checked as well as the set, because a pass could bind the right set again with a
  // different layout.
  EXPECT_EQ(set->GetBoundLayout(), 0);
}

TEST(PostRendererStart, StartMakesTheBlocksAndInstallsTheMakersAndStopReleasesTheBlocks) {
  // Starts without makers, so a group created further down proves that the start steps installed
  // them.
  SetPostEffectGroupMakers(PostEffectGroupMakers{});
  IRenderServiceSteps& steps = GetStandInRenderServiceSteps();
  const PostEffectBlock blocks[] = {PostEffectBlock::kBloom, PostEffectBlock::kVelocityPass,
                                    PostEffectBlock::kAmbientOcclusion};
  for (PostEffectBlock block : blocks) EXPECT_TRUE(steps.CreatePostEffectBlock(block));
  EXPECT_NE(GetBloomBlock(), nullptr);
  EXPECT_NE(GetVelocityBlock(), nullptr);
  EXPECT_NE(GetAmbientOcclusionBlock(), nullptr);
  // The group is made and destroyed while the blocks exist and the makers are installed.
  // Destroying it takes the same kind it was made with.
  CPostEffectGroup* group = CreatePostEffectGroup(PostEffectGroupKind::kVelocity, 8, 8);
  EXPECT_NE(group, nullptr) << "the sets' makers are the post effects'";
  DestroyPostEffectGroup(PostEffectGroupKind::kVelocity, group);
  for (PostEffectBlock block : blocks) steps.ReleasePostEffectBlock(block);
  EXPECT_EQ(GetBloomBlock(), nullptr);
  EXPECT_EQ(GetVelocityBlock(), nullptr);
  EXPECT_EQ(GetAmbientOcclusionBlock(), nullptr);
  // Leaves no makers behind for tests that run later in the same process.
  SetPostEffectGroupMakers(PostEffectGroupMakers{});
}

}  // namespace
}  // namespace qv
