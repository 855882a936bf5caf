// "DrawShadows" with a render thread running the process ring: the main thread rewrites the
// client's value between frames and polls it; each frame, drawn on the render thread, sees exactly
// the value polled before it was posted, and draws shadows only then. Frames also run while the
// main thread makes, changes and releases light and overlay handles. Also under ThreadSanitizer.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/render/handles/OverlayHandle.h"
#include "engine/render/handles/SceneHandleFactories.h"
#include "engine/render/handles/SceneLightHandles.h"
#include "engine/render/overlay/OverlayItem.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/sceneframe/DrawShadowsSetting.h"
#include "engine/render/sceneframe/SceneView.h"
#include "tests/render/sceneframe/SceneFrameFixture.h"

namespace qv::test {
namespace {

// Render thread: one frame of a scene view into the set; records whether shadows were drawn.
struct FrameRecord {
  CRenderTargetSet* set = nullptr;
  std::vector<uint32_t> shadowStages;
};

void DrawFrame(FrameRecord* record) {
  CRenderStateMachine& machine = GetRenderStateMachine();
  SceneFrameStats stats;
  SetFrameStatsTarget(&stats);
  bool ok = machine.BeginDevice(1) && machine.BeginFrame(1.0) &&
            machine.SetTarget(record->set, 0, 0, IntPair{}, 0) &&
            machine.SetPerspectiveView(RigidTransform(), 1.5f, 1.2f, NormalisedRect{}, 0.5f, 1000.0f);
  ok = ok && RenderSceneView(nullptr, 0, nullptr, RenderSceneParams());
  machine.EndDeviceFromAnyState();
  SetFrameStatsTarget(nullptr);
  record->shadowStages.push_back(ok ? stats.counts.shadowStages : 99u);
}

class DrawShadowsThreadTest : public SceneFrameTest {};

TEST_F(DrawShadowsThreadTest, EachFrameSeesTheValuePolledBeforeIt) {
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  ring.ClaimProducer();
  ForgetPostedDrawShadows();
  ring.SetSingleThreadMode(false);
  std::thread render([&ring] {
    CRenderCommandQueue::SetThreadKind(kThreadKindRender);
    while (ring.ExecuteOne()) {
    }
  });

  FrameRecord record;
  record.set = deferred.Get();
  static constexpr const char* kValues[] = {"1", "0", "0", "", "1", "True", "1", "1", "0"};
  std::vector<uint32_t> expected;
  for (int round = 0; round < 4; ++round) {
    for (const char* value : kValues) {
      clientValues.values["DrawShadows"] = value;
      PollDrawShadowsSetting();
      ring.PostCall(&DrawFrame, &record);
      ring.Kick();
      expected.push_back(std::string(value) == "1" ? 1u : 0u);
    }
  }
  ring.PostStop();
  render.join();
  ring.ReleaseProducer();
  EXPECT_EQ(record.shadowStages, expected);
  SetDrawShadowsCopy(true);
  ForgetPostedDrawShadows();
}

// Each handle's commands and its release are posted between frames and run on the render thread
// in order with them: every frame is drawn, with the overlays of the moment in their layers and
// the lights coming and going, and nothing is left once the handles are gone.
TEST_F(DrawShadowsThreadTest, FramesRunWhileLightAndOverlayHandlesComeAndGo) {
  CScopedSceneContext scene;
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  ring.ClaimProducer();
  ring.SetSingleThreadMode(false);
  std::thread render([&ring] {
    CRenderCommandQueue::SetThreadKind(kThreadKindRender);
    while (ring.ExecuteOne()) {
    }
  });

  FrameRecord record;
  record.set = deferred.Get();
  constexpr int kFrames = 24;
  std::vector<COverlayHandle*> overlays;
  std::vector<CScenePointLightHandle*> lights;
  for (int frame = 0; frame < kFrames; ++frame) {
    clientValues.values["DrawShadows"] = frame % 2 == 0 ? "1" : "0";
    PollDrawShadowsSetting();
    COverlayHandle* overlay = CreateOverlayHandle(nullptr, nullptr, static_cast<uint8_t>(frame % 6), 0);
    overlay->SetDestRect(0.1f, 0.1f, 0.5f, 0.5f);
    overlays.push_back(overlay);
    ScenePointLightDescription description;
    description.transform.position = Vec3{0.0f, 0.0f, 5.0f + static_cast<float>(frame)};
    description.range = 2.0f;
    CScenePointLightHandle* light = nullptr;
    CreateScenePointLightHandle(description, light);
    light->SetPlaced(1);
    lights.push_back(light);
    // Every third frame the oldest handles go.
    if (frame % 3 == 2) {
      overlays.front()->Release();
      overlays.erase(overlays.begin());
      lights.front()->Release();
      lights.erase(lights.begin());
    }
    ring.PostCall(&DrawFrame, &record);
    ring.Kick();
  }
  for (COverlayHandle* overlay : overlays) overlay->Release();
  for (CScenePointLightHandle* light : lights) light->Release();
  ring.PostCall(&DrawFrame, &record);
  ring.PostStop();
  render.join();
  ring.ReleaseProducer();
  ASSERT_EQ(record.shadowStages.size(), static_cast<size_t>(kFrames + 1));
  for (const uint32_t stages : record.shadowStages) EXPECT_NE(stages, 99u) << "every frame was drawn";
  for (uint32_t layer = 0; layer < kOverlayLayerCount; ++layer) {
    const auto* items = GetOverlayList().GetLayer(layer);
    EXPECT_TRUE(items == nullptr || items->IsEmpty()) << "layer " << layer;
  }
  SetDrawShadowsCopy(true);
  ForgetPostedDrawShadows();
}

}  // namespace
}  // namespace qv::test
