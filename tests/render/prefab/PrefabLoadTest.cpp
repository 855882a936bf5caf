// Prefab files read back from the writer: what each record becomes in memory (groups at their part
// ids with shifted finer indices, instances with their flags, distances, bounds and root nodes,
// materials by their padded names, children by name), the level-of-detail walk and the run
// ranges the view and shadow walks draw.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "engine/render/instances/NamedInstanceTable.h"
#include "engine/render/thread/RenderStandInSteps.h"
#include "engine/resource/core/ResourceType.h"
#include "tests/render/prefab/PrefabTestSupport.h"

namespace qv {
namespace {

using test::Lod;
using test::Part;
using test::TriangleGeometry;
using tools::PrefabContent;
using tools::PrefabPlacement;

// Builds prefabs from PrefabContent descriptions and checks the loaded CPrefabData against values
// worked out by hand. A content lists parts, which are placed by the id their value gets under
// partKey, and further groups, which follow after the part slots; a finer index in the file counts
// from the first further group and is shifted by the slot count. Distances are squared on loading,
// and kMax, the largest finite float, stands for no limit. Later tests take one rule at a time,
// and the last loads through the resource handler instead of the fixture's Build.
constexpr float kMax = 3.4028235e38f;

class PrefabLoadTest : public test::PrefabTest {};

TEST_F(PrefabLoadTest, BuilderRoundTrip) {
  PrefabContent content;
  content.partKey = ComputeNameHash("prefabs\\yard.inst");
  // Part ids are handed out per key, so the key has to be set before the parts 40 and 41 can get
  // ids of their own.
  content.geometry = TriangleGeometry(6, 2);
  content.materials = {"materials\\wood.mat", "materials\\rust.mat"};
  PrefabPlacement crate;
  crate.prefab = "prefabs\\crate.inst";
  crate.value = 3;
  crate.drawDistance = 20;
  crate.boundsMin = {-1, 0, -2};
  crate.boundsMax = {3, 4, 2};
  crate.position = {10, 0, 5};
  // A quarter turn about y: y and w are both the sine and cosine of 45 degrees.
  crate.rotation = {0, 0.70710677f, 0, 0.70710677f};
  crate.scale = 2;
  crate.drawn = true;
  crate.detailLevel = 2;
  PrefabPlacement barrel = crate;
  barrel.prefab = "prefabs\\barrel.inst";
  // The value is a key and not an index. Barrel 9 is the first under its own name and gets root
  // node 0, while crates 3 and 4 get 0 and 1.
  barrel.value = 9;
  barrel.drawDistance = 0;
  barrel.drawn = false;
  barrel.detailLevel = 1;
  PrefabPlacement crate2 = crate;
  crate2.value = 4;
  content.children = {crate, barrel, crate2};
  // The arguments are value 40, first part 0, 4 parts, finer group 0 and distance 50. The next
  // three fields split off runs of one part each, leaving one part for the view.
  tools::PrefabLod root = Part(40, 0, 4, 0, 50);
  root.runA = 1;
  root.runB = 1;
  root.runC = 1;
  root.fadeStart = 0.25f;
  root.firstChild = 0;
  root.childCount = 2;
  tools::PrefabLod lid = Part(41, 4, 2);
  lid.firstChild = 2;
  lid.childCount = 1;
  tools::PrefabLod finer = Lod(4, 2);
  // Child ranges may overlap: instance 1 belongs to the root's range [0, 2) and to this one, [1,
  // 3).
  finer.firstChild = 1;
  finer.childCount = 2;
  content.parts = {root, lid};
  content.groups = {finer};

  test::PrefabPtr prefab = Build(content);
  ASSERT_TRUE(prefab);
  EXPECT_EQ(prefab->GetPartSlotCount(), 2u);
  // Two part slots and one further group make three.
  EXPECT_EQ(prefab->GetGroupCount(), 3u);
  EXPECT_EQ(prefab->GetMaterialCount(), 2u);
  EXPECT_EQ(prefab->GetInstanceCount(), 3u);
  EXPECT_EQ(prefab->GetChunk().drawCount, 6u);
  EXPECT_EQ(prefab->GetChunk().layoutCount, 1u);
  EXPECT_NE(prefab->GetChunk().vertexBuffer, nullptr);
  EXPECT_NE(prefab->GetChunk().indexBuffer, nullptr);
  EXPECT_EQ(prefab->GetDataSize(), 36u + 6u);

  // Parts registered first get the first ids: 40 -> 0, 41 -> 1; the further group follows at 2.
  const PrefabLodGroup& g0 = prefab->GetGroup(0);
  EXPECT_EQ(g0.firstPart, 0);
  // Run ends are running sums from the first part: 0 + 1, + 1, + 1, and then the end of the group
  // at 0 + 4.
  EXPECT_EQ(std::vector<uint16_t>(g0.runEnds, g0.runEnds + 4), (std::vector<uint16_t>{1, 2, 3, 4}));
  // The file says 0, the first further group, and the two part slots move it to 2.
  EXPECT_EQ(g0.finer, 2);
  EXPECT_EQ(g0.finerDistance, 2500.0f);
  EXPECT_EQ(g0.fadeStart, 0.25f);
  EXPECT_EQ(g0.firstChild, 0);
  EXPECT_EQ(g0.childCount, 2);
  const PrefabLodGroup& g1 = prefab->GetGroup(1);
  EXPECT_EQ(g1.firstPart, 4);
  // With no shadow runs the first three ends stay at the first part, 4, and the last is 4 + 2.
  EXPECT_EQ(std::vector<uint16_t>(g1.runEnds, g1.runEnds + 4), (std::vector<uint16_t>{4, 4, 4, 6}));
  EXPECT_EQ(g1.finer, kPrefabNoGroup);
  EXPECT_EQ(g1.finerDistance, kMax);
  EXPECT_EQ(g1.fadeStart, kMax);
  EXPECT_EQ(g1.firstChild, 2);
  EXPECT_EQ(g1.childCount, 1);
  EXPECT_EQ(prefab->GetGroup(2).firstChild, 1);
  EXPECT_EQ(prefab->GetGroup(2).childCount, 2);

  // Instances: the crate's two values number 0 and 1 under its name, the barrel's 0 under its own.
  const PrefabInstance& i0 = prefab->GetInstance(0);
  ASSERT_NE(i0.prefab.Get(), nullptr);
  EXPECT_STREQ(i0.prefab->GetName(), "prefabs\\crate.inst");
  EXPECT_EQ(i0.rootNode, 0);
  // The detail level shares the flags with the drawn bit. The barrel, level 1 and not drawn,
  // therefore has flags of exactly 1.
  EXPECT_EQ(i0.flags, kPrefabInstanceDrawn | 2);
  EXPECT_EQ(i0.largestDistance, 400.0f);
  EXPECT_EQ(i0.transform.position, (Vec3{10, 0, 5}));
  EXPECT_EQ(i0.transform.rotation.y, 0.70710677f);
  EXPECT_EQ(i0.transform.rotation.w, 0.70710677f);
  EXPECT_EQ(i0.transform.scale, 2.0f);
  EXPECT_EQ(i0.bounds.min, (Vec3{-1, 0, -2}));
  EXPECT_EQ(i0.bounds.max, (Vec3{3, 4, 2}));
  // Centre and radius come from the bounds as given, without the position or the scale of 2. The
  // box measures 4 on each side, so the radius is half of the square root of 48, about 3.46.
  EXPECT_EQ(i0.centre, (Vec3{1, 2, 0}));
  EXPECT_FLOAT_EQ(i0.radius, 0.5f * std::sqrt(16.0f + 16.0f + 16.0f));
  const PrefabInstance& i1 = prefab->GetInstance(1);
  EXPECT_STREQ(i1.prefab->GetName(), "prefabs\\barrel.inst");
  EXPECT_EQ(i1.rootNode, 0);
  EXPECT_EQ(i1.flags, 1);
  EXPECT_FALSE(i1.IsDrawn());
  EXPECT_EQ(i1.largestDistance, kMax);
  const PrefabInstance& i2 = prefab->GetInstance(2);
  EXPECT_EQ(i2.prefab.Get(), i0.prefab.Get()) << "one name, one resource";
  EXPECT_EQ(i2.rootNode, 1);

  ASSERT_NE(prefab->GetMaterial(0), nullptr);
  EXPECT_STREQ(prefab->GetMaterial(0)->GetName(), "materials\\wood.mat");
  EXPECT_STREQ(prefab->GetMaterial(1)->GetName(), "materials\\rust.mat");
  // An index past the last material gives null rather than a read out of range.
  EXPECT_EQ(prefab->GetMaterial(2), nullptr);
  EXPECT_EQ(prefab->GetChunk().draws[5].materialSlot, 1);
}

TEST_F(PrefabLoadTest, MaterialNamesAreReadAcrossTheirPadding) {
  // "abcd" fills 8 bytes (the terminator and three zeros): a reader that stepped 4 would read ""
  // for the second name, and one that did not pad would read "\0\0\0ef".
  for (const std::vector<std::string>& names :
       {std::vector<std::string>{"abcd", "ef"}, std::vector<std::string>{"abc", "", "defgh", "x"}}) {
    PrefabContent content;
    content.geometry = TriangleGeometry(1, static_cast<uint32_t>(names.size()));
    // In the second list "abc" and its terminator fill 4 bytes exactly, the empty name still takes
    // 4, and "defgh" needs 6 and takes 8. A wrong step at one name would spoil those after it.
    content.materials = names;
    test::PrefabPtr prefab = Build(content);
    ASSERT_TRUE(prefab);
    ASSERT_EQ(prefab->GetMaterialCount(), names.size());
    for (uint32_t k = 0; k < names.size(); ++k) {
      // An empty name still makes a material; it is not treated as a missing one.
      ASSERT_NE(prefab->GetMaterial(k), nullptr);
      EXPECT_EQ(std::string(prefab->GetMaterial(k)->GetName()), names[k]);
    }
  }
}

TEST_F(PrefabLoadTest, WithoutPartRecordsOnlyTheFurtherGroupsExist) {
  PrefabContent content;
  content.partKey = 77;
  content.geometry = TriangleGeometry(3, 1);
  content.materials = {"m.mat"};
  // With no part slots the finer index 1 needs no shift and names the second group directly, even
  // though a part key is set.
  content.groups = {Lod(0, 1, 1, 4), Lod(1, 2)};
  test::PrefabPtr prefab = Build(content);
  ASSERT_TRUE(prefab);
  EXPECT_EQ(prefab->GetPartSlotCount(), 0u);
  ASSERT_EQ(prefab->GetGroupCount(), 2u);
  EXPECT_EQ(prefab->GetGroup(0).finer, 1) << "shifted by n = 0";
  EXPECT_EQ(prefab->GetGroup(0).firstPart, 0);
  EXPECT_EQ(prefab->GetGroup(1).firstPart, 1);
  EXPECT_EQ(prefab->GetGroup(1).runEnds[3], 3);
}

TEST_F(PrefabLoadTest, PartIdsPlaceGroupsAndShiftFinerIndices) {
  PrefabContent content;
  content.partKey = 0x5151;
  // Another prefab of the same key took value 99 first: ids are 7 -> 1, 8 -> 2, and slot 0 stays
  // empty (n = largest id + 1 = 3).
  ASSERT_EQ(GetNamedInstanceTable().Register(0x5151, 99), 0);
  // The registration above must come before Build, since ids are given in order of arrival.
  content.geometry = TriangleGeometry(4, 1);
  content.materials = {"m.mat"};
  content.parts = {Part(7, 0, 1, 1, 3), Part(8, 1, 1)};
  content.groups = {Lod(2, 1), Lod(3, 1, 0, 2)};
  test::PrefabPtr prefab = Build(content);
  ASSERT_TRUE(prefab);
  EXPECT_EQ(prefab->GetPartSlotCount(), 3u);
  ASSERT_EQ(prefab->GetGroupCount(), 5u);
  const PrefabLodGroup& empty = prefab->GetGroup(0);
  // An empty slot has no parts, no children and no finer group, so choosing it draws nothing.
  EXPECT_EQ(std::vector<uint16_t>(empty.runEnds, empty.runEnds + 4), (std::vector<uint16_t>{0, 0, 0, 0}));
  EXPECT_EQ(empty.firstPart, 0);
  EXPECT_EQ(empty.finer, kPrefabNoGroup);
  EXPECT_EQ(empty.childCount, 0);
  EXPECT_EQ(empty.finerDistance, kMax);
  EXPECT_EQ(empty.fadeStart, kMax);
  struct Case {
    uint32_t group;
    uint16_t firstPart;
    uint16_t finer;
  };
  // Part 7 sits at group 1, and its finer index 1 becomes 1 + 3 = 4. The further groups sit at 3
  // and 4, and the last one's finer index 0 becomes 3.
  for (const Case& c :
       {Case{1, 0, 4}, Case{2, 1, kPrefabNoGroup}, Case{3, 2, kPrefabNoGroup}, Case{4, 3, 3}}) {
    EXPECT_EQ(prefab->GetGroup(c.group).firstPart, c.firstPart) << "group " << c.group;
    EXPECT_EQ(prefab->GetGroup(c.group).finer, c.finer) << "group " << c.group;
  }
}

TEST_F(PrefabLoadTest, ALaterPartRecordOfTheSameValueReplacesTheEarlier) {
  PrefabContent content;
  content.partKey = 12;
  content.geometry = TriangleGeometry(5, 1);
  content.materials = {"m.mat"};
  // Value 5 keeps id 0 when it comes again, so the third record overwrites group 0 with parts [2,
  // 5) and the slot count stays at 2.
  content.parts = {Part(5, 0, 1), Part(6, 1, 1), Part(5, 2, 3)};
  test::PrefabPtr prefab = Build(content);
  ASSERT_TRUE(prefab);
  EXPECT_EQ(prefab->GetPartSlotCount(), 2u);
  EXPECT_EQ(prefab->GetGroup(0).firstPart, 2);
  EXPECT_EQ(prefab->GetGroup(0).runEnds[3], 5);
  EXPECT_EQ(prefab->GetGroup(1).firstPart, 1);
}

TEST_F(PrefabLoadTest, DistancesAreStoredSquaredAndZeroOrLessIsUnlimited) {
  struct Case {
    float file;
    float stored;
  };
  // 1e20 squared overflows: it stays at the unlimited value rather than infinity.
  const Case cases[] = {{0, kMax}, {-3, kMax}, {2, 4}, {0.5f, 0.25f}, {1e20f, kMax}};
  PrefabContent content;
  content.geometry = TriangleGeometry(1, 1);
  content.materials = {"m.mat"};
  // A case adds one child and one group, so instance k and group k both belong to case k. Without
  // part records the groups start at 0.
  for (const Case& c : cases) {
    PrefabPlacement child;
    child.prefab = "c.inst";
    child.drawDistance = c.file;
    content.children.push_back(child);
    content.groups.push_back(Lod(0, 1, tools::kPrefabNoFinerGroup, c.file));
    content.groups.back().fadeStart = c.file;
  }
  test::PrefabPtr prefab = Build(content);
  ASSERT_TRUE(prefab);
  for (uint32_t k = 0; k < std::size(cases); ++k) {
    EXPECT_EQ(prefab->GetInstance(k).largestDistance, cases[k].stored)
        << "instance distance " << cases[k].file;
    EXPECT_EQ(prefab->GetGroup(k).finerDistance, cases[k].stored) << "group distance " << cases[k].file;
    // The fade-start factor is kept as given when above 0.
    const float fade = cases[k].file > 0 ? cases[k].file : kMax;
    EXPECT_EQ(prefab->GetGroup(k).fadeStart, fade) << "fade factor " << cases[k].file;
  }
}

TEST_F(PrefabLoadTest, TheLevelOfDetailWalkFollowsFinerGroupsWhileTheMetricIsWithinTheirDistance) {
  // Root (part 0) -> further 0 below 10 (100 squared) -> further 1 below 5 (25) -> none.
  PrefabContent content;
  content.geometry = TriangleGeometry(3, 1);
  content.materials = {"m.mat"};
  content.parts = {Part(1, 0, 1, 0, 10)};
  content.groups = {Lod(1, 1, 1, 5), Lod(2, 1)};
  test::PrefabPtr prefab = Build(content);
  ASSERT_TRUE(prefab);
  struct Case {
    float metric;
    uint32_t group;
  };
  // The metric is compared with the squared distances and the limit is inclusive: 100.5 stays at
  // the root, 100 moves to group 1, and 25 goes on to group 2. A NaN fails the comparison, so the
  // walk stays where it began.
  for (const Case& c : {Case{1000, 0}, Case{100.5f, 0}, Case{100, 1}, Case{26, 1}, Case{25, 2}, Case{0, 2},
                        Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
    EXPECT_EQ(prefab->SelectGroup(0, c.metric), c.group) << "metric " << c.metric;
  }
  EXPECT_EQ(prefab->SelectGroup(1, 0), 2u) << "a walk may start below the root";
  // There are three groups, 0 to 2, so 3 is the first index that does not exist.
  EXPECT_EQ(prefab->SelectGroup(3, 0), kPrefabNoGroup) << "a root past the groups";

  // Distance 0 in the file: the finer group is always taken.
  content.parts = {Part(1, 0, 1, 0, 0)};
  content.groups = {Lod(1, 1)};
  prefab = Build(content);
  ASSERT_TRUE(prefab);
  // A limit of 0 is stored as kMax, and even 1e30 lies within that.
  EXPECT_EQ(prefab->SelectGroup(0, 1e30f), 1u);
}

TEST_F(PrefabLoadTest, RunEndsSplitAGroupIntoShadowRunsAndTheViewRun) {
  struct Case {
    uint8_t a, b, c;
    PrefabPartRun view;
    PrefabPartRun shadow[3];
  };
  // Parts [2, 12) of 12 draw records.
  const Case cases[] = {
      {1, 2, 3, {8, 12}, {{2, 3}, {2, 5}, {2, 8}}},
      {0, 0, 0, {2, 12}, {{2, 2}, {2, 2}, {2, 2}}},
      {0, 4, 0, {6, 12}, {{2, 2}, {2, 6}, {2, 6}}},
      {3, 3, 4, {12, 12}, {{2, 5}, {2, 8}, {2, 12}}},
  };
  for (const Case& c : cases) {
    PrefabContent content;
    content.geometry = TriangleGeometry(12, 1);
    content.materials = {"m.mat"};
    content.groups = {Lod(2, 10)};
    content.groups[0].runA = c.a;
    content.groups[0].runB = c.b;
    content.groups[0].runC = c.c;
    test::PrefabPtr prefab = Build(content);
    ASSERT_TRUE(prefab);
    const PrefabLodGroup& group = prefab->GetGroup(0);
    const std::string runs = std::to_string(c.a) + "," + std::to_string(c.b) + "," + std::to_string(c.c);
    EXPECT_EQ(CPrefabData::GetViewRun(group), c.view) << runs;
    for (uint32_t level = 0; level < 3; ++level) {
      EXPECT_EQ(CPrefabData::GetShadowRun(group, level), c.shadow[level]) << runs << " level " << level;
    }
    // Level 3 must not be read as the fourth run end, which would give a shadow run over the whole
    // group.
    EXPECT_EQ(CPrefabData::GetShadowRun(group, 3).Count(), 0u) << runs << ": no shadow level 3";
  }
}

TEST_F(PrefabLoadTest, TheRenderersHandlerForInstLoadsPrefabs) {
  PrefabContent content;
  content.geometry = TriangleGeometry(2, 1);
  content.materials = {"m.mat"};
  content.groups = {Lod(0, 2)};
  const std::vector<uint8_t> bytes = tools::WritePrefab(content);
  CResourceType* type = GetStandInRenderServiceSteps().CreateResourceType(kPrefabTypeName);
  ASSERT_NE(type, nullptr);
  IStreamIn* stream = CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size()));
  void* loaded = type->Load(*stream);
  // The stream can go before Finalize because Load has by then read what the prefab needs.
  stream->Release();
  ASSERT_NE(loaded, nullptr);
  void* finalised = type->Finalize(loaded, "prefabs\\seam.inst");
  ASSERT_NE(finalised, nullptr);
  // The size is the same 42 bytes as in the round trip with six draw records, so it counts buffer
  // bytes and not draws.
  EXPECT_EQ(type->GetSize(finalised), 36u + 6u) << "vertex and index bytes";
  EXPECT_EQ(static_cast<CPrefabData*>(finalised)->GetGroupCount(), 1u);
  // The prefab is destroyed through its type, so the type has to be released after it.
  type->Destroy(finalised);
  type->Release();
}

}  // namespace
}  // namespace qv
