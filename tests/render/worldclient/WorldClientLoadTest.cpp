// Reading world client files: a rich world written by the world writer comes back record for
// record, and the reader's derived values (far corners, unlimited distances, portal sides, shadow
// part counts) follow their rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/string/NameHash.h"
#include "engine/render/instances/NamedInstanceTable.h"
#include "engine/resource/core/HandleTable.h"
#include "tests/render/worldclient/WorldClientTestSupport.h"
#include "tools/worldbuild/WorldGenerators.h"

namespace qv {
namespace {

using test::LoadWorldClient;
using test::WorldClientPtr;
using tools::WorldDescription;
using tools::WorldFileLayout;

// A world that uses every kind of record: rooms with doors, a room cut by a sloped plane, a child
// section, an attached portal, an occluder, prefab instances, sub-view polygons, shadow-only items
// given after drawn ones, a mesh with several materials and a tag, group and aggregation keys.
WorldDescription RichWorld() {
  WorldDescription world = tools::GridOfRooms(2);
  world.meshes.push_back({"worlds\\rich\\props.wldmsh", 0x1234, {"materials\\a.mat", "materials\\b.mat"}});
  world.contents[1].mesh = 1;
  // {bounds, part index, shadow level}
  world.contents[1].items.push_back({{1, 0, 1}, {2, 1, 2}, 7, 2});
  world.contents[1].items.push_back({{3, 0, 3}, {4, 1, 4}, 8, 0});
  world.contents[1].items.push_back({{5, 0, 5}, {6, 1, 6}, 9, 1});
  world.contents[1].polygons.push_back({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  world.contents[1].polygons.push_back({{0, 2, 0}, {1, 2, 0}, {1, 3, 0}, {0, 3, 0}});
  world.sections[0].planes.push_back({{0.6f, 0.8f, 0.0f}, 1.5f});
  world.sections[0].planes.push_back({{-1.0f, 1.0f, -1.0f}, -30.0f});
  world.sections[1].groupKey = 77;
  world.sections[2].aggregationKey = 5;
  world.occluders.push_back({{2, 0, 2}, {3, 4, 3}, 0.0f});
  world.occluders.push_back({{12, 0, 2}, {13, 4, 3}, 25.0f});
  world.sections[0].occluders = {0};
  world.sections[1].occluders = {1, 0};
  // A small alcove inside room 3, its child.
  tools::WorldSection alcove;
  alcove.boundsMin = {12, 0, 12};
  alcove.boundsMax = {14, 2, 14};
  alcove.attachedPortals = {0};
  world.sections.push_back(alcove);
  world.sections[3].children = {4};
  tools::WorldInstance crate;
  crate.prefab = "prefabs\\crate.inst";
  crate.boundsMin = {1, 0, 1};
  crate.boundsMax = {2, 1, 2};
  crate.position = {1.5f, 0, 1.5f};
  crate.rotation = {0, 0.6f, 0, 0.8f};
  crate.scale = 2.0f;
  crate.detailLevel = 2;
  crate.namedValue = 5;
  crate.drawDistance = 40.0f;
  tools::AddPrefabInstance(world, 0, crate);
  crate.drawn = false;
  crate.detailLevel = 7;  // only bits 0-1 count
  crate.namedValue = 9;
  crate.drawDistance = 0.0f;
  tools::AddPrefabInstance(world, 3, crate);
  crate.prefab = "prefabs\\barrel.inst";
  crate.drawDistance = -3.0f;
  tools::AddPrefabInstance(world, 3, crate);
  world.leafSections = 1;
  return world;
}

const char* Name(const WorldFileLayout& layout, uint32_t offset) { return layout.strings.c_str() + offset; }

void ExpectVec(const Vec3& expected, const Vec4& actual) {
  EXPECT_EQ(expected.x, actual.x);
  EXPECT_EQ(expected.y, actual.y);
  EXPECT_EQ(expected.z, actual.z);
  EXPECT_EQ(0.0f, actual.w);
}

TEST(WorldClientLoad, WriterRoundTripGivesEveryRecordBack) {
  const WorldDescription world = RichWorld();
  const WorldFileLayout layout = tools::LayoutWorld(world);
  const char* why = nullptr;
  WorldClientPtr data = LoadWorldClient(tools::WriteWorldLayout(layout), &why);
  ASSERT_NE(nullptr, data) << why;

  // Sections.
  ASSERT_EQ(layout.sections.size(), data->GetSectionCount());
  for (uint32_t i = 0; i < data->GetSectionCount(); ++i) {
    SCOPED_TRACE(i);
    const tools::WorldSectionLayout& expected = layout.sections[i];
    const SectionRecord& section = data->GetSection(i);
    EXPECT_EQ(expected.boundsMin, section.boundsMin);
    EXPECT_EQ(expected.boundsMax, section.boundsMax);
    EXPECT_EQ(expected.groupKey, section.groupKey);
    EXPECT_EQ(expected.aggregationKey, section.aggregationKey);
    EXPECT_EQ(expected.contentIndex, section.content);
    EXPECT_EQ(kSectionActive | kSectionPortalsOpen, section.flags);
    for (uint32_t list = 0; list < kSectionObjectLists; ++list)
      EXPECT_EQ(kNoIndex, section.objectLists[list]);
    ASSERT_EQ(expected.planes.size(), section.planeCount);
    for (uint32_t p = 0; p < section.planeCount; ++p) {
      const SectionPlane& plane = data->GetSectionPlanes(section)[p];
      EXPECT_EQ((Vec3{expected.planes[p][0], expected.planes[p][1], expected.planes[p][2]}), plane.normal);
      EXPECT_EQ(expected.planes[p][3], plane.distance);
    }
    ASSERT_EQ(expected.listedPortals.size(), section.portalCount);
    for (uint32_t p = 0; p < section.portalCount; ++p) {
      EXPECT_EQ(expected.listedPortals[p], data->GetSectionPortals(section)[p]);
    }
    ASSERT_EQ(expected.occluders.size(), section.occluderCount);
    for (uint32_t o = 0; o < section.occluderCount; ++o) {
      EXPECT_EQ(expected.occluders[o], data->GetSectionOccluders(section)[o]);
    }
    // The child list becomes first child and next siblings, each child naming this section.
    uint32_t child = section.firstChild;
    for (uint32_t expectedChild : expected.children) {
      EXPECT_EQ(expectedChild, child);
      ASSERT_NE(kNoIndex, child);
      EXPECT_EQ(i, data->GetSection(child).parent);
      child = data->GetSection(child).nextSibling;
    }
    EXPECT_EQ(kNoIndex, child);
  }
  EXPECT_EQ(kNoIndex, data->GetSection(0).parent);
  EXPECT_EQ(3u, data->GetSection(4).parent);

  // Portals, with the sides the sections give them: door 0 joins rooms 0 and 1; the alcove that
  // attaches it comes third and is ignored.
  ASSERT_EQ(layout.portals.size(), data->GetPortalCount());
  for (uint32_t i = 0; i < data->GetPortalCount(); ++i) {
    SCOPED_TRACE(i);
    const tools::WorldPortalLayout& expected = layout.portals[i];
    const SectionPortal& portal = data->GetPortal(i);
    EXPECT_EQ(expected.plane[0], portal.plane.x);
    EXPECT_EQ(expected.plane[3], portal.plane.w);
    ExpectVec(expected.centre, portal.centre);
    EXPECT_EQ(expected.radius, portal.radius);
    ASSERT_EQ(expected.points.size(), portal.pointCount);
    for (uint32_t k = 0; k < portal.pointCount; ++k) ExpectVec(expected.points[k], portal.Points()[k]);
  }
  EXPECT_EQ(0u, data->GetPortal(0).sections[0]);
  EXPECT_EQ(1u, data->GetPortal(0).sections[1]);

  // Occluders: bounds of the corners, the corners and planes as written, squared range.
  ASSERT_EQ(2u, data->GetOccluderCount());
  for (uint32_t i = 0; i < 2; ++i) {
    const SectionOccluder& occluder = data->GetOccluder(i);
    ExpectVec(world.occluders[i].boundsMin, occluder.boundsMin);
    ExpectVec(world.occluders[i].boundsMax, occluder.boundsMax);
    for (int k = 0; k < 8; ++k) ExpectVec(layout.occluders[i].corners[k], occluder.corners[k]);
    for (int p = 0; p < 6; ++p) EXPECT_EQ(layout.occluders[i].planes[p][3], occluder.planes[p].w);
  }
  EXPECT_EQ(625.0f, data->GetOccluder(1).rangeSquared[3]);

  // The tree.
  ASSERT_EQ(layout.nodes.size(), data->GetTreeNodeCount());
  for (uint32_t n = 0; n < data->GetTreeNodeCount(); ++n) {
    const SectionTreeNode& node = data->GetTreeNode(n);
    EXPECT_EQ(layout.nodes[n].axis, node.axis);
    EXPECT_EQ(layout.nodes[n].split, node.split);
    EXPECT_EQ(layout.nodes[n].lower, node.lower);
    EXPECT_EQ(layout.nodes[n].upper, node.upper);
    ASSERT_EQ(layout.nodes[n].sections.size(), node.sectionCount);
    for (uint32_t k = 0; k < node.sectionCount; ++k) {
      EXPECT_EQ(layout.nodes[n].sections[k], data->GetTreeNodeSections(node)[k]);
    }
  }

  // Contents, items (shadow-only first, as written), polygons and instance references.
  ASSERT_EQ(layout.contents.size(), data->GetContentCount());
  for (uint32_t c = 0; c < data->GetContentCount(); ++c) {
    SCOPED_TRACE(c);
    const tools::WorldContentLayout& expected = layout.contents[c];
    const ContentRecord& content = data->GetContent(c);
    EXPECT_EQ(expected.meshIndex, content.meshView);
    ASSERT_EQ(expected.items.size(), content.itemCount);
    uint32_t shadowParts = 0;
    for (uint32_t i = 0; i < content.itemCount; ++i) {
      const ContentItem& item = data->GetContentItems(content)[i];
      ExpectVec(expected.items[i].boundsMin, item.boundsMin);
      ExpectVec(expected.items[i].boundsMax, item.boundsMax);
      EXPECT_EQ(expected.items[i].partIndex, item.partIndex);
      EXPECT_EQ(expected.items[i].shadowLevel, item.shadowLevel);
      EXPECT_EQ(expected.meshIndex, item.meshView);
      EXPECT_EQ(0, item.marks);
      if (item.shadowLevel != 0) ++shadowParts;
    }
    EXPECT_EQ(shadowParts, content.shadowPartCount);
    ASSERT_EQ(expected.polygons.size(), content.polygonCount);
    for (uint32_t p = 0; p < content.polygonCount; ++p) {
      const ContentPolygon& polygon = data->GetContentPolygons(content)[p];
      ASSERT_EQ(expected.polygons[p].size(), polygon.pointCount);
      for (uint32_t k = 0; k < polygon.pointCount; ++k) {
        EXPECT_EQ(expected.polygons[p][k], data->GetPolygonPoints(polygon)[k]);
      }
    }
    ASSERT_EQ(expected.instanceRefs.size(), content.instanceRefCount);
    for (uint32_t r = 0; r < content.instanceRefCount; ++r) {
      EXPECT_EQ(expected.instanceRefs[r], data->GetContentInstanceRefs(content)[r]);
    }
  }
  EXPECT_EQ(2u, data->GetContent(1).shadowPartCount);
  EXPECT_EQ(7, data->GetContentItems(data->GetContent(1))[0].partIndex);
  EXPECT_EQ(9, data->GetContentItems(data->GetContent(1))[1].partIndex);

  // Meshes and their materials: the names wait for finalise; the tag keeps its 16 bits.
  ASSERT_EQ(2u, data->GetMeshViewCount());
  EXPECT_EQ(0x1234, data->GetMeshReference(data->GetMeshView(1)).tag);
  EXPECT_EQ(2u, data->GetMeshView(1).materialCount);
  EXPECT_EQ(nullptr, data->GetMeshReference(data->GetMeshView(1)).mesh);
  EXPECT_STREQ("worlds\\rich\\props.wldmsh",
               Name(layout, data->GetMeshReference(data->GetMeshView(1)).nameOffset));

  // Instances: flags from the drawn word and detail bits, transform, distance (0 or less: none).
  ASSERT_EQ(3u, data->GetInstanceCount());
  const ContentInstance& first = data->GetInstance(0);
  ExpectVec({1, 0, 1}, first.boundsMin);
  ExpectVec({2, 1, 2}, first.boundsMax);
  EXPECT_EQ(kInstanceDrawn | 2, first.flags);
  EXPECT_EQ(1600.0f, first.largestSquaredDistance);
  EXPECT_EQ((Vec3{1.5f, 0, 1.5f}), first.transform.position);
  EXPECT_EQ(0.6f, first.transform.rotation.y);
  EXPECT_EQ(0.8f, first.transform.rotation.w);
  EXPECT_EQ(2.0f, first.transform.scale);
  EXPECT_EQ(kNoRootNode, first.rootNode);
  EXPECT_EQ(3, data->GetInstance(1).flags);
  EXPECT_EQ(nullptr, first.prefab);
}

TEST(WorldClientLoad, FarCornerIndexFollowsTheNormalsSigns) {
  struct Case {
    Vec3 normal;
    uint32_t corner;
  };
  const Case cases[] = {
      {{0, -1, 0}, 7},           {{1, 1, 1}, 5},   {{-1, 1, -1}, 0},  {{0, 0, 0}, 5},
      {{-0.5f, -0.5f, 0.7f}, 6}, {{1, -1, -1}, 3}, {{-1, -1, -1}, 2}, {{0.3f, 0.2f, -0.9f}, 1},
  };
  WorldDescription world;
  tools::WorldSection section;
  section.boundsMax = {1, 1, 1};
  for (const Case& c : cases) section.planes.push_back({c.normal, -100.0f});
  world.sections.push_back(section);
  WorldClientPtr data = LoadWorldClient(tools::WriteWorld(world));
  ASSERT_NE(nullptr, data);
  const SectionPlane* planes = data->GetSectionPlanes(data->GetSection(0));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].corner, planes[i].farCorner)
        << cases[i].normal.x << " " << cases[i].normal.y << " " << cases[i].normal.z;
  }
}

TEST(WorldClientLoad, DistanceOfZeroOrLessIsUnlimited) {
  WorldDescription world = tools::RoomWithPillarOccluder();
  const float distances[] = {0.0f, -1.0f, -0.0f, 3.0f};
  for (float distance : distances) {
    tools::WorldInstance instance;
    instance.prefab = "prefabs\\crate.inst";
    instance.drawDistance = distance;
    tools::AddPrefabInstance(world, 0, instance);
    world.occluders.push_back({{0, 0, 0}, {1, 1, 1}, distance});
  }
  WorldClientPtr data = LoadWorldClient(tools::WriteWorld(world));
  ASSERT_NE(nullptr, data);
  for (uint32_t i = 0; i < std::size(distances); ++i) {
    const float expected = distances[i] > 0.0f ? distances[i] * distances[i] : 3.4028235e38f;
    EXPECT_EQ(expected, data->GetInstance(i).largestSquaredDistance) << distances[i];
    for (float range : data->GetOccluder(i + 1).rangeSquared) EXPECT_EQ(expected, range) << distances[i];
  }
  for (float range : data->GetOccluder(0).rangeSquared) EXPECT_EQ(3.4028235e38f, range);
}

TEST(WorldClientLoad, PortalSidesAreTheFirstTwoSectionsThatNameIt) {
  // Portal 0 is attached by section 0, listed by 1, then listed by 2 (a third: ignored). Portal 1
  // is listed twice by section 1 (one side), then attached by 3. Portal 2 is named by nobody.
  WorldDescription world;
  for (int i = 0; i < 4; ++i) {
    tools::WorldSection section;
    section.boundsMin = {static_cast<float>(i), 0, 0};
    section.boundsMax = {static_cast<float>(i + 1), 1, 1};
    world.sections.push_back(section);
  }
  for (int i = 0; i < 3; ++i) world.portals.push_back({{{0, 0, 0}, {0, 1, 0}, {0, 1, 1}}});
  world.sections[0].attachedPortals = {0};
  world.sections[1].portals = {0, 1, 1};
  world.sections[2].portals = {0};
  world.sections[3].attachedPortals = {1};
  WorldClientPtr data = LoadWorldClient(tools::WriteWorld(world));
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(0u, data->GetPortal(0).sections[0]);
  EXPECT_EQ(1u, data->GetPortal(0).sections[1]);
  EXPECT_EQ(1u, data->GetPortal(1).sections[0]);
  EXPECT_EQ(3u, data->GetPortal(1).sections[1]);
  EXPECT_EQ(kNoIndex, data->GetPortal(2).sections[0]);
  EXPECT_EQ(kNoIndex, data->GetPortal(2).sections[1]);
  // Only listed portals enter a section's list.
  EXPECT_EQ(0, data->GetSection(0).portalCount);
  EXPECT_EQ(3, data->GetSection(1).portalCount);
}

TEST(WorldClientLoad, EmptyWorldLoadsAndAnswersNothing) {
  WorldClientPtr data = LoadWorldClient(tools::WriteWorld(WorldDescription{}));
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(0u, data->GetSectionCount());
  EXPECT_EQ(kNoIndex, data->FindSectionAt({0, 0, 0}));
  int calls = 0;
  data->QueryBox(
      {{-1e9f, -1e9f, -1e9f}, {1e9f, 1e9f, 1e9f}},
      [](CWorldClientData&, uint32_t, void* n) { ++*static_cast<int*>(n); }, &calls);
  EXPECT_EQ(0, calls);
  const Aabb bounds = data->GetBounds();
  EXPECT_EQ(3.4028235e38f, bounds.min.x);
  EXPECT_EQ(-3.4028235e38f, bounds.max.z);
}

TEST(WorldClientLoad, ResolveLooksNamesUpAndNumbersInstancesByPrefab) {
  GetNamedInstanceTable().Clear();
  const size_t handlesBefore = CountResourceHandles();
  {
    WorldClientPtr data = LoadWorldClient(tools::WriteWorld(RichWorld()));
    ASSERT_NE(nullptr, data);
    WorldClientStore::Resolve(*data, "worlds\\rich.wldclnt");
    EXPECT_EQ(ComputeNameHash("worlds\\rich.wldclnt"), data->GetWorldId());
    const ContentMeshView& props = data->GetMeshView(1);
    ASSERT_NE(nullptr, data->GetMeshReference(props).mesh);
    EXPECT_STREQ("worlds\\rich\\props.wldmsh", data->GetMeshReference(props).mesh->GetName());
    ASSERT_NE(nullptr, data->GetMeshViewMaterials(props)[1]);
    EXPECT_STREQ("materials\\b.mat", data->GetMeshViewMaterials(props)[1]->GetName());
    EXPECT_STREQ("materials\\generated\\wall.mat",
                 data->GetMeshViewMaterials(data->GetMeshView(0))[0]->GetName());
    // Two crates (values 5 and 9) number 0 and 1 under the crate's name; the barrel starts at 0.
    EXPECT_STREQ("prefabs\\crate.inst", data->GetInstance(0).prefab->GetName());
    EXPECT_EQ(0, data->GetInstance(0).rootNode);
    EXPECT_EQ(1, data->GetInstance(1).rootNode);
    EXPECT_EQ(0, data->GetInstance(2).rootNode);
    EXPECT_EQ(1, GetNamedInstanceTable().Register(ComputeNameHash("prefabs\\crate.inst"), 9));
    // Both crates share one handle; every lookup holds its own reference.
    EXPECT_EQ(data->GetInstance(0).prefab, data->GetInstance(1).prefab);
    EXPECT_EQ(handlesBefore + 7, CountResourceHandles());
    WorldClientStore::ReleaseResources(*data);
    EXPECT_EQ(nullptr, data->GetInstance(0).prefab);
    EXPECT_EQ(handlesBefore, CountResourceHandles());
    // Handles taken again are given back by Destroy.
    WorldClientPtr second = LoadWorldClient(tools::WriteWorld(RichWorld()));
    ASSERT_NE(nullptr, second);
    WorldClientStore::Resolve(*second, "worlds\\rich2.wldclnt");
    EXPECT_EQ(handlesBefore + 7, CountResourceHandles());
  }
  EXPECT_EQ(handlesBefore, CountResourceHandles());
  EXPECT_EQ(0u, WorldClientStore::CountLive());
  GetNamedInstanceTable().Clear();
}

// A portal's stored centre and radius are what the clipping shortcut trusts (wholly outside a
// plane when the centre lies more than the radius behind it): a file whose sphere misses some of
// its points would have a visible door clipped away. The reader keeps the centre and widens the
// radius to reach every point; a sphere larger than needed is kept (it only skips the shortcut).
TEST(WorldClientLoad, PortalSphereReachesEveryPoint) {
  struct Case {
    const char* name;
    void (*damage)(tools::WorldPortalLayout&);
  };
  const Case cases[] = {
      {"as written", [](tools::WorldPortalLayout&) {}},
      {"radius 0", [](tools::WorldPortalLayout& p) { p.radius = 0.0f; }},
      {"negative radius", [](tools::WorldPortalLayout& p) { p.radius = -5.0f; }},
      {"centre moved off the door",
       [](tools::WorldPortalLayout& p) {
         p.centre = p.centre + Vec3{0, 40, 0};
       }},
      {"a point moved past the radius",
       [](tools::WorldPortalLayout& p) {
         p.points[2] = p.points[2] + Vec3{0, 9, 0};
       }},
      {"larger than needed", [](tools::WorldPortalLayout& p) { p.radius = 1000.0f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorldFileLayout layout = tools::LayoutWorld(tools::TwoRoomsAndDoor());
    ASSERT_EQ(1u, layout.portals.size());
    c.damage(layout.portals[0]);
    const float stored = layout.portals[0].radius;
    WorldClientPtr data = LoadWorldClient(tools::WriteWorldLayout(layout));
    ASSERT_NE(nullptr, data);
    const SectionPortal& portal = data->GetPortal(0);
    ExpectVec(layout.portals[0].centre, portal.centre);
    EXPECT_GE(portal.radius, stored);
    // Plain double arithmetic: each point within the radius (to a float rounding).
    double farthest = 0.0;
    for (uint32_t k = 0; k < portal.pointCount; ++k) {
      const Vec4& q = portal.Points()[k];
      const double dx = double{q.x} - portal.centre.x, dy = double{q.y} - portal.centre.y,
                   dz = double{q.z} - portal.centre.z;
      farthest = std::max(farthest, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    EXPECT_LE(farthest, double{portal.radius} * (1.0 + 1e-6));
    if (stored >= farthest) {
      EXPECT_EQ(stored, portal.radius);
    }
  }
}

// A centre and a point at opposite ends of the float range lie farther apart than any float
// radius: no sphere the record can hold covers the portal, so the file is refused (a radius
// saturated at the largest float would let the shortcut drop the door).
TEST(WorldClientLoad, APortalBeyondAnyRadiusIsRefused) {
  WorldFileLayout layout = tools::LayoutWorld(tools::TwoRoomsAndDoor());
  ASSERT_EQ(1u, layout.portals.size());
  layout.portals[0].centre.z = -3.0e38f;
  layout.portals[0].points[0].z = 1.0e38f;
  EXPECT_EQ(nullptr, LoadWorldClient(tools::WriteWorldLayout(layout)));
}

}  // namespace
}  // namespace qv
