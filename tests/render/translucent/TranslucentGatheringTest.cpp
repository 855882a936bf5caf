// Which batches each translucent list gathers from a view's objects, by draw list, over a loaded
// model mesh with opaque and translucent piece groups.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/gather/GatherView.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneLights.h"
#include "engine/render/scene/SceneMesh.h"
#include "engine/render/scene/SceneModelInstance.h"
#include "engine/render/translucent/TranslucentGathering.h"
#include "tests/render/gather/RecordingBatchSink.h"
#include "tests/render/scene/SceneMeshSupport.h"

namespace qv::test {
namespace {

// Three draws: pieces 0 and 1 (draws 0 and 1) are the opaque group, piece 2 (draw 2) the
// translucent group.
tools::MeshContent GlassAndFrameMesh() {
  tools::MeshContent mesh = tools::MakeBoxMesh(1, 1, 1);
  // A copy and not a reference, because the next line replaces the vector it comes from.
  const tools::MeshDrawContent draw = mesh.draws[0];
  mesh.draws = {draw, draw, draw};
  tools::MeshTableContent table;
  table.pieces = {{0, 0, 0, 0, 1}, {1, 0, 0, 1, 1}, {2, 0, 0, 2, 1}};
  // The split the second gather depends on: from an instance in draw list 1 it takes piece 2 and
  // leaves pieces 0 and 1.
  table.lists[0] = {{0.0f, {0, 1}}};
  table.lists[2] = {{0.0f, {2}}};
  mesh.table = table;
  return mesh;
}

// Owns the scene objects in two vectors and hands the gathers plain pointers to them in `objects`,
// in the order they were added.
class TranslucentGathering : public SceneLoadedMeshTest {
 protected:
  void SetUp() override {
    SceneLoadedMeshTest::SetUp();
    WriteMesh("models/glass.mesh", GlassAndFrameMesh());
    // Loaded under the backslash spelling that Instance passes to SetMesh, and before any instance
    // is made.
    LoadMesh("models\\glass.mesh");
  }
  void TearDown() override {
    // The objects give their mesh references back before the fixture counts handles.
    instances.clear();
    meshes.clear();
    SceneLoadedMeshTest::TearDown();
  }

  // Adds a model instance in the given draw list, ten units along z, where the test's view can see
  // it.
  void Instance(const std::string& name, uint8_t drawList) {
    SceneModelInstanceDescription d;
    d.placed = true;
    d.drawList = drawList;
    d.transform.position = {0, 0, 10};
    auto instance = std::make_unique<CSceneModelInstance>(d);
    instance->SetMesh("models\\glass.mesh");
    names[instance.get()] = name;
    objects.push_back(instance.get());
    // Moving the unique_ptr leaves the object where it is, so the pointers stored just above stay
    // valid.
    instances.push_back(std::move(instance));
  }
  // Gets no model file, and the expected lists show it as one custom batch with no piece number.
  void Mesh(const std::string& name, uint8_t drawList) {
    SceneMeshDescription d;
    d.placed = true;
    d.drawList = drawList;
    auto mesh = std::make_unique<CSceneMesh>(d);
    names[mesh.get()] = name;
    objects.push_back(mesh.get());
    meshes.push_back(std::move(mesh));
  }
  // Turns batches into text in the order they arrived: piece 2 of instance1 is "instance1 2", a
  // custom batch just "mesh2". An object that was never named, like the light, would show up with
  // an empty name and fail the comparison.
  std::vector<std::string> Batches(const RecordingBatchSink& sink) {
    std::vector<std::string> out;
    for (const RecordedBatch& b : sink.batches) {
      out.push_back(names[b.object] + (b.kind == RecordedBatch::kCustom ? "" : " " + std::to_string(b.part)));
    }
    return out;
  }

  std::vector<CSceneObject*> objects;
  std::map<const CSceneObject*, std::string> names;
  std::vector<std::unique_ptr<CSceneModelInstance>> instances;
  std::vector<std::unique_ptr<CSceneMesh>> meshes;
};

TEST_F(TranslucentGathering, ListsByDrawList) {
  // Gives each draw list from 1 to 4 one instance and one mesh, so every gather also sees the
  // objects it has to leave out.
  for (uint8_t list = 1; list <= 4; ++list) {
    Instance("instance" + std::to_string(list), list);
    Mesh("mesh" + std::to_string(list), list);
  }
  ScenePointLightDescription lightDescription;
  lightDescription.placed = true;
  // Lives on the stack beside the fixture's objects, and `objects` holds its address only for the
  // gathers in this test.
  CScenePointLight light(lightDescription);
  objects.push_back(&light);

  using Gather = bool (*)(const GatherViewSettings&, const std::vector<CSceneObject*>&, IGatherBatchSink&,
                          const OccluderPlaneSets*);
  struct Case {
    const char* what;
    Gather gather;
    std::vector<std::string> batches;
  };
  // The order inside each list counts as well: the second gather meets instance1 before the
  // objects of draw list 3, because it was added first.
  const Case cases[] = {
      {"first: draw list 2 whole",
       GatherTranslucentFirst,
       {"instance2 0", "instance2 1", "instance2 2", "mesh2"}},
      {"second: an opaque instance's translucent piece, then draw list 3 whole",
       GatherTranslucentSecond,
       {"instance1 2", "instance3 0", "instance3 1", "instance3 2", "mesh3"}},
      {"third: draw list 4 whole",
       GatherTranslucentThird,
       {"instance4 0", "instance4 1", "instance4 2", "mesh4"}},
  };
  // Looks from the origin along positive z, so the instances at z = 10 lie straight ahead.
  const GatherViewSettings view =
      MakePerspectiveGatherView({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1.0f, 1.0f, 0.1f, 1000.0f, 1000.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingBatchSink sink;
    EXPECT_TRUE(c.gather(view, objects, sink, nullptr));
    EXPECT_EQ(Batches(sink), c.batches) << "mesh1 (an opaque custom mesh) and the light are never listed";
    for (const RecordedBatch& b : sink.batches) {
      if (b.kind == RecordedBatch::kMeshPart) EXPECT_EQ(b.vertexKind, 1u) << "model pieces are skeletal";
    }
  }
  RecordingBatchSink empty;
  // A gather over no objects reports false, where each case above reported true.
  EXPECT_FALSE(GatherTranslucentSecond(view, {}, empty, nullptr));
}

}  // namespace
}  // namespace qv::test
