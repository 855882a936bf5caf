// The frame pipeline's order on the null device, for a view of the (empty) render world: the
// stages and the six overlay layers where they fall, and the variants that change the order (no
// deferred layout, the shadow-caster debug view, "DrawShadows" off, a clip plane, no lights). Every
// variant draws two frames with equal traces: nothing of one frame leaks into the next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/sceneframe/DrawShadowsSetting.h"
#include "engine/render/sceneframe/RenderScene.h"
#include "engine/render/sceneframe/SceneView.h"
#include "tests/render/sceneframe/PassTrace.h"
#include "tests/render/sceneframe/SceneFrameFixture.h"

namespace qv::test {
namespace {

using Markers = std::vector<std::string>;

const Markers kFullPipeline = {
    "Scene.View",
    "  Scene.Gather",
    "  Scene.DepthPrepass",
    "  Scene.GBuffer",
    "    Scene.Overlay0",
    "    Scene.Overlay1",
    "  Scene.ComputeAmbientOcclusion",
    "  Scene.Shadows",
    "  Scene.Overlay2",
    "  Scene.DeferredLights",
    "  Scene.Overlay3",
    "  Scene.ApplyAmbientOcclusion",
    "  Scene.TranslucentBeforeSubViews",
    "  Scene.Overlay4",
    "  Scene.PlanarSubViews",
    "  Scene.TranslucentAfterSubViews",
    "  Scene.Overlay5",
    "  Scene.PostChain",
    "  Scene.TranslucentAfterPost",
};

// The full order without the given markers.
Markers Without(std::initializer_list<const char*> dropped) {
  Markers markers;
  for (const std::string& line : kFullPipeline) {
    bool keep = true;
    for (const char* name : dropped) keep = keep && line.find(name) == std::string::npos;
    if (keep) markers.push_back(line);
  }
  return markers;
}

// The full order with the G-buffer fill replaced by the shadow-caster debug view.
Markers CasterDebug() {
  Markers markers = Without(
      {"TranslucentBeforeSubViews", "PlanarSubViews", "TranslucentAfterSubViews", "TranslucentAfterPost"});
  for (auto it = markers.begin(); it != markers.end(); ++it) {
    if (*it == "    Scene.Overlay0") {
      markers.insert(it + 1, "    Scene.ShadowCasterDebugView");
      break;
    }
  }
  return markers;
}

struct Variant {
  const char* name;
  bool deferredLayout = true;
  bool casterDebug = false;
  bool drawShadows = true;
  bool clipPlane = false;
  bool lightDetailNone = false;  // light detail 3 and no ambient: no light at all
  Markers expected;
};

class PassTraceTest : public SceneFrameTest {
 protected:
  void TearDown() override {
    GetRenderScene().Switches() = SceneFrameSwitches();
    SetDrawShadowsCopy(true);
    SceneFrameTest::TearDown();
  }

  // One frame of the variant: its trace (the whole log from the view's begin to its end).
  std::vector<devicekit::null::Call> Frame(const Variant& variant) {
    BindTarget(variant.deferredLayout ? deferred.Get() : plain.Get());
    SetPerspective(RigidTransform({0.0f, 1.0f, -5.0f}, Quaternion()));
    RenderSceneParams params;
    if (variant.clipPlane) params.clipPlane = {{0.0f, 1.0f, 0.0f, 0.5f}, 1};
    if (variant.lightDetailNone) params.lightDetail = 3;
    GetRenderScene().Switches().shadowCasterDebug = variant.casterDebug;
    SetDrawShadowsCopy(variant.drawShadows);
    TakeLog();
    EXPECT_TRUE(RenderSceneView(nullptr, 0, nullptr, params));
    std::vector<devicekit::null::Call> log = TakeLog();
    Unwind();
    return log;
  }
};

TEST_F(PassTraceTest, EachVariantRunsItsStagesInOrderAndRepeatsExactly) {
  const Variant variants[] = {
      {.name = "full pipeline", .expected = kFullPipeline},
      {.name = "no deferred layout",
       .deferredLayout = false,
       .expected = Without({"DepthPrepass", "GBuffer", "Overlay0", "Overlay1", "Overlay2", "Overlay3",
                            "ComputeAmbientOcclusion", "Shadows", "DeferredLights"})},
      {.name = "shadow-caster debug view", .casterDebug = true, .expected = CasterDebug()},
      {.name = "DrawShadows off", .drawShadows = false, .expected = Without({"Scene.Shadows"})},
      {.name = "clip plane", .clipPlane = true, .expected = kFullPipeline},
      {.name = "no lights", .lightDetailNone = true, .expected = kFullPipeline},
  };
  for (const Variant& variant : variants) {
    SCOPED_TRACE(variant.name);
    const std::vector<devicekit::null::Call> first = Frame(variant);
    const std::vector<devicekit::null::Call> second = Frame(variant);
    EXPECT_EQ(PipelineMarkers(first), variant.expected);
    EXPECT_EQ(PassTrace(first), PassTrace(second));
    // User clip plane 0: set and enabled once at the start of the view, disabled at its end.
    const std::vector<std::string> trace = PassTrace(first);
    std::vector<std::string> clipLines;
    for (const std::string& line : trace) {
      if (line.find("clip") != std::string::npos)
        clipLines.push_back(line.substr(line.find_first_not_of(' ')));
    }
    if (variant.clipPlane) {
      EXPECT_EQ(clipLines, (std::vector<std::string>{"clip plane 0", "clip enable 1", "clip enable 0"}));
    } else {
      EXPECT_EQ(clipLines, (std::vector<std::string>{"clip enable 0"}));
    }
  }
}

TEST_F(PassTraceTest, StatisticsDescribeTheView) {
  SceneFrameStats stats;
  SetFrameStatsTarget(&stats);
  Frame({.name = "full"});
  EXPECT_EQ(stats.views, 1u);
  EXPECT_EQ(stats.counts.opaqueStages, 1u);
  EXPECT_EQ(stats.counts.fullPipeline, 1u);
  EXPECT_EQ(stats.counts.shadowStages, 1u);
  EXPECT_EQ(stats.counts.clipPlanes, 0u);
  Frame({.name = "caster debug, no shadows, clip plane",
         .casterDebug = true,
         .drawShadows = false,
         .clipPlane = true});
  EXPECT_EQ(stats.views, 2u);
  EXPECT_EQ(stats.counts.fullPipeline, 0u);
  EXPECT_EQ(stats.counts.debugViews, 1u);
  EXPECT_EQ(stats.counts.shadowStages, 0u);
  EXPECT_EQ(stats.counts.clipPlanes, 1u);
  Frame({.name = "plain set", .deferredLayout = false});
  EXPECT_EQ(stats.counts.opaqueStages, 0u);
  EXPECT_EQ(stats.counts.fullPipeline, 1u);
  SetFrameStatsTarget(nullptr);
}

}  // namespace
}  // namespace qv::test
