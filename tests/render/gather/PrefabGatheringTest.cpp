// Prefab walks over prefabs loaded through the resource manager, recorded as batch lists: the
// level of detail by metric, children culled by distance, by the view planes and by fading out,
// faded children shrunk, and a placement cycle deeper than the nesting cap ending there.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "engine/render/gather/GatherMetrics.h"
#include "engine/render/gather/GatherView.h"
#include "engine/render/gather/OpaqueGathering.h"
#include "engine/render/gather/PrefabGathering.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneWorldModel.h"
#include "engine/render/visibility/VisibilityWalker.h"
#include "engine/render/worldclient/WorldClientContent.h"
#include "tests/render/gather/RecordingBatchSink.h"
#include "tests/render/prefab/PrefabTestSupport.h"

namespace qv {
namespace {

using tools::PrefabContent;
using tools::PrefabPlacement;

// A prefab whose part 0 (under the hash of its own name, so placements with value 0 start there)
// draws parts [first, first + count) of `draws` triangles; its children hang off that part.
PrefabContent Prefab(const std::string& name, uint32_t draws, uint32_t first, uint32_t count,
                     std::vector<PrefabPlacement> children = {}) {
  PrefabContent content;
  content.partKey = ComputeNameHash(name.c_str());
  content.geometry = test::TriangleGeometry(draws, 2);
  content.materials = {"a.mat", "b.mat"};
  content.parts = {test::Part(0, first, count)};
  content.parts[0].childCount = static_cast<uint32_t>(children.size());
  content.children = std::move(children);
  return content;
}

PrefabPlacement Place(const std::string& prefab, std::array<float, 3> position, float scale,
                      std::array<float, 3> boundsMin, std::array<float, 3> boundsMax,
                      float drawDistance = 0.0f) {
  PrefabPlacement placement;
  placement.prefab = prefab;
  placement.position = position;
  placement.scale = scale;
  placement.boundsMin = boundsMin;
  placement.boundsMax = boundsMax;
  placement.drawDistance = drawDistance;
  return placement;
}

class PrefabGatheringTest : public test::PrefabTest {
 protected:
  void SetUp() override {
    test::PrefabTest::SetUp();
    // A house of four draws: parts 0-1 from afar, parts 2-3 within distance 10 of its box. It
    // places two rooms beside it, one behind the eye (culled by the view) and a placement cycle.
    PrefabContent house = Prefab("house.inst", 4, 0, 2,
                                 {Place("room.inst", {5, 0, 0}, 1, {4, -1, -1}, {6, 1, 1}),
                                  Place("room.inst", {-5, 0, 0}, 1, {-6, -1, -1}, {-4, 1, 1}),
                                  Place("room.inst", {0, 0, -60}, 1, {-1, -1, -61}, {1, 1, -59}),
                                  Place("ping.inst", {0, 5, 0}, 1, {-50, -50, -50}, {50, 50, 50})});
    house.parts[0].nextFiner = 0;
    house.parts[0].distance = 10;
    house.groups = {test::Lod(2, 2)};
    Write("house.inst", house);
    // A room draws part 1 and places a half-size chair, a lamp that has faded out exactly at its
    // largest distance (30) and one still fading (largest distance 40).
    Write("room.inst",
          Prefab("room.inst", 2, 1, 1,
                 {Place("chair.inst", {0, 0, 1}, 0.5f, {-0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 1.5f}, 100),
                  Place("lamp.inst", {-5, 0, 0.5f}, 2, {-6, -1, 0}, {-4, 1, 1}, 30),
                  Place("lamp.inst", {-5, 0, 0.5f}, 2, {-6, -1, 0}, {-4, 1, 1}, 40)}));
    Write("chair.inst", Prefab("chair.inst", 3, 2, 1));
    // The lamp fades from half its placement scale on (fade length = the placement's scale 2: 1).
    PrefabContent lamp = Prefab("lamp.inst", 1, 0, 1);
    lamp.parts[0].fadeStart = 0.5f;
    Write("lamp.inst", lamp);
    Write("ping.inst",
          Prefab("ping.inst", 1, 0, 1, {Place("pong.inst", {0, 0, 0}, 1, {-50, -50, -50}, {50, 50, 50})}));
    Write("pong.inst",
          Prefab("pong.inst", 1, 0, 1, {Place("ping.inst", {0, 0, 0}, 1, {-50, -50, -50}, {50, 50, 50})}));
    for (const char* name :
         {"house.inst", "room.inst", "chair.inst", "lamp.inst", "ping.inst", "pong.inst"}) {
      handles_[name] = Lock(name);
    }
    Settle();
    for (const auto& [name, handle] : handles_) {
      prefabs_[GetLoadedPrefab(handle)] = name;
      ASSERT_NE(GetLoadedPrefab(handle), nullptr) << name;
    }
  }

