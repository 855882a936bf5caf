// The sub-view passes of a scene view on the null device: each enabled entry replaces the main
// view with its own over the rectangle of the visible surface, and the main view comes back
// exactly; without an entry or a surface in view nothing changes. Sub-view settings never carry
// the clip plane.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "engine/render/post/PostBlocks.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/sceneframe/RenderScene.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "engine/render/subview/SubViewSettings.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/render/world/RenderWorld.h"
#include "tests/render/batch/FakeBatchBackend.h"
#include "tests/render/targets/NullRenderDevice.h"
#include "tests/render/world/WorldTestSupport.h"
#include "tools/worldbuild/WorldWriter.h"

namespace qv::test {
namespace {

// Drives the scene's sub-view passes against a live state machine and judges them by the views
// that machine ends. The fixture opens device, frame, target and view in that order, then installs
// RecordEnd as the view-end hook, which appends to the list behind Ended(). A test loads a world
// with one surface, builds settings from the machine's current view, clears the list, runs a pass,
// then checks the list's length and that the main view is back. The last test uses no fixture and
// checks the settings builder alone.
constexpr const char* kWorldName = "worlds\\subview.wldclnt";

// The views the machine ended, in order (its rectangle and camera position at the time).
struct EndedView {
  PixelRect rect;
  Vec3 position;
};
// RecordEnd takes no arguments and cannot see the fixture, so the list is a function static that
// outlives each test; whoever counts must clear it first.
std::vector<EndedView>& Ended() {
  static std::vector<EndedView> ended;
  return ended;
}
void RecordEnd() {
  const CViewState& view = GetRenderStateMachine().GetView();
  Ended().push_back({view.rect, view.camera.position});
}

class SubViewPass : public NullRenderDeviceTest {
 protected:
  void SetUp() override {
    NullRenderDeviceTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here before the device is used.
    if (HasFatalFailure()) return;
    GetRenderCommandQueue().ClaimProducer();
    context_ = std::make_unique<CScopedSceneContext>();
    ASSERT_TRUE(
        CreateRenderTargetSet(200, 100, target_flags::kDepth, devicekit::Format::A8R8G8B8, set_.Slot()));
    files_ = std::make_unique<WorldFiles>();
    scene_ = std::make_unique<CRenderScene>(backend_);
    CRenderStateMachine& machine = GetRenderStateMachine();
    ASSERT_TRUE(machine.BeginDevice(1));
    ASSERT_TRUE(machine.BeginFrame(1.0));
    ASSERT_TRUE(machine.SetTarget(set_.Get(), 0, 0, IntPair{}, 0));
    Quaternion turn;
    turn.FromEuler(0.1f, 0.2f, 0.0f);
    // Down +z from near the origin, the whole 200 x 100 target.
    ASSERT_TRUE(machine.SetView(RigidTransform({0.5f, 0.25f, 0}, turn), {1, 1}, {0, 0}, {0, 0, 200, 100},
                                ViewMode::kPerspective, 1, 1000));
    // The hook goes in after the first SetView and an emptied list, so nothing from the setup or
    // an earlier test is counted.
    Ended().clear();
    machine.SetViewEndHook(RecordEnd);
  }

  void TearDown() override {
    CRenderStateMachine& machine = GetRenderStateMachine();
    // Taken out before the device is ended, so that closing the open view is not recorded.
    machine.SetViewEndHook(nullptr);
    machine.EndDeviceFromAnyState();
    scene_.reset();
    files_.reset();
    if (worldRef_) GetRenderWorld().ReleaseWorldRef(ComputeNameHash(kWorldName, 0));
    context_.reset();
    set_.Reset();
    GetRenderCommandQueue().ReleaseProducer();
    NullRenderDeviceTest::TearDown();
  }

  // One section around the eye holding a sub-view surface 2 by 2 at depth `z`.
  void LoadWorld(float z) {
    tools::WorldDescription world;
    tools::WorldContent content;
    content.polygons = {{{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}}};
    world.contents.push_back(content);
    tools::WorldSection section;
    section.boundsMin = {-50, -50, -50};
    section.boundsMax = {50, 50, 50};
    section.content = 0;
    world.sections.push_back(section);
    GetRenderWorld().AddWorldRef(ComputeNameHash(kWorldName, 0));
    // Tells TearDown that one reference is held under this name. It is set before the load, so the
    // reference is given back even when the load fails.
    worldRef_ = true;
    data_ = files_->Load(world, kWorldName);
    ASSERT_NE(data_, nullptr);
  }

