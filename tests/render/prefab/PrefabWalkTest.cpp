// Walks over prefabs loaded through the resource manager: the children of the chosen group only,
// the visitor's metric choosing a child's group, children that are not loaded (or not prefabs)
// reported and skipped, and the nesting cap ending chains and placement cycles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "engine/render/prefab/PrefabWalk.h"
#include "tests/render/prefab/PrefabTestSupport.h"

namespace qv {
namespace {

using test::Lod;
using test::Part;
using tools::PrefabContent;

// A prefab named `name` with one part (value 0, under the hash of its name, so the placements of
// it with value 0 start at that part's group) and the given children on that part.
PrefabContent Placing(const std::string& name, const std::vector<std::string>& children) {
  PrefabContent content;
  content.partKey = ComputeNameHash(name.c_str());
  content.geometry = test::TriangleGeometry(2, 1);
  content.materials = {"m.mat"};
  for (const std::string& child : children) {
    tools::PrefabPlacement placement;
    placement.prefab = child;
    content.children.push_back(placement);
  }
  content.parts = {Part(0, 0, 1)};
  content.parts[0].childCount = static_cast<uint32_t>(children.size());
  return content;
}

class Recorder final : public IPrefabWalkVisitor {
 public:
  void VisitGroup(const CPrefabData& prefab, uint32_t group, uint32_t depth) override {
    visits.push_back({&prefab, group, depth});
  }
  bool EnterChild(const CPrefabData& /*parent*/, const PrefabInstance& child,
                  const CPrefabData& /*childPrefab*/, uint32_t /*depth*/, float& childMetric) override {
    offered.push_back(child.prefab->GetName());
    if (childMetricToSet >= 0) childMetric = childMetricToSet;
    return enter;
  }
  void LeaveChild(const PrefabInstance& /*child*/, uint32_t /*depth*/) override { ++left; }
  void ChildNotLoaded(const PrefabInstance& child) override { notLoaded.push_back(child.prefab->GetName()); }

