// One translucent list from end to end against a recording queue back end: which steps run and in
// what order (states, fog around the first list only), the draw order of each list, and the light
// cube left white.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/batch/RenderBatchQueue.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneMesh.h"
#include "engine/render/translucent/TranslucentPasses.h"
#include "engine/render/view/RenderStateMachine.h"
#include "tests/render/scene/SceneTestSupport.h"
#include "tests/render/translucent/RecordingTranslucentConstants.h"
#include "tests/render/translucent/SceneObjectBatchBackend.h"

namespace qv::test {
namespace {

using Lines = std::vector<std::string>;

// Stands in for the real list steps and writes each call into the back end's own log, so gathers,
// state changes, fog changes and draws land in one sequence that a test compares whole. Gather
// feeds the queue from a list the test fills beforehand. Because the log is held by reference, the
// back end has to outlive this object.
struct RecordingSteps final : ITranslucentListSteps {
  explicit RecordingSteps(Lines& log) : log(log) {}
  bool Gather(TranslucentList list, CRenderBatchQueue& queue) override {
    // The enum's number goes into the log, so the first list reads "gather 0" and the third
    // "gather 2".
    log.push_back("gather " + std::to_string(static_cast<uint32_t>(list)));
    for (const auto& [material, object] : batches) queue.AddCustomObject(material, object, 0);
    // The answer says whether the list has anything to draw. It counts what the queue holds, not
    // what was just added, so it relies on the queue arriving empty.
    return queue.GetBatchCount() != 0;
  }
  void BeginStates() override { log.push_back("states on"); }
  void EndStates() override { log.push_back("states off"); }
  void NeutraliseFog() override { log.push_back("fog off"); }
  void RestoreFog() override { log.push_back("fog on"); }

  Lines& log;
  std::vector<std::pair<ResourceHandle*, const CSceneObject*>> batches;
};

// The fixture has the same name as the enum and hides it from here on, which is why the tests
// write qv::TranslucentList. RecordingSteps can use the short name because it comes earlier;
// moving it below this class would break its Gather signature.
class TranslucentList : public SceneTest {
 protected:
  // A custom mesh of the draw list at (0, 0, z), named for the log.
  CSceneMesh& Mesh(const char* name, uint8_t drawList, float z) {
    SceneMeshDescription d;
    d.placed = true;
    d.drawList = drawList;
    d.transform.position = {0, 0, z};
    // Each mesh has its own allocation, so references returned earlier and pointers in
    // steps.batches stay valid when the vector grows.
    meshes.push_back(std::make_unique<CSceneMesh>(d));
    backend.Name(*meshes.back(), name);
    return *meshes.back();
  }
  bool Run(qv::TranslucentList list, const TranslucentSwitches& switches = {}) {
    return RunTranslucentList(list, switches, view, TranslucentLightSettings{}, queue, steps, constants);
  }

