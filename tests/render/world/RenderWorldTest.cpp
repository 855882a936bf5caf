// The render world's tables: world references and data in either order, group switches that
// outlive world loads, aggregates shared across worlds, distance classes, the section queries,
// and no link left behind when data goes away.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "tests/render/world/TestObjects.h"
#include "tests/render/world/WorldTestSupport.h"
#include "tools/worldbuild/WorldGenerators.h"

namespace qv {
namespace {

using test::TestLight;
using test::TestMesh;
using test::WorldId;

class RenderWorldTest : public test::WorldTest {
 protected:
  CRenderWorld& World() { return GetRenderWorld(); }
  std::vector<CWorldClientData*> ActiveData() {
    std::vector<CWorldClientData*> active;
    for (uint32_t i = 0; i < World().GetActiveSetCount(); ++i) active.push_back(World().GetActiveSetData(i));
    return active;
  }
};

// ---- World references and data.

enum class Op { kAddRef, kRelease, kSetA, kSetB, kClearA, kClearB };

struct OrderCase {
  const char* name;
  std::vector<Op> ops;
  int active;         // -1 none, 0 A, 1 B
  uint32_t entries;   // world entries left
};

TEST_F(RenderWorldTest, ReferencesAndDataInEitherOrder) {
  const OrderCase cases[] = {
      {"reference then data activates at once", {Op::kAddRef, Op::kSetA}, 0, 1},
      {"data then reference", {Op::kSetA, Op::kAddRef}, 0, 1},
      {"data alone stays inactive", {Op::kSetA}, -1, 1},
      {"the last release before data frees the entry", {Op::kAddRef, Op::kRelease}, -1, 0},
      {"... so later data finds no reference", {Op::kAddRef, Op::kRelease, Op::kSetA}, -1, 1},
      {"a release at count 0 is ignored", {Op::kSetA, Op::kRelease, Op::kAddRef}, 0, 1},
      {"extra releases do not wrap the count", {Op::kAddRef, Op::kRelease, Op::kRelease, Op::kAddRef, Op::kSetA}, 0, 1},
      {"two references need two releases", {Op::kAddRef, Op::kAddRef, Op::kSetA, Op::kRelease}, 0, 1},
      {"the last release deactivates and keeps the data", {Op::kAddRef, Op::kSetA, Op::kRelease}, -1, 1},
      {"... which a new reference activates again", {Op::kAddRef, Op::kSetA, Op::kRelease, Op::kAddRef}, 0, 1},
      {"a clear with other data is ignored", {Op::kAddRef, Op::kSetA, Op::kClearB}, 0, 1},
      {"a clear while referenced keeps the entry", {Op::kAddRef, Op::kSetA, Op::kClearA}, -1, 1},
      {"... and new data activates at once", {Op::kAddRef, Op::kSetA, Op::kClearA, Op::kSetB}, 1, 1},
      {"a clear without references frees the entry", {Op::kSetA, Op::kClearA}, -1, 0},
      {"new data replaces the old while referenced", {Op::kAddRef, Op::kSetA, Op::kSetB}, 1, 1},
      {"a release of an unknown id does nothing", {Op::kRelease}, -1, 0},
      {"a clear of an unknown id does nothing", {Op::kClearA}, -1, 0},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    CScopedSceneContext fresh;
    CRenderWorld& world = GetRenderWorld();
    test::WorldFiles worldFiles;
    CWorldClientData* a = worldFiles.Read(test::WorldOf({test::SectionBox({0, 0, 0}, {10, 4, 10})}));
    CWorldClientData* b = worldFiles.Read(test::WorldOf({test::SectionBox({0, 0, 0}, {20, 4, 20})}));
    ASSERT_TRUE(a != nullptr && b != nullptr);
    const uint32_t id = WorldId("worlds\\order.wldclnt");
    for (Op op : c.ops) {
      switch (op) {
        case Op::kAddRef: world.AddWorldRef(id); break;
        case Op::kRelease: world.ReleaseWorldRef(id); break;
        case Op::kSetA: world.SetWorldData(id, a); break;
        case Op::kSetB: world.SetWorldData(id, b); break;
        case Op::kClearA: world.ClearWorldData(id, a); break;
        case Op::kClearB: world.ClearWorldData(id, b); break;
      }
    }
    if (c.active < 0) {
      EXPECT_EQ(world.GetActiveSetCount(), 0u);
    } else {
      ASSERT_EQ(world.GetActiveSetCount(), 1u);
      EXPECT_EQ(world.GetActiveSetData(0), c.active == 0 ? a : b);
    }
    EXPECT_EQ(world.GetWorldCount(), c.entries);
    // The data goes before the files do, as the "wldclnt" free would take it out.
    world.ClearWorldData(id, a);
    world.ClearWorldData(id, b);
  }
}

TEST_F(RenderWorldTest, FinalisedDataEntersUnderItsNamesHash) {
  const char* name = "worlds\\two_rooms.wldclnt";
  World().AddWorldRef(WorldId(name));
  CWorldClientData* data = files.Load(tools::TwoRoomsAndDoor(), name);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(ActiveData(), std::vector<CWorldClientData*>{data});
  files.Free(data);
  EXPECT_EQ(World().GetActiveSetCount(), 0u);
  World().ReleaseWorldRef(WorldId(name));
  EXPECT_EQ(World().GetWorldCount(), 0u);
}

// ---- Group switches.

TEST_F(RenderWorldTest, GroupSwitchesRecordedBeforeALoadApplyAtActivation) {
  World().SetSectionGroupBit0(7, false);
  World().SetSectionGroupBit1(7, false);
  World().SetSectionGroupBit1(9, false);
  World().SetSectionGroupBit1(9, true);  // the later setting of a bit wins
  World().SetSectionGroupBit0(9, false);  // ... and keeps the other bit's setting
  World().AddWorldRef(WorldId("g"));
  CWorldClientData* data = files.Load(test::WorldOf({test::SectionBox({0, 0, 0}, {1, 1, 1}, 7),
                                                     test::SectionBox({1, 0, 0}, {2, 1, 1}, 9),
                                                     test::SectionBox({2, 0, 0}, {3, 1, 1}, 0)}),
                                      "g");
  ASSERT_NE(data, nullptr);
  const uint8_t kBoth = kSectionActive | kSectionPortalsOpen;
  EXPECT_EQ(data->GetSection(0).flags & kBoth, 0);
  EXPECT_EQ(data->GetSection(1).flags & kBoth, kSectionPortalsOpen);
  EXPECT_EQ(data->GetSection(2).flags & kBoth, kBoth);

  // Switches change active sections at once, and stay recorded for the next activation.
  World().SetSectionGroupBit0(7, true);
  EXPECT_EQ(data->GetSection(0).flags & kBoth, kSectionActive);
  World().ReleaseWorldRef(WorldId("g"));
  data->GetSection(0).flags |= kBoth;
  World().AddWorldRef(WorldId("g"));
  EXPECT_EQ(data->GetSection(0).flags & kBoth, kSectionActive);
}

TEST_F(RenderWorldTest, SecondGroupBitRelinksOnlyLightsAndOnlyOnAChange) {
  World().AddWorldRef(WorldId("lights"));
  CWorldClientData* data = files.Load(test::WorldOf({test::SectionBox({0, 0, 0}, {10, 4, 10}, 5),
                                                     test::SectionBox({10, 0, 0}, {20, 4, 10}, 6)}),
                                      "lights");
  ASSERT_NE(data, nullptr);
  TestLight light;
  TestLight lightElsewhere;
  TestMesh renderable;
  light.MoveTo(Sphere{{5, 2, 5}, 1});
  lightElsewhere.MoveTo(Sphere{{15, 2, 5}, 1});
  renderable.MoveTo(Aabb{{4, 0, 4}, {6, 1, 6}});
  const uint32_t before[3] = {light.relinks, lightElsewhere.relinks, renderable.relinks};

  World().SetSectionGroupBit1(5, true);  // already open since the load
  EXPECT_EQ(light.relinks, before[0]);

  World().SetSectionGroupBit1(5, false);
  EXPECT_EQ(data->GetSection(0).flags & kSectionPortalsOpen, 0);
  EXPECT_EQ(light.relinks, before[0] + 1);
  EXPECT_EQ(lightElsewhere.relinks, before[1]);
  EXPECT_EQ(renderable.relinks, before[2]);
  EXPECT_EQ(test::LinksOf(light), (std::vector<SectionRef>{{data, 0}}));

  World().SetSectionGroupBit1(5, false);
  EXPECT_EQ(light.relinks, before[0] + 1);
}

// ---- Aggregates.

TEST_F(RenderWorldTest, WorldsWithOneKeyShareAnAggregateUntilItsLastChildGoes) {
  World().AddWorldRef(WorldId("a"));
  World().AddWorldRef(WorldId("b"));
  CWorldClientData* a = files.Load(test::WorldOf({test::SectionBox({0, 0, 0}, {1, 1, 1}, 0, 42),
                                                  test::SectionBox({1, 0, 0}, {2, 1, 1}, 0, 0)}),
                                   "a");
  CWorldClientData* b = files.Load(test::WorldOf({test::SectionBox({5, 0, 0}, {6, 1, 1}, 0, 8),
                                                  test::SectionBox({6, 0, 0}, {7, 1, 1}, 0, 42)}),
                                   "b");
  ASSERT_TRUE(a != nullptr && b != nullptr);
  EXPECT_EQ(World().GetAggregateCount(), 2u);
  const SectionRef shared = World().FindAggregate(42);
  ASSERT_TRUE(shared.IsValid());
  EXPECT_EQ(shared.data, nullptr);
  EXPECT_EQ(a->GetSection(0).parent, kAggregateParentBit | shared.index);
  EXPECT_EQ(b->GetSection(1).parent, kAggregateParentBit | shared.index);
  EXPECT_EQ(a->GetSection(1).parent, kNoIndex) << "key 0 is not aggregated";
  SectionRef children[4];
  ASSERT_EQ(World().GetAggregateChildren(shared.index, children, 4), 2u);
  EXPECT_EQ(children[0], (SectionRef{a, 0}));
  EXPECT_EQ(children[1], (SectionRef{b, 1}));
  const SectionRecord* record = World().ResolveSection(shared);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->flags, kSectionActive | kSectionPortalsOpen);