  // Bit k of `enabledEntries` switches entry k: 0b101 gives enable 1, 0, 1. The entries stand at x
  // 100, 200 and 300, and scale 0 keeps the eye's movement out of the sub-view camera, so its
  // position is exactly the entry's. `scene` is taken by value, so the caller's parameters stay as
  // they were.
  SceneViewSettings MainSettings(uint32_t enabledEntries, RenderSceneParams scene = RenderSceneParams()) {
    scene.clipPlane.enable = 1;
    scene.clipPlane.plane[1] = 1;
    for (uint32_t k = 0; k < 3; ++k) {
      scene.subViews[k].enable = (enabledEntries >> k) & 1u;
      scene.subViews[k].transform.position = {100.0f * (k + 1), 0, 0};
      scene.subViews[k].scale = 0;
    }
    SceneViewParams viewParams;
    viewParams.viewPoint = GetRenderStateMachine().GetView().camera.position;
    SceneViewSettings settings;
    SceneViewSettings::Build(settings, 0, viewParams, scene, GetRenderStateMachine().GetView(),
                             GetRenderStateMachine().GetTarget());
    return settings;
  }

  FakeBatchBackend backend_;
  std::unique_ptr<CScopedSceneContext> context_;
  std::unique_ptr<WorldFiles> files_;
  std::unique_ptr<CRenderScene> scene_;
  SetHolder set_;
  bool worldRef_ = false;
  CWorldClientData* data_ = nullptr;
};

TEST_F(SubViewPass, EachEnabledEntryDrawsAndTheMainViewComesBack) {
  struct Case {
    const char* what;
    float surfaceZ;
    uint32_t entries;   // bit k: entry k enabled
    size_t endedViews;  // the main view, then each entry's
  };
  const Case cases[] = {
      {"one entry", 10, 0b001, 2},
      {"entries 0 and 2", 10, 0b101, 3},
      {"no entry enabled", 10, 0, 0},
      {"the surface behind the near plane", 0.5f, 0b111, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files_.reset();
    // Gives back the previous case's reference before LoadWorld adds the next, so one is held at a
    // time; the first case has none yet.
    if (worldRef_) GetRenderWorld().ReleaseWorldRef(ComputeNameHash(kWorldName, 0));
    files_ = std::make_unique<WorldFiles>();
    LoadWorld(c.surfaceZ);
    // A copy, because GetView refers to the machine's live record, which the passes overwrite.
    const CViewState main = GetRenderStateMachine().GetView();
    const SceneViewSettings settings = MainSettings(c.entries);
    for (int pass = 0; pass < 2; ++pass) {
      Ended().clear();
      const std::vector<SectionRef> sections = {{data_, 0}};
      if (pass == 0) {
        scene_->FillSubViewGBuffers(settings, sections, 3);
      } else {
        scene_->RenderPlanarSubViews(settings, sections);
      }
      // Putting the main view back ends nothing further, so entries 0 and 2 give three: main,
      // entry 0, entry 2.
      ASSERT_EQ(Ended().size(), c.endedViews) << "pass " << pass;
      EXPECT_EQ(GetRenderStateMachine().GetState(), RenderMachineState::kViewSet);
      EXPECT_EQ(std::memcmp(&GetRenderStateMachine().GetView(), &main, sizeof main), 0) << "restored exactly";
      // Index 0 is the main view, so the sub-views start at 1. At depth 10 a half width of 1 spans
      // 100 / 10 = 10 pixels each side of the centre; the limits are loose because the camera is
      // turned and moved.
      for (size_t i = 1; i < Ended().size(); ++i) {
        // The sub-views cover the surface's rectangle (about 20 pixels wide from 10 away) and sit
        // at their entries' positions (scale 0).
        const EndedView& sub = Ended()[i];
        EXPECT_LT(sub.rect.right - sub.rect.left, 40);
        EXPECT_GT(sub.rect.right - sub.rect.left, 10);
        EXPECT_EQ(sub.position.y, 0.0f);
        EXPECT_EQ(static_cast<int>(sub.position.x) % 100, 0);
      }
    }
    EXPECT_EQ(scene_->SecondLists().objects.size(), 0u);
    EXPECT_EQ(scene_->Queue().GetBatchCount(), 0u);
  }
}

// The velocity pass at the end of the view builds its motion transform from the current view and
// the previous camera: after the sub-views it must see the main view, bit for bit, as a view
// without sub-views does.
TEST_F(SubViewPass, TheVelocityPassAfterTheSubViewsSeesTheMainView) {
  ASSERT_TRUE(CreateRenderTargetSet(200, 100, target_flags::kDepth | target_flags::kVelocity,
                                    devicekit::Format::A8R8G8B8, set_.Slot()));
  CRenderStateMachine& machine = GetRenderStateMachine();
  // View and target are closed in the reverse order of their opening, then opened again on the set
  // that has velocity. The hook records this EndView too, which the clear inside the loop
  // discards.
  ASSERT_TRUE(machine.EndView());
  ASSERT_TRUE(machine.EndTarget(0));
  ASSERT_TRUE(machine.SetTarget(set_.Get(), 0, 0, IntPair{}, 0));
  Quaternion turn;
  turn.FromEuler(0.1f, 0.2f, 0.0f);
  ASSERT_TRUE(machine.SetView(RigidTransform({0.5f, 0.25f, 0}, turn), {1, 1}, {0, 0}, {0, 0, 200, 100},
                              ViewMode::kPerspective, 1, 1000));
  ASSERT_TRUE(InitVelocityPass());
  LoadWorld(10);
  RenderSceneParams params;
  params.cameraMotionBlur = 1;
  params.previousCamera = RigidTransform({0.3f, 0.2f, -0.4f}, Quaternion{});
  params.previousFieldOfView[0] = 1.2f;
  params.previousFieldOfView[1] = 0.9f;
  const CViewState main = machine.GetView();
  float motion[2][16] = {};
  for (uint32_t entries : {0u, 0b111u}) {
    SCOPED_TRACE(entries);
    Ended().clear();
    auto& constant = shader_constants::k_mPreviousMotionTransform;
    // All bits set make every float a NaN, so a constant the pass never wrote shows up in the sum
    // below.
    std::memset(constant.GetValue(), 0xFF, sizeof motion[0]);
    scene_->Render(MainSettings(entries, params));
    EXPECT_EQ(Ended().size(), entries != 0 ? 4u : 0u) << "the main view ended once for the sub-views";
    EXPECT_EQ(std::memcmp(&machine.GetView(), &main, sizeof main), 0) << "restored exactly";
    // Row 0 keeps the transform without sub-views, row 1 the one with all three.
    std::memcpy(motion[entries != 0 ? 1 : 0], constant.GetValue(), sizeof motion[0]);
  }
  ShutdownVelocityPass();
  EXPECT_EQ(std::memcmp(motion[0], motion[1], sizeof motion[0]), 0);
  // Two unwritten constants would also compare equal, so the match alone proves little. A single
  // NaN left among the 16 values makes the whole sum NaN and fails the check.
  float sum = 0.0f;
  for (uint32_t i = 0; i < 16; ++i) sum += motion[0][i];
  EXPECT_TRUE(std::isfinite(sum)) << "the pass wrote its transform";
}

TEST(SubViewSettingsTest, CarryNoClipPlane) {
  SceneViewSettings main;
  main.scene.clipPlane.enable = 1;
  main.scene.clipPlane.plane[2] = 1;
  // The clip plane is held twice, in the scene parameters and in the view parameters, and both
  // copies must come out disabled.
  main.viewParams.params.clipPlane.enable = 1;
  main.scene.ambientColour = {0.25f, 0.5f, 1};
  CViewState view;
  ASSERT_TRUE(view.Build(RigidTransform({7, 8, 9}, {}), {1, 1}, {0, 0}, {0, 0, 64, 48},
                         ViewMode::kPerspective, 0.1f, 100));
  SceneViewSettings sub;
  BuildSubViewSettings(main, view, &sub);
  EXPECT_EQ(sub.scene.clipPlane.enable, 0);
  EXPECT_EQ(sub.viewParams.params.clipPlane.enable, 0);
  EXPECT_EQ(sub.subView, 1);
  EXPECT_EQ(sub.viewParams.viewPoint, (Vec3{7, 8, 9}));
  EXPECT_EQ(sub.scene.ambientColour, main.scene.ambientColour) << "the rest of the scene parameters stand";
}

}  // namespace
}  // namespace qv::test
