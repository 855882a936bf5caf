// GatherSceneObjects on two rooms joined by a door (room A: x in [-10, 0], room B: x in [0, 10],
// z in [-5, 5], y in [0, 4]), written by the world writer and read by the real reader: which mode
// runs, what is listed and what area culling drops, as one table; then the opaque batches of the
// lists, and a second gathering listing the same again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "engine/render/gather/AreaCulling.h"
#include "engine/render/gather/GatherView.h"
#include "engine/render/gather/OpaqueGathering.h"
#include "engine/render/gather/SceneGathering.h"
#include "engine/render/visibility/VisibilityWalker.h"
#include "tests/render/gather/RecordingBatchSink.h"
#include "tests/render/world/TestObjects.h"
#include "tests/render/world/WorldTestSupport.h"
#include "tools/worldbuild/WorldGenerators.h"

namespace qv {
namespace {

// A part and an object far too small to cover a pixel from anywhere in the rooms, and an object
// that covers many, all in room B where the door lets a view from room A see them; the rooms' own parts
// (their boxes) are large.
const Aabb kTinyBox{{5.0f, 1.0f, 0.5f}, {5.001f, 1.001f, 0.501f}};
// Lies on the line of sight at z = 0 and reaches from x = 5 to 7, so an eye at x = -8 looking
// along +x sees it through the door.
const Aabb kBigBox{{5.0f, 0.0f, -1.0f}, {7.0f, 2.0f, 1.0f}};

// Parts and objects are reduced to flags, so a case states what survives without depending on how
// many parts the rooms have; sections alone are counted.
struct Listed {
  uint32_t sections = 0;
  bool tinyPart = false;
  bool tinyObject = false;
  bool bigObject = false;
  bool roomParts = false;
};

class SceneGatheringTest : public test::WorldTest {
 protected:
  void SetUp() override {
    tools::WorldDescription world = tools::TwoRoomsAndDoor();
    // Sections refer to their content by index, so room B's is looked up through section 1. The
    // item has to be added before the world is written and loaded below.
    tools::WorldContent& roomB = world.contents[world.sections[1].content];
    // The 1 is the part index by which Summarise recognises the tiny part; the rooms' own boxes
    // have part index 0.
    roomB.items.push_back({kTinyBox.min, kTinyBox.max, 1, 0});
    GetRenderWorld().AddWorldRef(test::WorldId("rooms"));
    data_ = files.Load(world, "rooms");
    ASSERT_NE(data_, nullptr);
    tiny_ = std::make_unique<test::TestMesh>();
    tiny_->MoveTo(kTinyBox);
    big_ = std::make_unique<test::TestMesh>();
    big_->MoveTo(kBigBox);
    walker_ = std::make_unique<CVisibilityWalker>(GetRenderWorld());
  }
  // The thresholds are console variables shared by the whole process, so they go back to their
  // defaults or a later test would cull differently. The walker and the objects go before the
  // world data, which is freed last because they work on that world.
  void TearDown() override {
    GetAreaCullSectionConsoleVar().Set(kAreaCullDefaultThreshold);
    GetAreaCullObjectConsoleVar().Set(kAreaCullDefaultThreshold);
    walker_.reset();
    tiny_.reset();
    big_.reset();
    files.Free(data_);
  }

  static GatherViewSettings View(const Vec3& eye, const Vec3& axis) {
    return MakePerspectiveGatherView(eye, axis, {0, 1, 0}, 1.0f, 1.0f, 0.1f, 1000.0f, 1000.0f);
  }

  // Parts are recognised by part index in whichever section they were listed, objects by address.
  Listed Summarise(const VisibilityFrameLists& lists) const {
    Listed listed;
    listed.sections = static_cast<uint32_t>(lists.sections.size());
    for (const VisiblePart& part : lists.parts) {
      if (part.item->partIndex == 1) listed.tinyPart = true;
      if (part.item->partIndex == 0) listed.roomParts = true;
    }
    const auto has = [&](const CSceneObject* o) {
      return std::find(lists.objects.begin(), lists.objects.end(), o) != lists.objects.end();
    };
    listed.tinyObject = has(tiny_.get());
    listed.bigObject = has(big_.get());
    return listed;
  }

