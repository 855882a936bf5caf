// Scene renders posted through the renderer's interface reach the scene frame pipeline on the null
// device: the frame statistics count the view, its passes, its lights and its shadow slots, the
// run report's lines are fed from them, and a render outside a perspective or orthographic view
// is refused.
#include <gtest/gtest.h>

#include "engine/render/scenereport/SceneFrameReport.h"
#include "engine/render/scenereport/VisibilityWalkReport.h"
#include "tests/render/renderer/ArenaSceneFixture.h"

namespace qv::test {
namespace {

class RendererSceneViewTest : public ArenaSceneTest {
 protected:
  void SetUp() override {
    ClearSceneFrameReport();
    ClearVisibilityReport();
    ASSERT_TRUE(StartRenderer(DeviceBackendKind::kNull));
  }
  void TearDown() override {
    ArenaSceneTest::TearDown();
    ClearSceneFrameReport();
    ClearVisibilityReport();
  }
};

TEST_F(RendererSceneViewTest, APostedSceneDrawsEveryLightAndFillsAShadowSlotPerCascade) {
  LoadArena();
  AddRoomLights();
  const RenderSceneParams params = SunlitSceneParams();
  DrawUntilLoaded(params, 3);
  ASSERT_FALSE(HasFatalFailure());
  const uint32_t viewsBefore = stats.views;
  DrawSceneFrame(params);
  const SceneFrameCounts& c = stats.counts;
  EXPECT_EQ(stats.views, viewsBefore + 1);
  EXPECT_EQ(c.opaqueStages, 1u) << "the back buffer's set has the deferred layout";
  EXPECT_EQ(c.shadowStages, 1u);
  EXPECT_EQ(c.firstListLights, 2u);
  // The outdoor light, the point light and the spot projector.
  EXPECT_EQ(c.lightsDrawn, 3u);
  // A slot for each of the three cascades (the spot projector finds no casters: no map).
  EXPECT_EQ(c.shadowLights, 3u);
  EXPECT_GT(c.passes, 0u);
  EXPECT_GT(c.draws, 0u);

  // The run report's lines come from the same views.
  const std::string frame = FormatSceneFrameReport();
  EXPECT_NE(frame.find(": 1 view(s), "), std::string::npos) << frame;
  EXPECT_NE(frame.find(", 3 lights, 3 shadow slots"), std::string::npos) << frame;
  const std::string walk = FormatVisibilityReport();
  EXPECT_NE(walk.find("[render] visibility along the walk: frame "), std::string::npos) << walk;
}

TEST_F(RendererSceneViewTest, OutsideAPerspectiveOrOrthographicViewNothingIsCounted) {
  IRenderer& r = renderer;
  DrawSceneFrame(RenderSceneParams());
  const uint32_t views = stats.views;
  ASSERT_EQ(views, 1u);
  ASSERT_TRUE(r.BeginFrame());
  r.CRenderScene(RenderSceneParams(), nullptr);  // no target
  r.BeginTarget(nullptr, 0, 0, nullptr, 0);
  r.CRenderScene(RenderSceneParams(), nullptr);  // no view
  r.BeginScreenView(NormalisedRect{});
  r.CRenderScene(RenderSceneParams(), nullptr);  // a screen view
  r.EndView();
  r.EndTarget(0);
  r.EndFrame();
  renderer.Present(0);
  renderer.Sync();
  EXPECT_EQ(stats.views, views);
  EXPECT_NE(FormatSceneFrameReport().find(": 1 view(s), "), std::string::npos);
}

// The device released and restored, then the renderer shut down and started again, while light,
// overlay and model handles stay alive: every frame after each still draws the scene with its
// lights, and the handles go cleanly afterwards (the leak check of the sanitized builds covers
// what they held).
TEST_F(RendererSceneViewTest, TheRendererStopsAndStartsAgainUnderLiveHandles) {
  LoadArena();
  AddRoomLights();
  COverlayHandle* overlay = nullptr;
  renderer.handle.CreateOverlay(&overlay, nullptr, nullptr, 4, 0);
  ASSERT_NE(overlay, nullptr);
  overlays.push_back(overlay);
  overlay->SetDestRect(0.1f, 0.1f, 0.4f, 0.4f);
  SceneModelInstanceDescription model;
  model.transform.position = Vec3{800.0f, 0.0f, -1000.0f};
  model.placed = true;
  CSceneRenderableHandle* modelHandle = nullptr;
  renderer.handle.CreateModelRenderObject(model, modelHandle);
  ASSERT_NE(modelHandle, nullptr);
  renderables.push_back(modelHandle);

  const RenderSceneParams params = SunlitSceneParams();
  DrawUntilLoaded(params, 3);
  ASSERT_FALSE(HasFatalFailure());
  const auto drawsEverything = [&](const char* after) {
    SCOPED_TRACE(after);
    DrawUntilLoaded(params, 3);
    EXPECT_EQ(stats.counts.lightsDrawn, 3u);
    EXPECT_EQ(stats.counts.shadowLights, 3u);
  };

  renderer.ReleaseDevice();
  ASSERT_TRUE(renderer.RestoreDevice());
  drawsEverything("a device release and restore");

  renderer.ShutdownVideo();
  DeviceSettings settings;
  settings.width = kWidth;
  settings.height = kHeight;
  settings.vsync = 0;
  ASSERT_EQ(renderer.SetVideoMode(settings), 0);
  PostStatsTarget(&stats);
  drawsEverything("a renderer shutdown and start");
}

}  // namespace
}  // namespace qv::test
