// The walker on two rooms joined by a door (room A: x in [-10, 0], room B: x in [0, 10], z in
// [-5, 5], the door x = 0, z in [-1, 1], y in [0, 3]), and on a row of three rooms for the portal
// switch: what each view lists, as one table.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tests/render/visibility/VisibilityTestSupport.h"
#include "tests/render/world/TestObjects.h"
#include "tests/render/world/WorldTestSupport.h"
#include "tools/worldbuild/WorldGenerators.h"

namespace qv {
namespace {

using test::TestMesh;

struct WalkCase {
  const char* name;
  // Edits the world before it is written; rooms are sections 0, 1 (and 2).
  std::function<void(tools::WorldDescription&)> edit;
  Vec3 eye;
  Vec3 dir;
  Aabb object;                // a box object placed in the world
  float objectDistance = -1;  // its draw distance (negative: unlimited)
  std::vector<uint32_t> sections;  // the sections listed, in any order
  bool objectListed = false;
  bool threeRooms = false;
  bool closeMiddlePortals = false;  // room 1 without bit 1
  bool disableRoom1 = false;
};

tools::WorldDescription ThreeRoomsInARow() {
  tools::WorldDescription world = tools::GridOfRooms(3);
  // Keep the first row (rooms 0, 1, 2 along x); the others stay but are walled off.
  return world;
}

void AddOccluder(tools::WorldDescription& world, uint32_t section, const Vec3& lo, const Vec3& hi) {
  world.occluders.push_back({lo, hi, 0.0f});
  world.sections[section].occluders.push_back(static_cast<uint32_t>(world.occluders.size() - 1));
}

const Aabb kBehindPillar{{6, 0, -0.5f}, {7, 1, 0.5f}};
const Aabb kBesideDoor{{0.5f, 0, 3.8f}, {1.0f, 1, 4.5f}};

class VisibilityWalkerTest : public test::WorldTest {};

TEST_F(VisibilityWalkerTest, TwoRoomsAndADoor) {
  const Vec3 inA{-5, 1.5f, 0};
  const Vec3 toB{1, 0, 0};
  const std::vector<WalkCase> cases = {
      {"facing the door lists the far room", nullptr, inA, toB, kBehindPillar, -1, {0, 1}, true},
      {"facing away does not", nullptr, inA, {-1, 0, 0}, kBehindPillar, -1, {0}, false},
      {"standing in the portal passes without narrowing", nullptr, {-0.5f, 1.5f, 0}, toB, kBesideDoor, -1, {0, 1},
       true},
      {"... while a step back the door narrows the view", nullptr, {-1.5f, 1.5f, 0}, toB, kBesideDoor, -1, {0, 1},
       false},
      {"a box occluder hides what is behind it",
       [](tools::WorldDescription& w) { AddOccluder(w, 1, {3, 0, -3}, {4, 4, 3}); }, inA, toB, kBehindPillar, -1,
       {0, 1}, false},
      {"an occluder around the eye hides nothing",
       [](tools::WorldDescription& w) { AddOccluder(w, 0, {-6, 0, -1}, {-4, 3, 1}); }, inA, toB, kBehindPillar, -1,
       {0, 1}, true},
      {"an occluder out of its range hides nothing",
       [](tools::WorldDescription& w) {
         AddOccluder(w, 1, {3, 0, -3}, {4, 4, 3});
         w.occluders.back().range = 5.0f;
       },
       inA, toB, kBehindPillar, -1, {0, 1}, true},
      {"an object beyond its draw distance is not listed", nullptr, inA, toB, kBehindPillar, 8.0f, {0, 1}, false},
      {"... and within it is", nullptr, inA, toB, kBehindPillar, 20.0f, {0, 1}, true},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::WorldFiles files;
    CScopedSceneContext scope;
    tools::WorldDescription description = tools::TwoRoomsAndDoor();
    if (c.edit) c.edit(description);
    GetRenderWorld().AddWorldRef(test::WorldId("rooms"));
    CWorldClientData* data = files.Load(description, "rooms");
    ASSERT_NE(data, nullptr);
    auto object = std::make_unique<TestMesh>();
    object->MoveTo(c.object);
    test::SetDistance(*object, c.objectDistance);

    CVisibilityWalker walker(GetRenderWorld());
    test::ViewWalk walk;
    test::WalkView(walker, c.eye, c.dir, 80.0f, 1000.0f, walk);
    EXPECT_TRUE(walk.result.walked);
    std::vector<uint32_t> sections;
    for (const SectionRef& s : walk.lists.sections) sections.push_back(s.index);
    std::sort(sections.begin(), sections.end());
    EXPECT_EQ(sections, c.sections);
    const bool listed = std::find(walk.lists.objects.begin(), walk.lists.objects.end(), object.get()) !=
                        walk.lists.objects.end();
    EXPECT_EQ(listed, c.objectListed);
    object.reset();
    files.Free(data);
  }
}

// Rooms 0 -> 1 -> 2 in a row (a 3 x 3 grid, looking along its first row): a room reached through a
// portal opens its own portals only with bit 1; a disabled room is not entered.
TEST_F(VisibilityWalkerTest, PortalSwitchesAlongARow) {
  struct Case {
    const char* name;
    bool room1PortalsOpen;
    bool room1Enabled;
    std::vector<uint32_t> sections;
  };
  const Case cases[] = {
      {"bit 1 set: the walk goes on through room 1", true, true, {0, 1, 2}},
      {"bit 1 clear: room 1 opens no portals", false, true, {0, 1}},
      {"room 1 disabled: not entered", true, false, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WorldFiles files;
    CScopedSceneContext scope;
    tools::WorldDescription description = ThreeRoomsInARow();
    description.sections[1].groupKey = 7;
    GetRenderWorld().AddWorldRef(test::WorldId("row"));
    CWorldClientData* data = files.Load(description, "row");
    ASSERT_NE(data, nullptr);
    GetRenderWorld().SetSectionGroupBit1(7, c.room1PortalsOpen);
    GetRenderWorld().SetSectionGroupBit0(7, c.room1Enabled);
    CVisibilityWalker walker(GetRenderWorld());
    test::ViewWalk walk;
    // Along the row's centre line (z = 5), through both doors.
    test::WalkView(walker, {2, 1.5f, 5}, {1, 0, 0}, 10.0f, 1000.0f, walk);
    std::vector<uint32_t> sections;
    for (const SectionRef& s : walk.lists.sections) sections.push_back(s.index);
    std::sort(sections.begin(), sections.end());
    EXPECT_EQ(sections, c.sections);
    files.Free(data);
  }
}

// With no section around the eye nothing is walked; the box query then lists every enabled
// section in the view's box, with its content.
TEST_F(VisibilityWalkerTest, NoEyeSectionFallsBackToTheViewBox) {
  GetRenderWorld().AddWorldRef(test::WorldId("rooms"));
  tools::WorldDescription description = tools::TwoRoomsAndDoor();
  description.sections[1].groupKey = 7;
  CWorldClientData* data = files.Load(description, "rooms");
  ASSERT_NE(data, nullptr);
  TestMesh object;
  object.MoveTo(kBehindPillar);
  CVisibilityWalker walker(GetRenderWorld());
  const Vec3 eye{-30, 1.5f, 0};
  const std::vector<Vec4> planes = test::ViewPlanes(eye, {1, 0, 0}, 60.0f, 1000.0f);
  const ViewVolume volume = ViewVolume::InitView(eye, {1, 0, 0}, 1000.0f);
  for (const bool room1Enabled : {true, false}) {
    SCOPED_TRACE(room1Enabled ? "both enabled" : "room 1 disabled");
    GetRenderWorld().SetSectionGroupBit0(7, room1Enabled);
    VisibilityFrameLists lists;
    EXPECT_FALSE(walker.FindEyeSection(volume, 6, planes.data(), lists.Targets(), &lists.occluders, WalkMode::kNormal)
                     .walked);
    EXPECT_TRUE(lists.sections.empty());
    walker.VisitVisibleSections(volume, Aabb{{-100, -100, -100}, {100, 100, 100}}, 6, planes.data(), lists.Targets(),
                                WalkMode::kNormal);
    std::vector<uint32_t> sections;
    for (const SectionRef& s : lists.sections) sections.push_back(s.index);
    std::sort(sections.begin(), sections.end());
    EXPECT_EQ(sections, (room1Enabled ? std::vector<uint32_t>{0, 1} : std::vector<uint32_t>{0}));
    EXPECT_EQ(lists.parts.size(), room1Enabled ? 2u : 1u);  // each room's box item
    EXPECT_EQ(lists.objects.size(), room1Enabled ? 1u : 0u);
  }
  files.Free(data);
}

// Both rooms as children of one section around them: the walk starts at that parent and enters
// each room as its child. An occluder hides what lies behind it whichever section lists it: the
// parent, or the very room that is entered as a child (its sets come after the parent narrowed
// the occluder mask for that child).
TEST_F(VisibilityWalkerTest, OccludersHideWithinChildSections) {
  struct Case {
    const char* name;
    bool parent;
    uint32_t listedBy;  // the section listing the occluder (2: the parent)
  };
  const Case cases[] = {
      {"two rooms, the far room's occluder", false, 1},
      {"rooms under a parent, the parent's occluder", true, 2},
      {"rooms under a parent, the far room's own occluder", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WorldFiles files;
    CScopedSceneContext scope;
    tools::WorldDescription description = tools::TwoRoomsAndDoor();
    if (c.parent) {
      tools::WorldSection parent;
      parent.boundsMin = {-10, 0, -5};
      parent.boundsMax = {10, 4, 5};
      parent.children = {0, 1};
      description.sections.push_back(parent);
    }
    AddOccluder(description, c.listedBy, {3, 0, -3}, {4, 4, 3});
    GetRenderWorld().AddWorldRef(test::WorldId("rooms"));
    CWorldClientData* data = files.Load(description, "rooms");
    ASSERT_NE(data, nullptr);
    TestMesh object;
    object.MoveTo(kBehindPillar);
    CVisibilityWalker walker(GetRenderWorld());
    test::ViewWalk walk;
    test::WalkView(walker, {-5, 1.5f, 0}, {1, 0, 0}, 80.0f, 1000.0f, walk);
    EXPECT_TRUE(walk.result.walked);
    EXPECT_EQ(walk.lists.occluders.GetSetCount(), 1u);
    EXPECT_TRUE(walk.lists.objects.empty()) << "the object behind the occluder is listed";
    files.Free(data);
  }
}

// Planes of the view that do not pass through the eye (the far plane, clip planes) stay in force
// beyond a portal however many there are: copying them past the end of the plane stack grows it.
TEST_F(VisibilityWalkerTest, ClipPlanesStayInForceBeyondAPortal) {
  GetRenderWorld().AddWorldRef(test::WorldId("rooms"));
  CWorldClientData* data = files.Load(tools::TwoRoomsAndDoor(), "rooms");
  ASSERT_NE(data, nullptr);
  TestMesh object;
  object.MoveTo(kBehindPillar);
  CVisibilityWalker walker(GetRenderWorld());
  const Vec3 eye{-5, 1.5f, 0};
  struct Case {
    const char* name;
    uint32_t openPlanes;  // clip planes that keep everything
    bool cutBeforeObject;  // and one keeping x < 5.5
  };
  const Case cases[] = {
      {"a few open clip planes", 3, false},
      {"many open clip planes", 300, false},
      {"many open clip planes and one cutting the far room", 300, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Vec4> planes = test::ViewPlanes(eye, {1, 0, 0}, 80.0f, 1000.0f);
    for (uint32_t i = 0; i < c.openPlanes; ++i) planes.push_back({1, 0, 0, -1000.0f - static_cast<float>(i)});
    if (c.cutBeforeObject) planes.push_back({-1, 0, 0, -5.5f});
    VisibilityFrameLists lists;
    EXPECT_TRUE(walker
                    .FindEyeSection(ViewVolume::InitView(eye, {1, 0, 0}, 1000.0f),
                                    static_cast<uint32_t>(planes.size()), planes.data(), lists.Targets(),
                                    &lists.occluders, WalkMode::kNormal)
                    .walked);
    EXPECT_EQ(lists.sections.size(), 2u);
    EXPECT_EQ(lists.objects.size(), c.cutBeforeObject ? 0u : 1u);
  }
  files.Free(data);
}

// Shadow mode: only sections in the frame (bit 3), or reached by a box query, add content, and
// then only their shadow parts; counted sections are the listed ones with bit 3.
TEST_F(VisibilityWalkerTest, ShadowModeListsShadowPartsOfFrameSections) {
  GetRenderWorld().AddWorldRef(test::WorldId("rooms"));
  tools::WorldDescription description = tools::TwoRoomsAndDoor();
  for (tools::WorldContent& content : description.contents) {
    // A shadow-only item first, as the loader requires.
    content.items.insert(content.items.begin(), tools::WorldItem{{-1, 0, -1}, {1, 1, 1}, 1, 1});
    content.items.front().boundsMin = content.items.back().boundsMin;
    content.items.front().boundsMax = content.items.back().boundsMax;
  }
  CWorldClientData* data = files.Load(description, "rooms");
  ASSERT_NE(data, nullptr);
  CVisibilityWalker walker(GetRenderWorld());
  const Vec3 eye{-5, 1.5f, 0};
  const std::vector<Vec4> planes = test::ViewPlanes(eye, {1, 0, 0}, 80.0f, 1000.0f);
  const ViewVolume volume = ViewVolume::InitView(eye, {1, 0, 0}, 1000.0f);
  for (const bool room1InFrame : {false, true}) {
    SCOPED_TRACE(room1InFrame ? "room 1 in the frame" : "room 1 not in the frame");
    data->GetSection(0).flags |= kSectionInFrame;
    if (room1InFrame) data->GetSection(1).flags |= kSectionInFrame;
    VisibilityFrameLists lists;
    const EyeWalkResult result =
        walker.FindEyeSection(volume, 6, planes.data(), lists.Targets(), &lists.occluders, WalkMode::kShadow);
    EXPECT_EQ(lists.sections.size(), 2u);
    EXPECT_EQ(result.countedSections, room1InFrame ? 2u : 1u);
    ASSERT_EQ(lists.parts.size(), room1InFrame ? 2u : 1u);
    for (const VisiblePart& part : lists.parts) EXPECT_NE(part.item->shadowLevel, 0);
  }
  files.Free(data);
}

// A light's volume: a sphere walk enters the far room only when the sphere reaches the door;
// the light's own sections are its section links; an object list is filtered once per object.
TEST_F(VisibilityWalkerTest, LightVolumesAndObjectLists) {
  GetRenderWorld().AddWorldRef(test::WorldId("rooms"));
  CWorldClientData* data = files.Load(tools::TwoRoomsAndDoor(), "rooms");
  ASSERT_NE(data, nullptr);
  TestMesh nearDoor;
  nearDoor.MoveTo(Aabb{{0.5f, 0, -0.5f}, {1, 1, 0.5f}});
  CVisibilityWalker walker(GetRenderWorld());

  struct SphereCase {
    const char* name;
    float radius;
    size_t sections;
    bool objectListed;
  };
  const SphereCase spheres[] = {
      {"a sphere short of the door stays in its room", 2.9f, 1, false},
      {"a sphere through the door reaches the far room", 4.0f, 2, true},
  };
  for (const SphereCase& c : spheres) {
    SCOPED_TRACE(c.name);
    VisibilityFrameLists lists;
    EXPECT_TRUE(walker
                    .FindEyeSection(ViewVolume::InitSphere({-3, 1.5f, 0}, {1, 0, 0}, c.radius), 0, nullptr,
                                    lists.Targets(), &lists.occluders, WalkMode::kNormal)
                    .walked);
    EXPECT_EQ(lists.sections.size(), c.sections);
    EXPECT_EQ(lists.objects.size(), c.objectListed ? 1u : 0u);
  }

  test::TestLight light;
  struct LightCase {
    const char* name;
    Sphere sphere;
    std::vector<uint32_t> sections;
  };
  const LightCase lights[] = {
      {"a light in room 0", {{-5, 2, 0}, 1}, {0}},
      {"a light across the wall", {{-1, 2, 0}, 3}, {0, 1}},
  };
  for (const LightCase& c : lights) {
    SCOPED_TRACE(c.name);
    light.MoveTo(c.sphere);
    VisibilityFrameLists lists;
    walker.GatherLightSections(ViewVolume::InitSphere(c.sphere.centre, {0, 0, 1}, c.sphere.radius), light, 0, nullptr,
                               lists.Targets(), WalkMode::kNormal);
    std::vector<uint32_t> sections;
    for (const SectionRef& s : lists.sections) sections.push_back(s.index);
    std::sort(sections.begin(), sections.end());
    EXPECT_EQ(sections, c.sections);
  }

  TestMesh behind;
  behind.MoveTo(Aabb{{-9, 0, -0.5f}, {-8, 1, 0.5f}});
  TestMesh far;
  far.MoveTo(Aabb{{8, 0, -0.5f}, {9, 1, 0.5f}});
  test::SetDistance(far, 5.0f);
  const Vec3 eye{-5, 1.5f, 0};
  const std::vector<Vec4> planes = test::ViewPlanes(eye, {1, 0, 0}, 60.0f, 1000.0f);
  CSceneObject* const objects[] = {&nearDoor, &behind, &far, &nearDoor};
  std::vector<CSceneObject*> out;
  walker.FilterObjectList(ViewVolume::InitView(eye, {1, 0, 0}, 1000.0f), 6, planes.data(), 4, objects, out);
  EXPECT_EQ(out, std::vector<CSceneObject*>{&nearDoor});
  files.Free(data);
}

}  // namespace
}  // namespace qv