  void Write(const std::string& name, const PrefabContent& content) { WritePrefabFile(name, content); }
  const CPrefabData& Loaded(const char* name) { return *GetLoadedPrefab(handles_[name]); }

  // One line per batch: prefab, part, material, transform.
  std::vector<std::string> Lines(const test::RecordingBatchSink& sink) {
    std::vector<std::string> lines;
    for (const test::RecordedBatch& b : sink.batches) {
      const char* prefab = prefabs_.count(static_cast<const CPrefabData*>(b.source)) != 0
                               ? prefabs_[static_cast<const CPrefabData*>(b.source)].c_str()
                               : "?";
      lines.push_back(std::string(prefab) + " " + std::to_string(b.part) + " " +
                      (b.material != nullptr ? b.material->GetName() : "-") + " " +
                      test::Describe(b.transform));
    }
    return lines;
  }

  // Gathers the house placed at the origin (box [-10, 10]³) for a view from `eye` along +z.
  std::vector<std::string> GatherHouse(const Vec3& eye, test::RecordingBatchSink& sink) {
    GatherViewSettings view =
        MakePerspectiveGatherView(eye, {0, 0, 1}, {0, 1, 0}, 1.0f, 1.0f, 0.1f, 1000.0f, 800.0f);
    PrefabGatherContext context;
    context.view = &view;
    context.sink = &sink;
    GatherPrefab(context, {-10, -10, -10}, {10, 10, 10}, &placement_, Loaded("house.inst"), 0, kGatherNoLimit,
                 1.0f);
    return Lines(sink);
  }

  ScaledTransform placement_;
  std::map<std::string, ResourceHandle*> handles_;

