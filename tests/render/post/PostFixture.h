// The post passes over real render-target sets on the null device (NullRenderDevice.h), with the
// post effects' makers installed, their shared blocks made, and a recording back end
// (RecordingPostBackend.h) in place of the state machine and the draw primitives. The view set
// is 64 x 32, so the effect targets are 16 x 8 (a quarter), 4 x 2 (a sixteenth) and 1 x 1 (a
// sixty-fourth, rounded up to 1).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/render/post/PostBlocks.h"
#include "engine/render/post/PostConstants.h"
#include "engine/render/post/PostEffects.h"
#include "engine/render/post/PostSettings.h"
#include "engine/render/post/PostTargets.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/render/view/RenderStateMachine.h"
#include "tests/render/post/RecordingPostBackend.h"
#include "tests/render/targets/NullRenderDevice.h"

namespace qv::test {

inline constexpr uint32_t kViewWidth = 64;
inline constexpr uint32_t kViewHeight = 32;

class PostTest : public NullRenderDeviceTest {
 protected:
  void SetUp() override {
    NullRenderDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    InstallPostEffectGroupMakers();
    ASSERT_TRUE(InitAmbientOcclusion());
    ASSERT_TRUE(InitVelocityPass());
    ASSERT_TRUE(InitBloom());
    // Every switch the chain reads, off; each test turns on what it shows.
    params.switches[2] = 0;
    params.switches[3] = 0;
    ASSERT_TRUE(view.Build(RigidTransform{}, ViewPair{1.0f, 0.5f}, ViewPair{}, PixelRect{0, 0, 64, 32},
                           ViewMode::kPerspective, 1.0f, 5000.0f));
  }

  void TearDown() override {
    set.Reset();
    GetAmbientOcclusionConsoleVar().Set(true);
    ShutdownBloom();
    ShutdownVelocityPass();
    ShutdownAmbientOcclusion();
    SetPostEffectGroupMakers(PostEffectGroupMakers{});
    NullRenderDeviceTest::TearDown();
  }

  // Makes the view set with the flags, labels it and its effect targets, and binds it.
  void MakeView(uint32_t flags, uint32_t width = kViewWidth, uint32_t height = kViewHeight) {
    ASSERT_TRUE(CreateRenderTargetSet(width, height, flags, devicekit::Format::A8R8G8B8, set.Slot()));
    backend.labels[set.Get()] = "view";
    if (CAmbientOcclusionTargets* ao = GetAmbientOcclusionTargets(*set); ao != nullptr) {
      for (int i = 0; i < 3; ++i) backend.labels[ao->occlusion[i]] = "ao" + std::to_string(i);
      backend.labels[ao->depth] = "aoDepth";
      backend.labels[ao->small] = "aoSmall";
    }
    if (CBloomTargets* bloom = GetBloomTargets(*set); bloom != nullptr) {
      for (int i = 0; i < 4; ++i) {
        const std::string name = i < 3 ? "bloom" + std::to_string(i) : std::string("radial");
        backend.labels[bloom->levels[i].first] = name + "a";
        backend.labels[bloom->levels[i].second] = name + "b";
      }
    }
    backend.bound = set.Get();
  }

  PostView View() const { return PostView{set.Get(), &params, &view}; }

  RecordingPostBackend backend;
  RenderSceneParams params;
  CViewState view;
  SetHolder set;
};

}  // namespace qv::test