  // The declaration order matters: the queue and the steps are both built from the back end, so it
  // must be constructed before them.
  SceneObjectBatchBackend backend;
  CRenderBatchQueue queue{backend};
  RecordingSteps steps{backend.log};
  RecordingTranslucentConstants constants;
  CViewState view;  // eye at the origin
  std::vector<std::unique_ptr<CSceneMesh>> meshes;
};

TEST_F(TranslucentList, StepsAroundTheDrawOfEachList) {
  struct Case {
    const char* what;
    qv::TranslucentList list;
    // Does two jobs: it decides whether a batch is supplied, and it is the result expected from
    // the run.
    bool anything;
    Lines expected;
  };
  const Case cases[] = {
      {"first list: fog neutralised for the draw, then set again",
       qv::TranslucentList::kFirst,
       true,
       {"gather 0", "states on", "fog off", "begin T0 group 0", "draw glass", "fog on", "states off"}},
      {"second list: no fog change",
       qv::TranslucentList::kSecond,
       true,
       {"gather 1", "states on", "begin T0 group 0", "draw glass", "states off"}},
      {"third list",
       qv::TranslucentList::kThird,
       true,
       {"gather 2", "states on", "begin T0 group 0", "draw glass", "states off"}},
      {"nothing gathered: no states, no fog", qv::TranslucentList::kFirst, false, {"gather 0"}},
  };
  ResourceHandle* material = backend.AddMaterial(4);
  const CSceneMesh& glass = Mesh("glass", 2, 5.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied in place, since the steps hold a reference to this same vector.
    backend.log.clear();
    // A fresh recorder, so cubes written for the previous case cannot count as this one's last
    // cube.
    constants = {};
    steps.batches.clear();
    if (c.anything) steps.batches.push_back({material, &glass});
    EXPECT_EQ(Run(c.list), c.anything);
    EXPECT_EQ(backend.log, c.expected);
    EXPECT_EQ(queue.GetBatchCount(), 0u) << "the queue is emptied";
    EXPECT_TRUE(constants.LastCubeIsWhite()) << "the light cube is left white";
  }
}

TEST_F(TranslucentList, SwitchesOffDrawNothing) {
  ResourceHandle* material = backend.AddMaterial(4);
  // A batch stands ready, so an empty log below can come from the switches alone and not from a
  // lack of things to draw.
  steps.batches.push_back({material, &Mesh("glass", 2, 5.0f)});
  TranslucentSwitches passesOff;
  passesOff.passes = false;
  TranslucentSwitches secondOff;
  // Index 1 belongs to kSecond; the lists are indexed from zero.
  secondOff.lists[1] = false;
  EXPECT_FALSE(Run(qv::TranslucentList::kFirst, passesOff));
  EXPECT_FALSE(Run(qv::TranslucentList::kSecond, secondOff));
  // Not even a gather line may appear: a switched-off list stops before its first step.
  EXPECT_TRUE(backend.log.empty());
  EXPECT_TRUE(constants.cubes.empty());
}

TEST_F(TranslucentList, FirstListByTechniqueOthersFarToNear) {
  // Near and far panes of different techniques, and an opaque object (draw list 1: a model
  // instance's translucent pieces) between them. The first list keeps technique order (the far
  // pane's technique sorts later) whatever the distances; the others draw far to near, the
  // opaque object's pieces by its own distance.
  ResourceHandle* early = backend.AddMaterial(1);
  // The techniques 1, 4 and 7 give near, pieces, far when sorted upwards, while the distances 2,
  // 10 and 50 give far, pieces, near when sorted from the back. The two rules therefore produce
  // opposite results and cannot be confused.
  ResourceHandle* middle = backend.AddMaterial(4);
  ResourceHandle* late = backend.AddMaterial(7);
  const CSceneMesh& nearPane = Mesh("near", 3, 2.0f);
  const CSceneMesh& farPane = Mesh("far", 3, 50.0f);
  const CSceneMesh& pieces = Mesh("pieces", 1, 10.0f);
  struct Case {
    qv::TranslucentList list;
    Lines draws;
  };
  for (const Case& c : {Case{qv::TranslucentList::kFirst, {"draw near", "draw pieces", "draw far"}},
                        Case{qv::TranslucentList::kSecond, {"draw far", "draw pieces", "draw near"}},
                        Case{qv::TranslucentList::kThird, {"draw far", "draw pieces", "draw near"}}}) {
    SCOPED_TRACE(static_cast<uint32_t>(c.list));
    backend.log.clear();
    // Added as near, far, pieces, an order that matches neither expected result, so a queue that
    // did not sort would fail for all three lists.
    steps.batches = {{early, &nearPane}, {late, &farPane}, {middle, &pieces}};
    ASSERT_TRUE(Run(c.list));
    Lines draws;
    for (const std::string& line : backend.log) {
      // rfind with position 0 is a starts-with test. It drops the gather, state, fog and begin
      // lines, which are checked elsewhere.
      if (line.rfind("draw ", 0) == 0) draws.push_back(line);
    }
    EXPECT_EQ(draws, c.draws);
  }
}

TEST_F(TranslucentList, ABatchWithoutTranslucentTechniqueIsNotDrawn) {
  // Here -1 stands for a material with no translucent technique.
  ResourceHandle* none = backend.AddMaterial(-1);
  ResourceHandle* glassy = backend.AddMaterial(4);
  steps.batches = {{none, &Mesh("solid", 3, 5.0f)}, {glassy, &Mesh("glass", 3, 6.0f)}};
  // The run still reports true and sets the states, because the gather counted both batches; the
  // one without a technique drops out later, at the draw.
  ASSERT_TRUE(Run(qv::TranslucentList::kSecond));
  EXPECT_EQ(backend.log, (Lines{"gather 1", "states on", "begin T1 group 0", "draw glass", "states off"}));
}

}  // namespace
}  // namespace qv::test
