/*
 * Checks the order in which a skeleton's bones are evaluated, the table of controllers that can
 * delay a bone, and the byte map between two skeletons. Skeletons are written and read back, so
 * bones carry the indexes the reader gives them. A helper turns the engine's byte arrays into
 * vectors for comparison, and recording controllers append to a string that shows which were
 * called or released, and when. The controllers belong to the tests; a table only links them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/skeleton/BoneControllerTable.h"
#include "engine/animation/skeleton/BoneRemap.h"
#include "engine/core/string/NameHash.h"
#include "tests/animation/skeleton/SkeletonTestSupport.h"

namespace qv {
namespace {

using test::Read;
using tools::Bone;
using tools::SkeletonDesc;

// Read as: 0 root; 1 a, 2 b, 3 c under the root; 4 d, 5 e under a. b takes its position from the
// bind pose.
SkeletonDesc OneThreeTwo() {
  SkeletonDesc desc;
  desc.bones = {Bone("root", -1), Bone("a", 0),     Bone("b", 0, {}, kBoneFlagBindPosition),
                Bone("c", 0),     Bone("d", 1),     Bone("e", 1)};
  return desc;
}

struct Order {
  int length;
  std::vector<int> bones, parents, positions;
};

// Where no order exists the length is -1, so the loop copies nothing and the vectors stay empty.
// 255 means no parent in parents, and in positions a position taken from the bind pose.
Order ComputeOrder(const Skeleton& s, const BoneControllerTable* table, const uint8_t* mask) {
  uint8_t bones[kMaxOrderLength], parents[kMaxOrderLength], positions[kMaxOrderLength];
  Order order;
  order.length = s.ComputeOrder(table, mask, bones, parents, positions);
  for (int i = 0; i < order.length; ++i) {
    order.bones.push_back(bones[i]);
    order.parents.push_back(parents[i]);
    order.positions.push_back(positions[i]);
  }
  return order;
}

class RecordingController : public BoneController {
 public:
  RecordingController(int dependency, std::string* log, char tag)
      : BoneController(dependency), log_(log), tag_(tag) {}
  void Call(const BoneControllerCall& call) override {
    *log_ += tag_;
    // Added, not assigned, so two controllers on one bone leave 2 only if the second sees the
    // first's output.
    call.output.position.x += 1.0f;
  }
  void Release() override { *log_ += 'R'; }

 private:
  std::string* log_;
  char tag_;
};

TEST(SkeletonOrderTest, BreadthFirstWithBindPositionsAndMask) {
  const auto r = Read(OneThreeTwo());
  ASSERT_TRUE(r->bonesRead) << r->skeleton.Error();
  const Order all = ComputeOrder(r->skeleton, nullptr, nullptr);
  EXPECT_EQ(all.length, 6);
  EXPECT_EQ(all.bones, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(all.parents, (std::vector<int>{255, 0, 0, 0, 1, 1}));
  EXPECT_EQ(all.positions, (std::vector<int>{0, 1, 255, 3, 4, 5}));

  // Leaving out a leaves out its subtree, whatever the mask says of d and e.
  const uint8_t mask[6] = {1, 0, 1, 1, 1, 1};
  const Order masked = ComputeOrder(r->skeleton, nullptr, mask);
  EXPECT_EQ(masked.bones, (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(masked.parents, (std::vector<int>{255, 0, 0}));
  EXPECT_TRUE(r->skeleton.Validate(nullptr));
}

TEST(SkeletonOrderTest, ControllersWaitForTheirDependencies) {
  const auto r = Read(OneThreeTwo());
  ASSERT_TRUE(r->bonesRead) << r->skeleton.Error();
  struct Link {
    int bone, dependency;
  };
  struct Case {
    const char* what;
    std::vector<Link> links;
    std::vector<int> order;  // empty: no order (-1)
  };
  // A bone with a controller comes after its siblings even without a dependency: 2 moves behind 3.
  // With a dependency not yet placed it waits longer: 2 needs 5, so it follows the whole next
  // level. Each controller in a ring counts, so {2, 4} holds 2 back although {2, -1} would not. A
  // bone waiting for its own child never gets placed, as the child is reached only through it.
  const Case cases[] = {
      {"no dependency", {{2, -1}}, {0, 1, 3, 2, 4, 5}},
      {"a dependency already met", {{4, 2}}, {0, 1, 2, 3, 5, 4}},
      {"b waits for e", {{2, 5}}, {0, 1, 3, 4, 5, 2}},
      {"a ring checked in order", {{2, -1}, {2, 4}}, {0, 1, 3, 4, 5, 2}},
      {"b and c depend on each other", {{2, 3}, {3, 2}}, {}},
      {"a bone depends on its own child", {{1, 4}}, {}},
      {"a dependency outside the skeleton", {{3, 9}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string log;
    // Held by pointer because the table links the controller objects themselves, which must not
    // move when the vector grows.
    std::vector<std::unique_ptr<RecordingController>> controllers;
    BoneControllerTable table;
    ASSERT_TRUE(table.Create(6));
    for (const Link& link : c.links) {
      controllers.push_back(std::make_unique<RecordingController>(link.dependency, &log, 'c'));
      ASSERT_TRUE(table.Add(link.bone, *controllers.back()));
    }
    const Order order = ComputeOrder(r->skeleton, &table, nullptr);
    if (c.order.empty()) {
      EXPECT_EQ(order.length, -1);
    } else {
      EXPECT_EQ(order.bones, c.order);
    }
    EXPECT_EQ(r->skeleton.Validate(&table), !c.order.empty());
    table.Clear(false, true);
  }
}

TEST(SkeletonOrderTest, ControllerTableCallsInRingOrderAndClears) {
  std::string log;
  RecordingController first(-1, &log, '1');
  RecordingController second(-1, &log, '2');
  RecordingController other(-1, &log, '3');
  BoneControllerTable table;
  ASSERT_TRUE(table.Create(3));
  EXPECT_TRUE(table.Add(1, first));
  EXPECT_TRUE(table.Add(1, second));
  EXPECT_TRUE(table.Add(2, other));
  // Three bones give the indexes 0 to 2, so 3 is refused.
  EXPECT_FALSE(table.Add(3, other));
  const RigidTransform bind, parent;
  RigidTransform output;
  table.CallControllers({1, 77, bind, output, parent, nullptr, nullptr});
  EXPECT_EQ(log, "12");
  EXPECT_EQ(output.position.x, 2.0f);
  // The first argument releases the controllers, the second drops the bone slots: one R for each
  // of the three, while the count stays 3 until the next call.
  table.Clear(true, false);
  EXPECT_EQ(log, "12RRR");
  EXPECT_FALSE(table.HasControllers(1));
  EXPECT_FALSE(first.IsInList());
  EXPECT_EQ(table.BoneCount(), 3u);
  table.Clear(false, true);
  EXPECT_EQ(table.BoneCount(), 0u);
}

TEST(SkeletonOrderTest, RemapByNameHash) {
  const auto from = Read(OneThreeTwo());
  SkeletonDesc otherDesc;
  otherDesc.bones = {Bone("root", -1), Bone("e", 0), Bone("x", 0), Bone("a", 1)};  // read as root 0, e 1, x 2, a 3
  const auto to = Read(otherDesc);
  ASSERT_TRUE(from->bonesRead && to->bonesRead);

  BoneRemap same;
  ASSERT_TRUE(same.Build(from->skeleton, from->skeleton));
  EXPECT_EQ(std::vector<uint8_t>(same.Bytes(), same.Bytes() + same.Length()),
            (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));

  // Holds a byte for each bone of the first skeleton: the index of the same name in the second,
  // whatever its parent. a sits under e there and maps to 3; the extra x gets no entry.
  BoneRemap across;
  ASSERT_TRUE(across.Build(from->skeleton, to->skeleton));
  // root, a, b, c, d, e of the first skeleton.
  EXPECT_EQ(std::vector<uint8_t>(across.Bytes(), across.Bytes() + across.Length()),
            (std::vector<uint8_t>{0, 3, 255, 255, 255, 1}));
  EXPECT_EQ(across[6], kNoBone);
}

}  // namespace
}  // namespace qv
