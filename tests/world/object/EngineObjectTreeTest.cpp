/*
 * Checks when an object enters, leaves or changes cell in the tree kept by its owner. SetFlags
 * decides membership from the flag word, while position, extents and rigid transform only re-place
 * an object that is already inside. Results are read from the object through IsInTree and from the
 * tree through FindNodeOf, which gives -1 for an absent object and 0 for the root. Init has to
 * come first because the tree is reached through the owner.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "tests/world/object/ObjectTestFakes.h"

namespace qv {
namespace {

struct FlagsCase {
  uint32_t before;
  uint32_t after;
  // Either 0x10 or 0x20 asks for the tree and 0x40 overrules both: 0x30 is in, 0x50 is out.
  bool inTree;
  // True when the old and new words differ in the low 14 bits, mask 0x3FFF. 0xFFFFC010 -> 0x10
  // differs only above them, so it is silent.
  bool reportsFlags;
  // The hook runs once when bit 0x200 flips, in either direction. 0x200 -> 0x2200 leaves that bit
  // set, so the count is 0.
  int renderVariantCalls;
};

// Old word -> new word: tree membership after, mask 8 reported, render-variant hook calls.
const FlagsCase kFlagsCases[] = {
    {0x0, 0x10, true, true, 0},
    {0x0, 0x20, true, true, 0},
    {0x10, 0x30, true, true, 0},
    {0x10, 0x50, false, true, 0},
    // A change of 0x40 alone puts the object back into the tree and is reported.
    {0x50, 0x10, true, true, 0},
    {0x40, 0x50, false, true, 0},
    {0x20, 0x0, false, true, 0},
    {0x10, 0x10, true, false, 0},
    // Bits above the low 14 are neither reported nor touch the tree.
    {0x10, 0x10 | 0x4000, true, false, 0},
    {0x0, 0x4000, false, false, 0},
    {0xFFFFC010, 0x10, true, false, 0},
    {0x0, 0x200, false, true, 1},
    {0x210, 0x10, true, true, 1},
    {0x200, 0x2200, false, true, 0},
    {0x0, 0x3FFF, false, true, 1},
};

TEST(EngineObjectTreeTest, SetFlagsTable) {
  for (const FlagsCase& c : kFlagsCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.before << " -> " << c.after);
    test::RecordingSide side;
    CEngineObject object;
    object.Init(&side, ObjectCreateParams{});
    object.SetPosition({5, 0, 5});
    object.SetFlags(c.before);
    // The starting word must already have settled membership, or the second call would be judged
    // from a wrong state.
    ASSERT_EQ(object.IsInTree(), object.WantsTree());
    // Drops the reports and hook calls of the setup. Without this, 0x210 -> 0x10 would also count
    // the hook call made when 0x200 was first set.
    side.Forget();

    object.SetFlags(c.after);
    EXPECT_EQ(object.GetEngineFlags(), c.after);
    EXPECT_EQ(object.IsInTree(), c.inTree);
    // Asks the tree itself, so the object's own record of membership and the tree's content have
    // to agree.
    EXPECT_EQ(side.tree.FindNodeOf(&object) >= 0, c.inTree);
    EXPECT_EQ(side.Masks(), c.reportsFlags ? std::vector<uint32_t>{kChangeFlags} : std::vector<uint32_t>{});
    EXPECT_EQ(side.renderVariantCalls, c.renderVariantCalls);
    // The report comes before the hook.
    if (c.reportsFlags && c.renderVariantCalls > 0) {
      EXPECT_EQ(side.events, (std::vector<char>{'N', 'V'}));
    }
  }
}

TEST(EngineObjectTreeTest, PlacementAndExtentChangesMoveTheObjectBetweenCells) {
  test::RecordingSide side;
  CEngineObject object;
  object.Init(&side, ObjectCreateParams{});
  object.ApplyExtents({1, 1, 1});
  object.SetPosition({1000, 0, 1000});
  object.SetFlags(kEngineFlagInTree1);
  const int32_t small = side.tree.FindNodeOf(&object);
  // Above 0 means a cell below the root, which gives the later moves something to differ from.
  ASSERT_GT(small, 0);

  object.SetPosition({-20000, 0, 30000});
  const int32_t moved = side.tree.FindNodeOf(&object);
  EXPECT_GE(moved, 0);
  EXPECT_NE(moved, small);

  object.SetRigidTransform(RigidTransform({1000, 0, 1000}, Quaternion{}));
  // The same box gives the same node again, so the cell depends on the bounds and not on the path
  // taken there.
  EXPECT_EQ(side.tree.FindNodeOf(&object), small);

  // A box wider than the tree's square cannot go below the root.
  object.SetExtents({60000, 1, 60000});
  EXPECT_EQ(side.tree.FindNodeOf(&object), 0);

  // Rotation and scale leave bounds, and so the cell, alone.
  object.SetExtents({1, 1, 1});
  object.SetRotation(Quaternion{0, 1, 0, 0});
  object.SetScale(3.0f);
  EXPECT_EQ(side.tree.FindNodeOf(&object), small);
}

TEST(EngineObjectTreeTest, AnObjectOutsideTheTreeIsNotEnteredByMoves) {
  test::RecordingSide side;
  CEngineObject object;
  object.Init(&side, ObjectCreateParams{});
  // The second flag overrules the first, and the moves below must not insert the object just
  // because they recompute its bounds.
  object.SetFlags(kEngineFlagInTree1 | kEngineFlagNotInTree);
  object.SetPosition({10, 0, 10});
  object.SetExtents({2, 2, 2});
  EXPECT_FALSE(object.IsInTree());
  EXPECT_EQ(side.tree.FindNodeOf(&object), -1);
}

TEST(EngineObjectTreeTest, DestructionLeavesTheTree) {
  test::RecordingSide side;
  {
    CEngineObject object;
    object.Init(&side, ObjectCreateParams{});
    object.SetPosition({10, 0, 10});
    object.SetFlags(kEngineFlagInTree2);
    ASSERT_TRUE(object.IsInTree());
  }
  EXPECT_EQ(side.tree.GetOccupiedCount(0), 0);
  int visits = 0;
  // The box covers the object's old place at (10, 0, 10), so a pointer left in the tree would be
  // visited and counted. The counter travels through the void pointer because the callback
  // captures nothing.
  side.tree.QueryBox(
      {-1e5f, -1e5f, -1e5f}, {1e5f, 1e5f, 1e5f},
      [](CEngineObject*, void* count) { ++*static_cast<int*>(count); }, &visits);
  EXPECT_EQ(visits, 0);
}

}  // namespace
}  // namespace qv
