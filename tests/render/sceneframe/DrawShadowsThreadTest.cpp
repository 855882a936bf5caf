// "DrawShadows" with a render thread running the process ring: the main thread rewrites the
// client's value between frames and polls it; each frame, drawn on the render thread, sees exactly
// the value polled before it was posted, and draws shadows only then. Also under ThreadSanitizer.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/render/ring/RenderCommandQueue.h"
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

}  // namespace
}  // namespace qv::test
