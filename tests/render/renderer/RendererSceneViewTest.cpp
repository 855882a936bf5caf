// Scene renders posted through the renderer's interface reach the scene frame pipeline on the null
// device: the frame statistics count the view, its passes, its lights and its shadow slots, the
// run report's lines are fed from them, and a render outside a perspective or orthographic view
// is refused. Also what the game may throw at it: the shadow setting turned on late, hostile
// parameters, views and object lists, a render texture of its own, and the device and renderer
// going and coming back under live handles.
#include <gtest/gtest.h>

#include <limits>

#include "engine/render/scenereport/SceneFrameReport.h"
#include "engine/render/scenereport/VisibilityWalkReport.h"
#include "engine/render/targets/RenderTargetSet.h"
#include "modules/console/ConsoleRepository.h"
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

// The back buffer's set is made by the first frame and kept: shadows turned on later still find
// their shadow map, and turned off again they stop.
TEST_F(RendererSceneViewTest, ShadowsTurnedOnAfterTheFirstFrameDrawFromTheNextFrame) {
  values.values["DrawShadows"] = "0";
  LoadArena();
  AddRoomLights();
  const RenderSceneParams params = SunlitSceneParams();
  DrawUntilLoaded(params, 3);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(stats.counts.shadowStages, 0u);
  EXPECT_EQ(stats.counts.shadowLights, 0u);

  values.values["DrawShadows"] = "1";
  DrawSceneFrame(params);
  EXPECT_EQ(stats.counts.shadowStages, 1u);
  EXPECT_EQ(stats.counts.shadowLights, 3u) << "a slot for each of the three cascades";
  EXPECT_EQ(stats.counts.lightsDrawn, 3u);

  values.values["DrawShadows"] = "0";
  DrawSceneFrame(params);
  EXPECT_EQ(stats.counts.shadowStages, 0u);
  EXPECT_EQ(stats.counts.shadowLights, 0u);
}

// Whatever the game hands the scene commands, each view draws and the next frame draws the room
// and its lights as before.
TEST_F(RendererSceneViewTest, HostileSceneParametersAndViewPointsStillDrawEachView) {
  LoadArena();
  AddRoomLights();
  const RenderSceneParams sunlit = SunlitSceneParams();
  DrawUntilLoaded(sunlit, 3);
  ASSERT_FALSE(HasFatalFailure());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float huge = 3.0e38f;
  struct Case {
    const char* name;
    void (*change)(RenderSceneParams&, float);
    float value;
  };
  const auto everything = [](RenderSceneParams& p, float v) {
    p.ambientColour = Vec3{v, v, v};
    p.values[0] = p.values[1] = p.values[2] = v;
    p.velocitySampleScale = v;
    p.bloom.enable = 1;
    p.bloom.exposure = p.bloom.luminanceWeight = p.bloom.filterScale = v;
    p.bloom.radialBlurEnable = 1;
    p.bloom.radialBlurLight = Vec3{v, v, v};
    p.fog.mode = 1;
    p.fog.fogA = p.fog.fogB = p.fog.fogD = v;
    p.depthOfField.enable = 1;
    p.depthOfField.farStart = p.depthOfField.nearEnd = v;
    p.vignette.enable = 1;
    p.vignette.start = v;
    p.outdoorLight.strength = p.outdoorLight.shadowDistance = p.outdoorLight.depthBias = v;
    p.outdoorLight.direction = Vec3{v, v, v};
    p.clipPlane.enable = 1;
    p.clipPlane.plane[0] = p.clipPlane.plane[3] = v;
    p.subViews[0].enable = 1;
    p.subViews[0].scale = v;
    p.subViews[0].referencePoint = Vec3{v, v, v};
    p.previousFieldOfView[0] = p.previousFieldOfView[1] = v;
  };
  const auto counts = [](RenderSceneParams& p, float) {
    p.outdoorLight.cascadeCount = 255;
    for (uint8_t& level : p.outdoorLight.sectionShadowLevels) level = 255;
    for (uint8_t& level : p.outdoorLight.objectShadowLevels) level = 255;
    p.lightDetail = p.shadowDetail = 0xFFFFFFFFu;
    p.cameraMotionBlur = 0xFFFFFFFFu;
    p.switches[0] = p.switches[1] = p.switches[2] = p.switches[3] = 255;
  };
  const auto zeroDirection = [](RenderSceneParams& p, float) { p.outdoorLight.direction = Vec3{}; };
  const Case cases[] = {
      {"every float NaN", everything, nan},   {"every float infinite", everything, inf},
      {"every float huge", everything, huge}, {"every float -huge", everything, -huge},
      {"counts at their top", counts, 0.0f},  {"outdoor light without a direction", zeroDirection, 0.0f},
  };
  const float points[][3] = {{nan, nan, nan}, {inf, 0.0f, 0.0f}, {huge, -huge, huge}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderSceneParams params = sunlit;
    c.change(params, c.value);
    for (const float* point : points) {
      const uint32_t views = stats.views;
      IRenderer& r = renderer;
      ASSERT_TRUE(r.BeginFrame());
      PostStatsTarget(&stats);
      r.BeginTarget(nullptr, 0, 0, nullptr, 0);
      r.BeginPerspectiveView(SouthRoomCamera(), 1.4f, 1.05f, NormalisedRect{}, 1.0f, 5000.0f);
      r.CRenderScene(params, point);
      r.EndView();
      r.EndTarget(0);
      r.EndFrame();
      renderer.Present(0);
      renderer.Sync();
      EXPECT_EQ(stats.views, views + 1);
    }
  }
  DrawSceneFrame(sunlit);
  EXPECT_GT(stats.counts.gbufferDrawn, 0u);
  EXPECT_EQ(stats.counts.lightsDrawn, 3u);
  EXPECT_EQ(stats.counts.shadowLights, 3u);
}