  World().ReleaseWorldRef(WorldId("a"));
  EXPECT_EQ(a->GetSection(0).parent, kNoIndex);
  ASSERT_EQ(World().GetAggregateChildren(shared.index, children, 4), 1u);
  EXPECT_EQ(children[0], (SectionRef{b, 1}));

  files.Free(b);  // the last child of 42 and the only one of 8
  EXPECT_EQ(World().GetAggregateCount(), 0u);
  EXPECT_FALSE(World().FindAggregate(42).IsValid());
  EXPECT_EQ(World().ResolveSection(shared), nullptr);

  World().AddWorldRef(WorldId("a"));  // a new aggregate for the returning child
  const SectionRef again = World().FindAggregate(42);
  ASSERT_TRUE(again.IsValid());
  EXPECT_EQ(a->GetSection(0).parent, kAggregateParentBit | again.index);
  World().ReleaseWorldRef(WorldId("a"));
  World().ReleaseWorldRef(WorldId("b"));
}

// ---- Links.

TEST_F(RenderWorldTest, DistanceClassBoundaries) {
  struct Case {
    float distance;  // the draw distance; its square is the largest squared distance
    uint32_t list;
  };
  const Case cases[] = {{999.9f, 0}, {1000.0f, 1}, {4999.9f, 1}, {5000.0f, 2}, {-1.0f, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    EXPECT_EQ(SectionDistanceClass(c.distance < 0 ? kSceneUnlimited : c.distance * c.distance), c.list);
  }
  EXPECT_EQ(SectionDistanceClass(1.0e6f), 1u);
  EXPECT_EQ(SectionDistanceClass(2.5e7f), 2u);
  EXPECT_EQ(SectionDistanceClass(std::nextafter(1.0e6f, 0.0f)), 0u);
  EXPECT_EQ(SectionDistanceClass(std::nextafter(2.5e7f, 0.0f)), 1u);

  World().AddWorldRef(WorldId("d"));
  CWorldClientData* data = files.Load(test::WorldOf({test::SectionBox({0, 0, 0}, {10, 4, 10})}), "d");
  ASSERT_NE(data, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    TestLight object;
    test::SetDistance(object, c.distance);
    object.MoveTo(Sphere{{5, 2, 5}, 1});
    std::array<uint32_t, 3> expected{};
    expected[c.list] = 1;
    EXPECT_EQ(test::ListCounts({data, 0}, object), expected);
    // A new distance moves the object to its new list at the relink.
    object.SetDrawDistance(c.list == 0 ? 6000.0f : 10.0f);
    expected = {};
    expected[c.list == 0 ? 2 : 0] = 1;
    EXPECT_EQ(test::ListCounts({data, 0}, object), expected);
  }
}

TEST_F(RenderWorldTest, QueriesFindTheSectionsOfActiveSets) {
  World().AddWorldRef(WorldId("rooms"));
  CWorldClientData* rooms = files.Load(tools::TwoRoomsAndDoor(), "rooms");
  ASSERT_NE(rooms, nullptr);
  // Room A spans x -10..0, room B 0..10; z -5..5, y 0..4.
  EXPECT_EQ(World().FindSection({-5, 1, 0}), (SectionRef{rooms, 0}));
  EXPECT_EQ(World().FindSection({5, 1, 0}), (SectionRef{rooms, 1}));
  EXPECT_FALSE(World().FindSection({5, 10, 0}).IsValid());
  EXPECT_FALSE(World().FindSection({50, 1, 0}).IsValid());

  std::vector<SectionRef> found;
  World().VisitSections(
      Aabb{{-1, 1, -1}, {1, 2, 1}},
      [](const SectionRef& section, void* user) { static_cast<std::vector<SectionRef>*>(user)->push_back(section); },
      &found);
  std::sort(found.begin(), found.end(), [](const SectionRef& x, const SectionRef& y) { return x.index < y.index; });
  EXPECT_EQ(found, (std::vector<SectionRef>{{rooms, 0}, {rooms, 1}}));

  World().ReleaseWorldRef(WorldId("rooms"));
  EXPECT_FALSE(World().FindSection({-5, 1, 0}).IsValid()) << "inactive data answers no query";
}

TEST_F(RenderWorldTest, ObjectsPlacedBeforeAWorldLoadsAreLinkedWhenItActivates) {
  TestLight object;
  object.MoveTo(Sphere{{-5, 1, 0}, 1});
  EXPECT_TRUE(test::LinksOf(object).empty());
  World().AddWorldRef(WorldId("rooms"));
  CWorldClientData* rooms = files.Load(tools::TwoRoomsAndDoor(), "rooms");
  ASSERT_NE(rooms, nullptr);
  EXPECT_EQ(test::LinksOf(object), (std::vector<SectionRef>{{rooms, 0}}));
}

TEST_F(RenderWorldTest, BoundsWithANotANumberOverlapNoSection) {
  // Every comparison with NaN is false, so a walk that only rejects on a comparison would pass such
  // a shape through every box and plane test: a light at a NaN position would be linked into every
  // section of the world. Such bounds overlap nothing; the object keeps no link.
  World().AddWorldRef(WorldId("grid"));
  CWorldClientData* grid = files.Load(tools::GridOfRooms(3), "grid");
  ASSERT_NE(grid, nullptr);
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    bool box;
    Sphere sphere;
    Aabb aabb;
  };
  const Case cases[] = {
      {"sphere centre x", false, Sphere{{nan, 1, 5}, 1}, {}},
      {"sphere centre z", false, Sphere{{5, 1, nan}, 1}, {}},
      {"sphere radius", false, Sphere{{5, 1, 5}, nan}, {}},
      {"box min", true, {}, Aabb{{nan, 1, 1}, {2, 2, 2}}},
      {"box max", true, {}, Aabb{{1, 1, 1}, {2, nan, 2}}},
      {"box everywhere", true, {}, Aabb{{nan, nan, nan}, {nan, nan, nan}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestLight light;
    TestMesh mesh;
    light.MoveTo(Sphere{{5, 1, 5}, 1});
    mesh.MoveTo(Aabb{{5, 1, 5}, {6, 2, 6}});
    if (c.box) {
      World().InsertObjectBox(mesh, c.aabb);
      EXPECT_TRUE(test::LinksOf(mesh).empty());
    } else {
      World().InsertObjectSphere(light, c.sphere);
      EXPECT_TRUE(test::LinksOf(light).empty());
    }
  }
  EXPECT_EQ(World().GetLinkNodesInUse(), 0u);
}

TEST_F(RenderWorldTest, UnplacingOrUnlinkingReturnsTheNodes) {
  World().AddWorldRef(WorldId("rooms"));
  CWorldClientData* rooms = files.Load(tools::TwoRoomsAndDoor(), "rooms");
  ASSERT_NE(rooms, nullptr);
  TestMesh object;
  object.MoveTo(Aabb{{-1, 0, -1}, {1, 1, 1}});
  EXPECT_EQ(World().GetLinkNodesInUse(), 2u);
  object.SetPlaced(false);
  EXPECT_TRUE(test::LinksOf(object).empty());
  EXPECT_EQ(World().GetLinkNodesInUse(), 0u);
  EXPECT_EQ(test::ListCounts({rooms, 0}, object), (std::array<uint32_t, 3>{}));

  object.SetPlaced(true);
  EXPECT_EQ(World().GetLinkNodesInUse(), 2u);
  World().UnlinkObject(object);
  EXPECT_EQ(object.sectionLinks, kNoIndex);
  EXPECT_EQ(World().GetLinkNodesInUse(), 0u);
}

TEST_F(RenderWorldTest, DataThatGoesAwayKeepsNoLinks) {
  World().AddWorldRef(WorldId("left"));
  World().AddWorldRef(WorldId("right"));
  CWorldClientData* left = files.Load(test::WorldOf({test::SectionBox({-10, 0, 0}, {0, 4, 10})}), "left");
  CWorldClientData* right = files.Load(test::WorldOf({test::SectionBox({0, 0, 0}, {10, 4, 10})}), "right");
  ASSERT_TRUE(left != nullptr && right != nullptr);
  auto straddling = std::make_unique<TestMesh>();
  auto leftOnly = std::make_unique<TestLight>();
  straddling->MoveTo(Aabb{{-1, 0, 1}, {1, 1, 2}});
  leftOnly->MoveTo(Sphere{{-5, 1, 5}, 1});
  ASSERT_EQ(test::LinksOf(*straddling).size(), 2u);

  // Released: no query reaches the data, and no object keeps a link into it.
  World().ReleaseWorldRef(WorldId("right"));
  EXPECT_EQ(test::LinksOf(*straddling), (std::vector<SectionRef>{{left, 0}}));
  World().AddWorldRef(WorldId("right"));
  EXPECT_EQ(test::LinksOf(*straddling).size(), 2u);

  // Freed with objects linked: the links go with it and the objects move on (ASan sees any
  // node or list head left pointing into the freed data).
  files.Free(left);
  EXPECT_EQ(test::LinksOf(*straddling), (std::vector<SectionRef>{{right, 0}}));
  EXPECT_TRUE(test::LinksOf(*leftOnly).empty());
  EXPECT_EQ(World().GetLinkNodesInUse(), 1u);
  straddling->MoveTo(Aabb{{-2, 0, 1}, {2, 1, 2}});
  leftOnly->MoveTo(Sphere{{5, 1, 5}, 1});
  EXPECT_EQ(test::LinksOf(*leftOnly), (std::vector<SectionRef>{{right, 0}}));
  straddling.reset();
  leftOnly.reset();
  EXPECT_EQ(World().GetLinkNodesInUse(), 0u);
}

TEST_F(RenderWorldTest, UnlinkDataObjectsTakesEveryNodeIntoTheData) {
  // The "wldclnt" free's step on its own: an object linked into several sections of the data,
  // and into another data, keeps only the other data's links.
  World().AddWorldRef(WorldId("grid"));
  World().AddWorldRef(WorldId("over"));
  CWorldClientData* grid = files.Load(tools::GridOfRooms(3), "grid");
  CWorldClientData* over = files.Load(test::WorldOf({test::SectionBox({0, 0, 0}, {30, 4, 30})}), "over");
  ASSERT_TRUE(grid != nullptr && over != nullptr);
  TestMesh wide;
  TestLight small;
  wide.MoveTo(Aabb{{5, 1, 5}, {25, 2, 25}});
  small.MoveTo(Sphere{{15, 1, 15}, 1});
  EXPECT_EQ(test::LinksOf(wide).size(), 10u);  // nine rooms and the covering section
  World().UnlinkDataObjects(*grid);
  EXPECT_EQ(test::LinksOf(wide), (std::vector<SectionRef>{{over, 0}}));
  EXPECT_EQ(test::LinksOf(small), (std::vector<SectionRef>{{over, 0}}));
  for (uint32_t i = 0; i < grid->GetSectionCount(); ++i) {
    for (uint32_t list : grid->GetSection(i).objectLists) EXPECT_EQ(list, kNoIndex);
  }
  EXPECT_EQ(World().GetLinkNodesInUse(), 2u);
}

TEST(RenderWorldContext, DataOutlivingItsContextKeepsNothingOfIt) {
  // The context goes while its world data is still loaded (the resource is freed later, into
  // another context): no aggregate parent or list head may name what the context owned.
  GetRenderCommandQueue().ClaimProducer();
  test::WorldFiles worldFiles;
  CWorldClientData* data = nullptr;
  {
    CScopedSceneContext context;
    GetRenderWorld().AddWorldRef(WorldId("kept"));
    data = worldFiles.Load(test::WorldOf({test::SectionBox({0, 0, 0}, {10, 4, 10}, 0, 3)}), "kept");
    ASSERT_NE(data, nullptr);
    TestLight object;
    object.MoveTo(Sphere{{5, 1, 5}, 1});
    EXPECT_EQ(data->GetSection(0).parent & kAggregateParentBit, kAggregateParentBit);
  }
  EXPECT_EQ(data->GetSection(0).parent, kNoIndex);
  for (uint32_t list : data->GetSection(0).objectLists) EXPECT_EQ(list, kNoIndex);
  {
    CScopedSceneContext next;
    worldFiles.Free(data);
  }
  GetRenderCommandQueue().ReleaseProducer();
}

TEST(RenderWorldContext, DataFreedWhileAnotherContextIsInstalledLeavesItsOwnWorld) {
  // The data went into the outer context's render world and its object is linked there; the
  // "wldclnt" free runs while a nested context is installed. The free must take the data out of
  // the world that holds it and unlink that world's nodes, not reach into the nested one.
  GetRenderCommandQueue().ClaimProducer();
  test::WorldFiles worldFiles;
  {
    CScopedSceneContext outer;
    CRenderWorld& world = GetRenderWorld();
    world.AddWorldRef(WorldId("held"));
    CWorldClientData* data =
        worldFiles.Load(test::WorldOf({test::SectionBox({0, 0, 0}, {10, 4, 10}, 0, 3)}), "held");
    ASSERT_NE(data, nullptr);
    TestLight object;
    object.MoveTo(Sphere{{5, 1, 5}, 1});
    ASSERT_EQ(test::LinksOf(object).size(), 1u);
    {
      CScopedSceneContext nested;
      TestLight other;
      other.MoveTo(Sphere{{5, 1, 5}, 1});  // a node of the nested world's own pool
      // Held by the outer world, the data cannot be active here too (its lists hold the outer
      // world's nodes).
      GetRenderWorld().AddWorldRef(WorldId("held"));
      GetRenderWorld().SetWorldData(WorldId("held"), data);
      EXPECT_EQ(GetRenderWorld().GetActiveSetCount(), 0u);
      GetRenderWorld().ReleaseWorldRef(WorldId("held"));
      worldFiles.Free(data);
      EXPECT_EQ(GetRenderWorld().GetLinkNodesInUse(), 0u) << "the nested world has nothing linked";
    }
    EXPECT_EQ(world.GetActiveSetCount(), 0u);
    EXPECT_EQ(world.GetAggregateCount(), 0u);
    EXPECT_EQ(world.GetLinkNodesInUse(), 0u);
    EXPECT_TRUE(test::LinksOf(object).empty());
    object.MoveTo(Sphere{{5, 1, 6}, 1});  // no freed data left to query
    EXPECT_TRUE(test::LinksOf(object).empty());
    world.ReleaseWorldRef(WorldId("held"));
  }
  GetRenderCommandQueue().ReleaseProducer();
}

}  // namespace
}  // namespace qv