 private:
  std::map<const CPrefabData*, std::string> prefabs_;
};

TEST_F(PrefabGatheringTest, GoldenBatchListOfAHierarchyDeeperThanTheCap) {
  test::RecordingBatchSink sink;
  const std::vector<std::string> lines = GatherHouse({0, 0, -30}, sink);
  std::vector<std::string> golden = {
      // Metric 400 from the eye to the house's box: the coarse node.
      "house.inst 0 a.mat 0.00,0.00,0.00*1.000", "house.inst 1 b.mat 0.00,0.00,0.00*1.000",
      // The room at +5, its chair at half size, the lamp that faded out missing, the fading lamp
      // shrunk: factor sqrt(1 - (30 - 1) / (40 - 1)), scale 2 x factor.
      "room.inst 1 b.mat 5.00,0.00,0.00*1.000", "chair.inst 2 a.mat 5.00,0.00,1.00*0.500",
      "lamp.inst 0 a.mat 0.00,0.00,0.50*1.013",
      // The room at -5 sees the lamps' box from 9 units aside: metric 981 puts the first lamp
      // beyond its largest metric (900); the second fades by sqrt(1 - (sqrt(981) - 1) / 39) = 0.472.
      "room.inst 1 b.mat -5.00,0.00,0.00*1.000", "chair.inst 2 a.mat -5.00,0.00,1.00*0.500",
      "lamp.inst 0 a.mat -10.00,0.00,0.50*0.943",
      // The room behind the eye is outside the near plane. The cycle: ping at depth 1, pong at 2,
      // ..., ping again at 15 and pong at 16, where the cap ends it.
  };
  for (uint32_t depth = 1; depth <= kMaxPrefabNesting; ++depth) {
    golden.push_back(std::string(depth % 2 == 1 ? "ping.inst" : "pong.inst") +
                     " 0 a.mat 0.00,5.00,0.00*1.000");
  }
  EXPECT_EQ(lines, golden);
}

TEST_F(PrefabGatheringTest, NearTheBoxTheFinerNodeIsDrawn) {
  test::RecordingBatchSink sink;
  const std::vector<std::string> lines = GatherHouse({0, 0, -15}, sink);  // metric 25
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "house.inst 2 a.mat 0.00,0.00,0.00*1.000");
  EXPECT_EQ(lines[1], "house.inst 3 b.mat 0.00,0.00,0.00*1.000");
}

TEST_F(PrefabGatheringTest, NothingBeyondTheLargestMetricOrWithAnInvalidRoot) {
  GatherViewSettings view =
      MakePerspectiveGatherView({0, 0, -30}, {0, 0, 1}, {0, 1, 0}, 1, 1, 0.1f, 1000, 800);
  test::RecordingBatchSink sink;
  PrefabGatherContext context;
  context.view = &view;
  context.sink = &sink;
  const CPrefabData& house = Loaded("house.inst");
  GatherPrefab(context, {-10, -10, -10}, {10, 10, 10}, &placement_, house, 0, 400.0f, 1.0f);  // metric 400
  EXPECT_TRUE(sink.batches.empty()) << "a largest metric at the metric draws nothing";
  GatherPrefab(context, {-10, -10, -10}, {10, 10, 10}, &placement_, house, house.GetGroupCount(),
               kGatherNoLimit, 1);
  EXPECT_TRUE(sink.batches.empty()) << "a root past the nodes";
  view.switches.prefabInstances = false;
  GatherPrefab(context, {-10, -10, -10}, {10, 10, 10}, &placement_, house, 0, kGatherNoLimit, 1.0f);
  EXPECT_EQ(sink.batches.size(), 2u) << "with the prefab-instance switch off no child is entered";
}

TEST_F(PrefabGatheringTest, AWorldModelDrawsItsPrefabWithItsObjectColourAndTransform) {
  GetRenderCommandQueue().ClaimProducer();
  {
    CScopedSceneContext scene;
    SceneWorldModelDescription d;
    d.placed = true;
    d.prefab = handles_["chair.inst"];
    d.rootNode = Loaded("room.inst").GetInstance(0).rootNode;  // the chair's own node
    d.colour = 0xFF00FF00u;
    d.transform = ScaledTransform({0, 0, 10}, Quaternion(), 2.0f);
    d.localHalfExtents = {1, 1, 1};
    CSceneWorldModel model(d);
    model.Relink();
    GatherViewSettings view =
        MakePerspectiveGatherView({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1, 1, 0.1f, 1000, 800);
    test::RecordingBatchSink sink;
    GatherWorldModel(model, false, 3, sink, view, nullptr);
    ASSERT_EQ(sink.batches.size(), 1u);
    EXPECT_EQ(Lines(sink)[0], "chair.inst 2 a.mat 0.00,0.00,10.00*2.000");
    EXPECT_EQ(sink.batches[0].object, &model);
    EXPECT_EQ(sink.batches[0].colour, 0xFF00FF00u);
    EXPECT_EQ(sink.batches[0].transform, &model.GetTransform()) << "unfaded: the object's own transform";
    EXPECT_EQ(sink.batches[0].vertexKind, 0u);
  }
  GetRenderCommandQueue().ReleaseProducer();
}

TEST_F(PrefabGatheringTest, PrefabInstancesTheWorldPlacesAreDrawnWhenMarkedDrawn) {
  // The chair placed by the world at (0, 0, 10), twice its size, box [-1, 1]² x [9, 11].
  ContentInstance placed;
  placed.boundsMin = {-1, -1, 9, 0};
  placed.boundsMax = {1, 1, 11, 0};
  placed.prefab = handles_["chair.inst"];
  placed.flags = kInstanceDrawn;
  placed.rootNode = Loaded("room.inst").GetInstance(0).rootNode;
  placed.transform = ScaledTransform({0, 0, 10}, Quaternion(), 2.0f);
  ContentInstance hidden = placed;
  hidden.flags = 0;
  ContentInstance unnamed = placed;
  unnamed.rootNode = kNoRootNode;
  VisibilityFrameLists lists;
  lists.instances = {{nullptr, &placed}, {nullptr, &hidden}, {nullptr, &unnamed}};
  GatherViewSettings view = MakePerspectiveGatherView({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1, 1, 0.1f, 1000, 800);
  test::RecordingBatchSink sink;
  EXPECT_TRUE(GatherOpaqueBatches(view, lists, sink, nullptr));
  EXPECT_EQ(Lines(sink), (std::vector<std::string>{"chair.inst 2 a.mat 0.00,0.00,10.00*2.000"}));
  EXPECT_EQ(sink.batches[0].object, nullptr);
  EXPECT_EQ(sink.batches[0].colour, 0xFFFFFFFFu);
  EXPECT_EQ(sink.batches[0].transform, &placed.transform);

  view.switches.prefabInstances = false;
  test::RecordingBatchSink off;
  EXPECT_FALSE(GatherOpaqueBatches(view, lists, off, nullptr));
}

}  // namespace
}  // namespace qv
