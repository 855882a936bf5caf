// A scene view's gathering from the state machine's view record, on two rooms joined by a door
// (room A: x in [-10, 0], room B: x in [0, 10], z in [-5, 5], y in [0, 4]): the camera's +z is
// the view direction, an orthographic view walks by box and a screen view gathers nothing; and the
// state changes counted along an ordered run, as a table.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/render/batch/RenderBatch.h"
#include "engine/render/batch/RenderBatchQueue.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/view/RenderStateMachine.h"
#include "engine/render/viewgather/SceneViewGathering.h"
#include "engine/render/visibility/VisibilityWalker.h"
#include "tests/render/batch/FakeBatchBackend.h"
#include "tests/render/world/WorldTestSupport.h"
#include "tools/worldbuild/WorldGenerators.h"

namespace qv {
namespace {

// A turn about +y by `degrees`: the camera's +z goes to (sin, 0, cos).
Quaternion Yaw(float degrees) {
  // Half the angle, in radians, since a unit quaternion holds the sine and cosine of half its
  // turn: 90 degrees gives 0.785, so y and w are both about 0.7071, and that turn takes +z to +x.
  const float half = degrees * 3.14159265f / 360.0f;
  return {0.0f, std::sin(half), 0.0f, std::cos(half)};
}

// Any mode but kPerspective goes through Build with the 12 by 6 pair, so a kScreen state is not
// asked for here. The check is EXPECT because gtest's ASSERT needs a function returning void; a
// failed build is reported and the state still returned.
CViewState ViewState(const Vec3& eye, float yawDegrees, ViewMode mode) {
  CViewState state;
  const PixelRect rect{0, 0, 1280, 720};
  const RigidTransform camera(eye, Yaw(yawDegrees));
  const bool built =
      mode == ViewMode::kPerspective
          ? state.BuildFromFieldOfView(camera, 1.5f, 1.0f, ViewPair{}, rect, mode, 0.1f, 1000.0f)
          : state.Build(camera, ViewPair{12.0f, 6.0f}, ViewPair{}, rect, mode, 0.1f, 1000.0f);
  EXPECT_TRUE(built);
  return state;
}

class SceneViewGatheringTest : public test::WorldTest {
 protected:
  void SetUp() override {
    GetRenderWorld().AddWorldRef(test::WorldId("rooms"));
    data_ = files.Load(tools::TwoRoomsAndDoor(), "rooms");
    // A fatal failure in SetUp makes gtest skip the test body, so no case runs against a world
    // that did not load.
    ASSERT_NE(data_, nullptr);
  }
  void TearDown() override { files.Free(data_); }