// An object list with holes lists the objects it names; a handle released right after the render
// was posted goes only after the view that names it has drawn.
TEST_F(RendererSceneViewTest, ObjectListsWithNullsAndReleasedHandlesDraw) {
  LoadArena();
  DrawUntilLoaded(SunlitSceneParams(), 1);
  ASSERT_FALSE(HasFatalFailure());
  SceneModelInstanceDescription model;
  model.transform.position = Vec3{900.0f, 60.0f, -1000.0f};
  model.placed = true;
  CSceneRenderableHandle* kept = nullptr;
  CSceneRenderableHandle* dropped = nullptr;
  renderer.handle.CreateModelRenderObject(model, kept);
  renderer.handle.CreateModelRenderObject(model, dropped);
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(dropped, nullptr);
  renderables.push_back(kept);

  CSceneRenderableHandle* const list[] = {nullptr, kept, nullptr, dropped, nullptr};
  IRenderer& r = renderer;
  const uint32_t views = stats.views;
  ASSERT_TRUE(r.BeginFrame());
  PostStatsTarget(&stats);
  r.BeginTarget(nullptr, 0, 0, nullptr, 0);
  r.BeginPerspectiveView(SouthRoomCamera(), 1.4f, 1.05f, NormalisedRect{}, 1.0f, 5000.0f);
  r.RenderObjectArray(list, 5, SunlitSceneParams());
  dropped->Release();
  r.EndView();
  r.EndTarget(0);
  r.EndFrame();
  renderer.Present(0);
  renderer.Sync();
  EXPECT_EQ(stats.views, views + 1);
  EXPECT_EQ(stats.counts.objects, 2u);

  // A list longer than one command may carry is refused whole (the ring never runs half of it),
  // and says so.
  struct Lines final : IConsoleOutputSink {
    std::string text;
    void OnConsoleOutput(uint32_t, const char* line) override { text += line; }
  } lines;
  GetConsoleRepository().AddOutputSink(&lines);
  const std::vector<CSceneRenderableHandle*> endless(200000, kept);
  ASSERT_TRUE(r.BeginFrame());
  PostStatsTarget(&stats);
  r.BeginTarget(nullptr, 0, 0, nullptr, 0);
  r.BeginPerspectiveView(SouthRoomCamera(), 1.4f, 1.05f, NormalisedRect{}, 1.0f, 5000.0f);
  r.RenderObjectArray(endless.data(), static_cast<uint32_t>(endless.size()), SunlitSceneParams());
  r.EndView();
  r.EndTarget(0);
  r.EndFrame();
  renderer.Present(0);
  renderer.Sync();
  GetConsoleRepository().RemoveOutputSink(&lines);
  EXPECT_EQ(stats.views, views + 1);
  EXPECT_NE(lines.text.find("[render] object list render refused: 200000 objects"), std::string::npos)
      << lines.text;

  DrawSceneFrame(SunlitSceneParams());
  EXPECT_GT(stats.counts.gbufferDrawn, 0u);
}

