// The renderer's scene view before the frame pipeline: for the view the process's state machine
// has set, it walks two rooms joined by a door (room A: x in [-10, 0], room B: x in [0, 10]),
// gathers and batches, and publishes what it would draw as the last scene view; without a view
// set it gathers nothing. The published record is read whole from another thread while views are
// gathered (also under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "engine/render/renderer/RendererStandIns.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/render/view/RenderStateMachine.h"
#include "tests/render/targets/NullRenderDevice.h"
#include "tests/render/world/WorldTestSupport.h"
#include "tools/worldbuild/WorldGenerators.h"

namespace qv {
namespace {

// The camera turned about +y so that its +z looks along +x (yaw 90) or -x (yaw -90).
RigidTransform Camera(const Vec3& eye, float yawDegrees) {
  const float half = yawDegrees * 3.14159265f / 360.0f;
  return RigidTransform(eye, Quaternion{0.0f, std::sin(half), 0.0f, std::cos(half)});
}

class SceneViewStandInTest : public test::NullRenderDeviceTest {
 protected:
  void SetUp() override {
    test::NullRenderDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(CreateRenderTargetSet(64, 48, target_flags::kDepth, devicekit::Format::A8R8G8B8, set.Slot()));
    GetRenderWorld().AddWorldRef(test::WorldId("rooms"));
    data_ = files.Load(tools::TwoRoomsAndDoor(), "rooms");
    ASSERT_NE(data_, nullptr);
    CRenderStateMachine& machine = GetRenderStateMachine();
    ASSERT_TRUE(machine.BeginDevice(1));
    ASSERT_TRUE(machine.BeginFrame(1.0));
    ASSERT_TRUE(machine.SetTarget(set.Get(), 0, 0, IntPair{}, 0));
  }
  void TearDown() override {
    GetRenderStateMachine().EndDeviceFromAnyState();
    if (data_ != nullptr) files.Free(data_);
    set.Reset();
    test::NullRenderDeviceTest::TearDown();
  }

  // Sets the view, renders the scene through the stand-in and ends the view.
  static SceneViewRecord RenderFrom(const Vec3& eye, float yaw) {
    CRenderStateMachine& machine = GetRenderStateMachine();
    EXPECT_TRUE(machine.SetPerspectiveView(Camera(eye, yaw), 1.5f, 1.0f, NormalisedRect{}, 0.1f, 1000.0f));
    EXPECT_TRUE(StandInRenderSceneView(nullptr, 0, nullptr, RenderSceneParams()));
    EXPECT_TRUE(machine.EndView());
    return ReadLastSceneView();
  }

  // The process ring's producer is this thread in its single-thread mode, as in the world tests.
  struct RingOwner {
    RingOwner() { GetRenderCommandQueue().ClaimProducer(); }
    ~RingOwner() { GetRenderCommandQueue().ReleaseProducer(); }
  } ring;
  CScopedSceneContext context;
  test::WorldFiles files;
  test::SetHolder set;
  CWorldClientData* data_ = nullptr;
};

TEST_F(SceneViewStandInTest, CountsWhatTheSetViewSees) {
  struct Case {
    const char* what;
    float yaw;
    uint32_t sections;
  };
  const Case cases[] = {
      {"facing the door lists both rooms and their parts", 90.0f, 2},
      {"facing away lists room A alone", -90.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t before = ReadLastSceneView().views;
    const SceneViewRecord record = RenderFrom({-8.0f, 1.5f, 0.0f}, c.yaw);
    EXPECT_EQ(record.views, before + 1);
    EXPECT_EQ(record.sections, c.sections);
    EXPECT_EQ(record.parts, c.sections);
    EXPECT_EQ(record.instances, 0u);
    // The rooms' meshes are not loaded here: nothing is batched, nothing changes state.
    EXPECT_EQ(record.batches, 0u);
    EXPECT_EQ(record.stateChanges, 0u);
  }
}

TEST_F(SceneViewStandInTest, AViewPointMovesTheEye) {
  // The view is set in room A facing away from the door; walked from room B's far end (x 8) the
  // same direction looks through the door into room A.
  CRenderStateMachine& machine = GetRenderStateMachine();
  ASSERT_TRUE(machine.SetPerspectiveView(Camera({-8.0f, 1.5f, 0.0f}, -90.0f), 1.5f, 1.0f, NormalisedRect{},
                                         0.1f, 1000.0f));
  const float inRoomB[3] = {8.0f, 1.5f, 0.0f};
  EXPECT_TRUE(StandInRenderSceneView(nullptr, 0, inRoomB, RenderSceneParams()));
  EXPECT_EQ(ReadLastSceneView().sections, 2u);
  EXPECT_TRUE(StandInRenderSceneView(nullptr, 0, nullptr, RenderSceneParams()));
  EXPECT_EQ(ReadLastSceneView().sections, 1u);
  EXPECT_TRUE(machine.EndView());
}

TEST_F(SceneViewStandInTest, WithoutAViewNothingIsGathered) {
  const uint64_t calls = GetRendererStandInCounts().sceneViews.load();
  const uint64_t views = ReadLastSceneView().views;
  EXPECT_TRUE(StandInRenderSceneView(nullptr, 0, nullptr, RenderSceneParams()));
  EXPECT_EQ(GetRendererStandInCounts().sceneViews.load(), calls + 1);
  EXPECT_EQ(ReadLastSceneView().views, views);
}

TEST_F(SceneViewStandInTest, AReaderOnAnotherThreadSeesWholeRecords) {
  std::atomic<bool> done{false};
  std::atomic<uint32_t> torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      const SceneViewRecord r = ReadLastSceneView();
      // Every view of these rooms lists one part per section.
      if (r.views != 0 && r.parts != r.sections) torn.fetch_add(1);
    }
  });
  for (int i = 0; i < 200; ++i) RenderFrom({-8.0f, 1.5f, 0.0f}, i % 2 == 0 ? 90.0f : -90.0f);
  done.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0u);
}

}  // namespace
}  // namespace qv
