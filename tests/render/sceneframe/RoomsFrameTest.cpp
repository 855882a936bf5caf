// Scene views of two rooms joined by a door (room A: x in [-10, 0], room B: x in [0, 10]) through
// the scene view entry: what the view gathers, the in-frame marks left clear after every view, and
// frozen culling keeping the gathering of the view it was turned on in.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/sceneframe/RenderScene.h"
#include "engine/render/sceneframe/SceneView.h"
#include "engine/render/worldclient/SectionRecords.h"
#include "tests/render/sceneframe/SceneFrameFixture.h"
#include "tests/render/world/WorldTestSupport.h"
#include "tools/worldbuild/WorldGenerators.h"

namespace qv::test {
namespace {

// The camera turned about +y so that its +z looks along +x (yaw 90) or -x (yaw -90).
RigidTransform Camera(float yawDegrees) {
  const float half = yawDegrees * 3.14159265f / 360.0f;
  return RigidTransform({-8.0f, 1.5f, 0.0f}, Quaternion{0.0f, std::sin(half), 0.0f, std::cos(half)});
}

class RoomsFrameTest : public SceneFrameTest {
 protected:
  void SetUp() override {
    SceneFrameTest::SetUp();
    if (HasFatalFailure()) return;
    GetRenderWorld().AddWorldRef(WorldId("rooms"));
    data_ = files.Load(tools::TwoRoomsAndDoor(), "rooms");
    ASSERT_NE(data_, nullptr);
    SetFrameStatsTarget(&stats);
  }
  void TearDown() override {
    SetFrameStatsTarget(nullptr);
    GetRenderScene().Switches() = SceneFrameSwitches();
    Unwind();
    if (data_ != nullptr) files.Free(data_);
    SceneFrameTest::TearDown();
  }

  // One view facing `yaw`; answers the sections it gathered.
  uint32_t ViewFacing(float yaw) {
    BindTarget(deferred.Get());
    SetPerspective(Camera(yaw));
    EXPECT_TRUE(RenderSceneView(nullptr, 0, nullptr, RenderSceneParams()));
    Unwind();
    return stats.counts.sections;
  }

  uint8_t SectionFlags(uint32_t index) { return data_->GetSection(index).flags; }

  struct RingOwner {
    RingOwner() { GetRenderCommandQueue().ClaimProducer(); }
    ~RingOwner() { GetRenderCommandQueue().ReleaseProducer(); }
  } ring;
  CScopedSceneContext context;
  WorldFiles files;
  CWorldClientData* data_ = nullptr;
  SceneFrameStats stats;
};

TEST_F(RoomsFrameTest, EveryViewLeavesTheInFrameMarksClear) {
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(ViewFacing(90.0f), 2u) << frame;
    EXPECT_EQ(stats.counts.parts, 2u);
    // A section still marked from an earlier view would be counted by the gathering.
    EXPECT_EQ(stats.counts.countedSections, 0u) << frame;
    EXPECT_EQ(SectionFlags(0) & kSectionInFrame, 0) << frame;
    EXPECT_EQ(SectionFlags(1) & kSectionInFrame, 0) << frame;
  }
}

TEST_F(RoomsFrameTest, FrozenCullingKeepsTheGatheringOfTheViewItWasTurnedOnIn) {
  struct Step {
    const char* what;
    float yaw;
    bool frozen;
    uint32_t sections;
  };
  static constexpr Step kSteps[] = {
      {"facing the door sees both rooms", 90.0f, false, 2},
      {"facing away sees room A", -90.0f, false, 1},
      {"frozen while facing the door", 90.0f, true, 2},
      {"turned away, still frozen", -90.0f, true, 2},
      {"thawed", -90.0f, false, 1},
      {"frozen while facing away", -90.0f, true, 1},
      {"turned to the door, still frozen", 90.0f, true, 1},
  };
  for (const Step& step : kSteps) {
    GetRenderScene().Switches().frozenCulling = step.frozen;
    EXPECT_EQ(ViewFacing(step.yaw), step.sections) << step.what;
  }
}

}  // namespace
}  // namespace qv::test