  // Held as a bare pointer because the world files helper that loaded it also frees it, in
  // TearDown.
  CWorldClientData* data_ = nullptr;
  std::unique_ptr<test::TestMesh> tiny_;
  std::unique_ptr<test::TestMesh> big_;
  std::unique_ptr<CVisibilityWalker> walker_;
};

TEST_F(SceneGatheringTest, ModesAndAreaCulling) {
  // The thresholds come last and have defaults, so a case names them only when it changes them. An
  // edit of nullptr makes an empty function, which the loop tests before calling.
  struct Case {
    const char* what;
    std::function<void(GatherViewSettings&)> edit;
    GatherMode mode;
    Listed listed;
    float sectionThreshold = kAreaCullDefaultThreshold;
    float objectThreshold = kAreaCullDefaultThreshold;
  };
  // Inside room A, which spans x from -10 to 0, and facing the door. Most cases start from this
  // view, and their edit changes only what they are about.
  const Vec3 inA{-8, 1.5f, 0};
  const Vec3 toB{1, 0, 0};
  const Case cases[] = {
      {"eye walk: the tiny part and object are culled",
       nullptr,
       GatherMode::kEyeWalk,
       {2, false, false, true, true}},
      {"the area-culling switch off keeps them",
       [](GatherViewSettings& v) { v.switches.areaCulling = false; },
       GatherMode::kEyeWalk,
       {2, true, true, true, true}},
      {"a section threshold of 0.001 keeps parts only",
       nullptr,
       GatherMode::kEyeWalk,
       {2, true, false, true, true},
       0.001f},
      {"negative thresholds count as 0 and cull nothing",
       nullptr,
       GatherMode::kEyeWalk,
       {2, true, true, true, true},
       -3.0f,
       -3.0f},
      {"no pixel scale: nothing can be measured, nothing is culled",
       [](GatherViewSettings& v) { v.pixelsPerUnit = 0.0f; },
       GatherMode::kEyeWalk,
       {2, true, true, true, true}},
      {"orthographic: box walk, no area culling",
       [&](GatherViewSettings& v) {
         // The orthographic flag selects the box walk even though the eye is still inside room A;
         // the view box spans both rooms, so both sections are listed.
         v.orthographic = true;
         v.viewBox = {{-10, 0, -5}, {10, 4, 5}};
       },
       GatherMode::kBoxWalk,
       {2, true, true, true, true}},
      {"no section holds the eye: box walk, area culled",
       [&](GatherViewSettings& v) {
         // Replaces the whole view, so it must come before the view box is set or it would wipe
         // it. At x = -30 the eye is outside both rooms, and the box reaches from there to room
         // B's far wall.
         v = View({-30, 1.5f, 0}, toB);
         v.viewBox = {{-30, 0, -5}, {10, 4, 5}};
       },
       GatherMode::kBoxWalk,
       {2, false, false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both variables are set for every case, defaults included; otherwise the -3 of one case would
    // carry over and switch off culling in those after it.
    GetAreaCullSectionConsoleVar().Set(c.sectionThreshold);
    GetAreaCullObjectConsoleVar().Set(c.objectThreshold);
    GatherViewSettings view = View(inA, toB);
    if (c.edit) c.edit(view);
    VisibilityFrameLists lists;
    const GatherSceneResult result = GatherSceneObjects(view, *walker_, lists);
    EXPECT_EQ(result.mode, c.mode);
    const Listed listed = Summarise(lists);
    // The reported counts are those left after area culling, so they must equal the list sizes in
    // every mode.
    EXPECT_EQ(result.kept.parts, lists.parts.size());
    EXPECT_EQ(result.kept.objects, lists.objects.size());
    EXPECT_EQ(listed.sections, c.listed.sections);
    EXPECT_EQ(listed.roomParts, c.listed.roomParts);
    EXPECT_EQ(listed.tinyPart, c.listed.tinyPart);
    EXPECT_EQ(listed.tinyObject, c.listed.tinyObject);
    EXPECT_EQ(listed.bigObject, c.listed.bigObject);
  }
}

TEST_F(SceneGatheringTest, ExplicitListModeListsPlacedObjectsAndNothingElse) {
  test::TestMesh unplaced;
  // Given the same box as the big object, so that being unplaced is the only reason for it to be
  // left out.
  unplaced.MoveTo(kBigBox);
  unplaced.SetPlaced(false);
  // The view takes just a pointer and a count, so this array must outlive the gathering. The
  // unplaced object stands in the middle to show that the others close up and keep their order.
  CSceneObject* named[] = {tiny_.get(), &unplaced, big_.get()};
  GatherViewSettings view = View({-8, 1.5f, 0}, {1, 0, 0});
  view.explicitObjects = named;
  view.explicitObjectCount = 3;
  VisibilityFrameLists lists;
  const GatherSceneResult result = GatherSceneObjects(view, *walker_, lists);
  EXPECT_EQ(result.mode, GatherMode::kExplicitList);
  EXPECT_TRUE(lists.sections.empty());
  EXPECT_TRUE(lists.parts.empty());
  EXPECT_TRUE(lists.instances.empty());
  // Not area culled either: the tiny object stays.
  EXPECT_EQ(lists.objects, (std::vector<CSceneObject*>{tiny_.get(), big_.get()}));
}

TEST_F(SceneGatheringTest, OpaqueBatchesOfTheListsAndASecondGatheringListsTheSame) {
  const GatherViewSettings view = View({-8, 1.5f, 0}, {1, 0, 0});
  VisibilityFrameLists first;
  GatherSceneObjects(view, *walker_, first);
  // Separate lists but the same walker: a mark left by the first walk would make the second skip a
  // section, part or object as already seen.
  VisibilityFrameLists second;
  GatherSceneObjects(view, *walker_, second);
  EXPECT_EQ(first.sections, second.sections) << "the walk's marks were cleared";
  EXPECT_EQ(first.parts, second.parts);
  EXPECT_EQ(first.objects, second.objects);

  test::RecordingBatchSink sink;
  EXPECT_TRUE(GatherOpaqueBatches(view, first, sink, &first.occluders));
  // Both rooms' boxes as world parts (white, no object, rigid, untransformed) and the big mesh as
  // a custom object.
  uint32_t worldParts = 0;
  // The tiny part and the tiny object were culled at the default thresholds, which is why each
  // mesh part must be part 0 and each custom object the big one.
  uint32_t customs = 0;
  for (const test::RecordedBatch& b : sink.batches) {
    if (b.kind == test::RecordedBatch::kMeshPart) {
      ++worldParts;
      EXPECT_EQ(b.object, nullptr);
      EXPECT_EQ(b.colour, 0xFFFFFFFFu);
      EXPECT_EQ(b.vertexKind, 0u);
      EXPECT_EQ(b.transform, nullptr);
      EXPECT_EQ(b.part, 0u);
    } else if (b.kind == test::RecordedBatch::kCustom) {
      ++customs;
      EXPECT_EQ(b.object, big_.get());
    }
  }
  // One box for each of the two rooms; a tiny part that slipped through would make three.
  EXPECT_EQ(worldParts, 2u);
  EXPECT_EQ(customs, 1u);
  for (const BatchMeshView& meshView : sink.views) EXPECT_EQ(meshView.materialCount, 1u);

  // The switch acts when batches are made, not when lists are gathered: the first lists still hold
  // the parts, and only the big object's batch remains.
  GatherViewSettings noParts = view;
  noParts.switches.sectionParts = false;
  test::RecordingBatchSink objectsOnly;
  GatherOpaqueBatches(noParts, first, objectsOnly, &first.occluders);
  EXPECT_EQ(objectsOnly.batches.size(), 1u) << "the section-part switch off";
}

}  // namespace
}  // namespace qv