// A render texture of the game's with the deferred and shadow targets draws the scene as the back
// buffer does (one shadow slot: the sun gets one cascade), across a device release and restore
// and its own resize.
TEST_F(RendererSceneViewTest, ARenderTextureDrawsTheSceneAcrossARestoreAndItsResize) {
  LoadArena();
  AddRoomLights();
  const RenderSceneParams params = SunlitSceneParams();
  DrawUntilLoaded(params, 3);
  ASSERT_FALSE(HasFatalFailure());
  IRenderer& r = renderer;
  CRenderTargetSet* texture = r.CreateRenderTexture(
      96, 64,
      target_flags::kDepth | target_flags::kSceneBuffers | target_flags::kLinearDepth |
          target_flags::kShadowMaps | target_flags::kBloom | target_flags::kAmbientOcclusion);
  ASSERT_NE(texture, nullptr);
  const auto drawIntoTexture = [&](const char* after) {
    SCOPED_TRACE(after);
    ASSERT_TRUE(r.BeginFrame());
    PostStatsTarget(&stats);
    r.BeginTarget(texture, 0, 1, nullptr, 0);
    r.BeginPerspectiveView(SouthRoomCamera(), 1.4f, 1.05f, NormalisedRect{}, 1.0f, 5000.0f);
    r.CRenderScene(params, nullptr);
    r.EndView();
    r.EndTarget(0);
    r.EndFrame();
    renderer.Present(0);
    renderer.Sync();
    EXPECT_EQ(stats.counts.opaqueStages, 1u);
    EXPECT_EQ(stats.counts.lightsDrawn, 3u);
    EXPECT_EQ(stats.counts.shadowLights, 1u);
    EXPECT_GT(stats.counts.draws, 1u);
  };
  drawIntoTexture("first");
  renderer.ReleaseDevice();
  ASSERT_TRUE(renderer.RestoreDevice());
  drawIntoTexture("a device release and restore");
  // The resize takes a reference of the caller's.
  texture->AddRef();
  r.ResizeTargetSet(texture, 200, 120);
  drawIntoTexture("its resize");
  EXPECT_EQ(texture->GetRefCount(), 1);
  EXPECT_EQ(texture->GetWidth(), 200u);
  DrawSceneFrame(params);
  EXPECT_EQ(stats.counts.shadowLights, 3u) << "the back buffer's set keeps its slots";
  texture->Release();
  renderer.Sync();
}

// Views the scene cannot sensibly fill (a rectangle of no area, one outside the target, an
// orthographic view of no size, a camera that is not finite) draw or are refused, and the next
// frame draws as before.
TEST_F(RendererSceneViewTest, DegenerateViewsLeaveTheNextFrameWhole) {
  LoadArena();
  AddRoomLights();
  const RenderSceneParams params = SunlitSceneParams();
  DrawUntilLoaded(params, 3);
  ASSERT_FALSE(HasFatalFailure());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    bool ortho;
    RigidTransform camera;
    NormalisedRect rect;
    ViewPair size;
  };
  const RigidTransform eye = SouthRoomCamera();
  const Case cases[] = {
      {"no area", false, eye, {0.5f, 0.5f, 0.5f, 0.5f}, {1.4f, 1.05f}},
      {"inverted", false, eye, {0.9f, 0.9f, 0.1f, 0.1f}, {1.4f, 1.05f}},
      {"outside the target", false, eye, {2.0f, 2.0f, 3.0f, 3.0f}, {1.4f, 1.05f}},
      {"no field of view", false, eye, {}, {0.0f, 0.0f}},
      {"camera not finite", false, RigidTransform(Vec3{nan, 0.0f, 0.0f}, Quaternion{}), {}, {1.4f, 1.05f}},
      {"orthographic of no size", true, eye, {}, {0.0f, 0.0f}},
      {"orthographic", true, eye, {}, {400.0f, 300.0f}},
  };
  IRenderer& r = renderer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(r.BeginFrame());
    PostStatsTarget(&stats);
    r.BeginTarget(nullptr, 0, 0, nullptr, 0);
    if (c.ortho) {
      r.BeginOrthoView(c.camera, c.size, c.rect, 1.0f, 5000.0f);
    } else {
      r.BeginPerspectiveView(c.camera, c.size.x, c.size.y, c.rect, 1.0f, 5000.0f);
    }
    r.CRenderScene(params, nullptr);
    r.EndView();
    r.EndTarget(0);
    r.EndFrame();
    renderer.Present(0);
    renderer.Sync();
    DrawSceneFrame(params);
    EXPECT_GT(stats.counts.gbufferDrawn, 0u);
    EXPECT_EQ(stats.counts.lightsDrawn, 3u);
    EXPECT_EQ(stats.counts.shadowLights, 3u);
  }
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

  DeviceSettings larger;
  larger.width = kWidth * 2;
  larger.height = kHeight * 2;
  larger.vsync = 0;
  ASSERT_EQ(renderer.SetVideoMode(larger), 0);
  drawsEverything("a resize");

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