  struct Visit {
    const CPrefabData* prefab;
    uint32_t group;
    uint32_t depth;
  };
  std::vector<Visit> visits;
  std::vector<std::string> offered;
  std::vector<std::string> notLoaded;
  uint32_t left = 0;
  bool enter = true;
  float childMetricToSet = -1.0f;
};

class PrefabWalkTest : public test::PrefabTest {
 protected:
  CPrefabData* LoadedPrefab(const char* name) {
    ResourceHandle* handle = Lock(name);
    Settle();
    CPrefabData* prefab = GetLoadedPrefab(handle);
    EXPECT_NE(prefab, nullptr) << name;
    return prefab;
  }
};

TEST_F(PrefabWalkTest, NestingDeeperThanTheCapStopsTheWalk) {
  struct Case {
    uint32_t chainLength;  // prefabs p0 .. p(L-1), each placing the next
    uint32_t visited;
    bool cut;
  };
  for (const Case& c : {Case{16, 16, false}, Case{17, 17, false}, Case{18, 17, true}, Case{25, 17, true}}) {
    for (uint32_t k = 0; k < c.chainLength; ++k) {
      const std::string name = "chain" + std::to_string(c.chainLength) + "_" + std::to_string(k) + ".inst";
      std::vector<std::string> children;
      if (k + 1 < c.chainLength)
        children.push_back("chain" + std::to_string(c.chainLength) + "_" + std::to_string(k + 1) + ".inst");
      WritePrefabFile(name, Placing(name, children));
      Lock(name.c_str());
    }
    Settle();
    CPrefabData* root = LoadedPrefab(("chain" + std::to_string(c.chainLength) + "_0.inst").c_str());
    ASSERT_NE(root, nullptr);
    Recorder recorder;
    const PrefabWalkResult result = WalkPrefab(*root, 0, 0.0f, recorder);
    EXPECT_EQ(result.groupsVisited, c.visited) << "chain of " << c.chainLength;
    EXPECT_EQ(result.nestingCut, c.cut) << "chain of " << c.chainLength;
    ASSERT_EQ(recorder.visits.size(), c.visited);
    for (uint32_t d = 0; d < c.visited; ++d) EXPECT_EQ(recorder.visits[d].depth, d);
    EXPECT_EQ(recorder.visits.back().depth, std::min(c.chainLength - 1, kMaxPrefabNesting));
    EXPECT_EQ(recorder.left, c.visited - 1) << "every entered child is left again";
  }
}

TEST_F(PrefabWalkTest, APlacementCycleEndsAtTheCap) {
  WritePrefabFile("ping.inst", Placing("ping.inst", {"pong.inst"}));
  WritePrefabFile("pong.inst", Placing("pong.inst", {"ping.inst"}));
  Lock("pong.inst");
  CPrefabData* ping = LoadedPrefab("ping.inst");
  ASSERT_NE(ping, nullptr);
  Recorder recorder;
  const PrefabWalkResult result = WalkPrefab(*ping, 0, 0.0f, recorder);
  EXPECT_TRUE(result.nestingCut);
  EXPECT_EQ(result.groupsVisited, kMaxPrefabNesting + 1);
  ASSERT_EQ(recorder.visits.size(), kMaxPrefabNesting + 1);
  EXPECT_EQ(recorder.visits[16].prefab, ping) << "even depths are ping";
  EXPECT_NE(recorder.visits[15].prefab, ping);
}

// The depth cap alone bounds a cycle's depth, not its work: two prefabs placing each other k
// times make k^16 visits (k = 4 would hang the render thread). One walk's work, the groups it
// visits and the children it offers, is capped; the fixture's fan-out of 2 (131,071 visits and
// as many offers uncut) is enough to reach the cap.
TEST_F(PrefabWalkTest, APlacementCycleWithFanOutEndsAtTheWalksWorkCap) {
  WritePrefabFile("tick.inst", Placing("tick.inst", {"tock.inst", "tock.inst"}));
  WritePrefabFile("tock.inst", Placing("tock.inst", {"tick.inst", "tick.inst"}));
  Lock("tock.inst");
  CPrefabData* tick = LoadedPrefab("tick.inst");
  ASSERT_NE(tick, nullptr);
  Recorder recorder;
  const PrefabWalkResult result = WalkPrefab(*tick, 0, 0.0f, recorder);
  EXPECT_TRUE(result.workCut);
  EXPECT_EQ(result.groupsVisited, recorder.visits.size());
  EXPECT_LE(recorder.visits.size() + recorder.offered.size(), kMaxPrefabWalkWork);
  EXPECT_GT(recorder.visits.size(), kMaxPrefabWalkWork / 4) << "the cap stops the walk late, not early";
  EXPECT_EQ(recorder.left, recorder.visits.size() - 1) << "every entered child is left again";
}

TEST_F(PrefabWalkTest, OnlyTheChosenGroupsChildrenAreOfferedAndTheVisitorsMetricChoosesTheChildsGroup) {
  // The leaf: its root group has a finer group below distance 10 (100 squared).
  PrefabContent leaf = Placing("leaf.inst", {});
  leaf.parts[0].nextFiner = 0;
  leaf.parts[0].distance = 10;
  leaf.groups = {Lod(1, 1)};
  WritePrefabFile("leaf.inst", leaf);
  // The top: root group with child 0 (the leaf), its finer group below 5 with child 1 (also the
  // leaf, under value 0 again).
  PrefabContent top = Placing("top.inst", {"leaf.inst", "leaf.inst"});
  top.parts[0].childCount = 1;
  top.parts[0].nextFiner = 0;
  top.parts[0].distance = 5;
  top.groups = {Lod(1, 1)};
  top.groups[0].firstChild = 1;
  top.groups[0].childCount = 1;
  WritePrefabFile("top.inst", top);
  CPrefabData* leafPrefab = LoadedPrefab("leaf.inst");
  CPrefabData* topPrefab = LoadedPrefab("top.inst");
  ASSERT_NE(leafPrefab, nullptr);
  ASSERT_NE(topPrefab, nullptr);

  struct Case {
    float metric;
    float childMetric;  // -1: the parent's
    uint32_t topGroup;
    uint32_t leafGroup;
  };
  for (const Case& c : {Case{400, -1, 0, 0}, Case{400, 1, 0, 1}, Case{4, -1, 1, 1}, Case{4, 200, 1, 0}}) {
    Recorder recorder;
    recorder.childMetricToSet = c.childMetric;
    WalkPrefab(*topPrefab, 0, c.metric, recorder);
    ASSERT_EQ(recorder.visits.size(), 2u) << "metric " << c.metric;
    EXPECT_EQ(recorder.visits[0].group, c.topGroup) << "metric " << c.metric;
    EXPECT_EQ(recorder.visits[1].prefab, leafPrefab);
    EXPECT_EQ(recorder.visits[1].group, c.leafGroup)
        << "metric " << c.metric << ", child metric " << c.childMetric;
    EXPECT_EQ(recorder.offered.size(), 1u) << "one child per chosen group";
  }

  Recorder refusing;
  refusing.enter = false;
  const PrefabWalkResult result = WalkPrefab(*topPrefab, 0, 400, refusing);
  EXPECT_EQ(result.groupsVisited, 1u);
  EXPECT_EQ(refusing.offered.size(), 1u);
  EXPECT_EQ(refusing.left, 0u);
}

TEST_F(PrefabWalkTest, ChildrenThatAreNotLoadedPrefabsAreReportedAndNotEntered) {
  folder.WriteFile("note.txt", "not a prefab");
  Lock("note.txt");
  Serve();
  Finalise(-1.0, kFinalizeQueueMain);
  WritePrefabFile("holder.inst", Placing("holder.inst", {"missing.inst", "note.txt"}));
  CPrefabData* holder = LoadedPrefab("holder.inst");
  ASSERT_NE(holder, nullptr);
  ASSERT_NE(holder->GetInstance(1).prefab->PeekData(), nullptr) << "the text resource is loaded";
  Recorder recorder;
  const PrefabWalkResult result = WalkPrefab(*holder, 0, 0.0f, recorder);
  EXPECT_EQ(result.groupsVisited, 1u);
  EXPECT_TRUE(recorder.offered.empty());
  EXPECT_EQ(recorder.notLoaded, (std::vector<std::string>{"missing.inst", "note.txt"}));
  EXPECT_EQ(WalkPrefab(*holder, 1, 0.0f, recorder).groupsVisited, 0u) << "a root past the groups";
}

TEST_F(PrefabWalkTest, AChildWhoseRootNodeIsNotOneOfItsGroupsIsSkipped) {
  // The placement's value 5 numbers 0 under the child's name only when the child registered it:
  // here the child registers value 0 (id 0) and the placement value 5 (id 1), past its one group.
  WritePrefabFile("small.inst", Placing("small.inst", {}));
  PrefabContent holder = Placing("big.inst", {"small.inst"});
  holder.children[0].value = 5;
  WritePrefabFile("big.inst", holder);
  CPrefabData* small = LoadedPrefab("small.inst");
  CPrefabData* big = LoadedPrefab("big.inst");
  ASSERT_NE(small, nullptr);
  ASSERT_NE(big, nullptr);
  ASSERT_EQ(big->GetInstance(0).rootNode, 1);
  Recorder recorder;
  EXPECT_EQ(WalkPrefab(*big, 0, 0.0f, recorder).groupsVisited, 1u);
  EXPECT_TRUE(recorder.offered.empty());
  EXPECT_TRUE(recorder.notLoaded.empty());
}

}  // namespace
}  // namespace qv