  CWorldClientData* data_ = nullptr;
};

TEST_F(SceneViewGatheringTest, ViewsFromTheStateMachinesRecord) {
  struct Case {
    const char* what;
    Vec3 eye;
    float yaw;
    ViewMode mode;
    GatherMode gathered;
    // Expected number of listed rooms; it also serves as the expected number of parts, since each
    // room brings one.
    uint32_t sections;
  };
  const Case cases[] = {
      {"facing the door (+x) from room A lists both rooms",
       {-8, 1.5f, 0},
       90.0f,
       ViewMode::kPerspective,
       GatherMode::kEyeWalk,
       2},
      {"facing away (-x) lists room A alone",
       {-8, 1.5f, 0},
       -90.0f,
       ViewMode::kPerspective,
       GatherMode::kEyeWalk,
       1},
      {"facing the side wall (+z) lists room A alone",
       {-8, 1.5f, 0},
       0.0f,
       ViewMode::kPerspective,
       GatherMode::kEyeWalk,
       1},
      {"an orthographic view along +x walks by box over both rooms",
       {-8, 1.5f, 0},
       90.0f,
       ViewMode::kOrthographic,
       GatherMode::kBoxWalk,
       2},
  };
  // Walker and queue serve all the cases in turn, so anything one view left behind in them could
  // show up as a wrong count in the next.
  CVisibilityWalker walker(GetRenderWorld());
  test::FakeBatchBackend backend;
  CRenderBatchQueue queue(backend);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GatherViewSettings view;
    ASSERT_TRUE(MakeGatherViewFromState(ViewState(c.eye, c.yaw, c.mode), 1.0f, &view));
    EXPECT_EQ(view.orthographic, c.mode == ViewMode::kOrthographic);
    // New lists for each view: the tally covers a single gathering and is compared with the size
    // of the whole list below.
    VisibilityFrameLists lists;
    const SceneViewTally tally = GatherSceneView(view, walker, lists, queue, kPassGroupFullDeferred, nullptr);
    EXPECT_EQ(tally.mode, c.gathered);
    EXPECT_EQ(tally.sections, c.sections);
    EXPECT_EQ(tally.parts, c.sections) << "one room part per listed room";
    EXPECT_EQ(tally.sections, lists.sections.size());
    // The queue outlives the case, so it is emptied before the next view is gathered into it.
    queue.Clear();
  }
}

TEST_F(SceneViewGatheringTest, AScreenViewOrOneWithoutSizeGathersNothing) {
  GatherViewSettings view;
  CViewState screen = ViewState({-8, 1.5f, 0}, 90.0f, ViewMode::kPerspective);
  // The state is first built as a valid perspective view and then changed in one field, so the
  // refusal can come only from that field. The two states below are made the same way.
  screen.mode = ViewMode::kScreen;
  EXPECT_FALSE(MakeGatherViewFromState(screen, 1.0f, &view));
  CViewState flat = ViewState({-8, 1.5f, 0}, 90.0f, ViewMode::kPerspective);
  flat.size.x = 0.0f;
  EXPECT_FALSE(MakeGatherViewFromState(flat, 1.0f, &view));
  CViewState endless = ViewState({-8, 1.5f, 0}, 90.0f, ViewMode::kPerspective);
  // Every ordered comparison with NaN is false, so a check of the form far <= near would let this
  // value through.
  endless.farZ = NAN;
  EXPECT_FALSE(MakeGatherViewFromState(endless, 1.0f, &view));
}

TEST(SceneViewStateChanges, TechniqueAndMaterialChangesAlongARun) {
  // Only the addresses matter, as three distinct identities. The ints are never set and the
  // material pointers are made from plain numbers, so the counting may compare them but must not
  // read through them.
  int techniques[3];
  CMaterialBinding* materials[3] = {reinterpret_cast<CMaterialBinding*>(0x10),
                                    reinterpret_cast<CMaterialBinding*>(0x20),
                                    reinterpret_cast<CMaterialBinding*>(0x30)};
  // Indices from 0 to 2 into the two arrays above.
  struct Step {
    int technique;
    int material;
  };
  struct Case {
    const char* what;
    std::vector<Step> run;
    uint32_t techniqueChanges;
    uint32_t materialChanges;
  };
  // Each batch is compared with the one just before it, and the first counts as a change of both.
  // Techniques 0, 1, 0 therefore give 3, not 2, and the mixed run has techniques 0 0 1 2 2 and
  // materials 0 1 1 2 2, which is 3 changes of each.
  const Case cases[] = {
      {"an empty run changes nothing", {}, 0, 0},
      {"one batch sets both once", {{0, 0}}, 1, 1},
      {"one technique and material over a run sets them once", {{0, 0}, {0, 0}, {0, 0}}, 1, 1},
      {"a material change within a technique", {{0, 0}, {0, 1}, {0, 1}}, 1, 2},
      {"a technique change keeping the material", {{0, 0}, {1, 0}}, 2, 1},
      {"going back counts again", {{0, 0}, {1, 1}, {0, 0}}, 3, 3},
      {"mixed", {{0, 0}, {0, 1}, {1, 1}, {2, 2}, {2, 2}}, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Sized once up front, so the batches don't move and the pointers collected below stay valid.
    std::vector<RenderBatch> batches(c.run.size());
    std::vector<const RenderBatch*> run;
    for (size_t i = 0; i < c.run.size(); ++i) {
      batches[i].technique = &techniques[c.run[i].technique];
      batches[i].material = materials[c.run[i].material];
    }
    for (const RenderBatch& batch : batches) run.push_back(&batch);
    // Starting from 99 shows that both results are written even for an empty run, where zeros
    // would hide a missing write.
    uint32_t t = 99, m = 99;
    CountOrderedStateChanges(run.data(), static_cast<uint32_t>(run.size()), &t, &m);
    EXPECT_EQ(t, c.techniqueChanges);
    EXPECT_EQ(m, c.materialChanges);
  }
}

}  // namespace
}  // namespace qv
