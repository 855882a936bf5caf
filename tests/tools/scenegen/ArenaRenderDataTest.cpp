// The sample arena's render data: laid out as the arena's collision data lays out the walls (the
// content source game/worlds/arena.worldgeo, read by the collision builder's own parser), and
// loading through the engine's handlers into two rooms joined by a door, with the pillar as an
// occluder, the rooms' meshes and the crate stacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "engine/render/world/RenderWorld.h"
#include "engine/resource/core/HandleTable.h"
#include "tests/tools/scenegen/SceneLoadSupport.h"
#include "tools/meshbuild/MeshGenerators.h"
#include "tools/scenegen/ArenaLayout.h"
#include "tools/worldgeo/WorldGeoDescription.h"

namespace qv::test {
namespace {

using tools::ArenaBox;

struct CollisionBox {
  Aabb box;
  bool isStatic = false;
};

// Each world model of the arena's collision description by name: the box around its polygons and
// whether it is static geometry.
std::map<std::string, CollisionBox> ArenaCollisionBoxes() {
  std::ifstream in(QV_ARENA_WORLDGEO);
  std::stringstream text;
  text << in.rdbuf();
  tools::WorldPhysicsDesc desc;
  std::string error;
  EXPECT_TRUE(tools::ParseWorldGeoDescription(text.str(), desc, error)) << error;
  std::map<std::string, CollisionBox> boxes;
  for (const tools::WorldModelDesc& model : desc.models) {
    Aabb box{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
    for (const tools::ElementPolygonDesc& polygon : model.polygons) {
      for (const Vec3& v : polygon.vertices) {
        box.min = Vec3{std::min(box.min.x, v.x), std::min(box.min.y, v.y), std::min(box.min.z, v.z)};
        box.max = Vec3{std::max(box.max.x, v.x), std::max(box.max.y, v.y), std::max(box.max.z, v.z)};
      }
    }
    boxes[model.name] = CollisionBox{box, (model.flags & 1u) != 0};
  }
  return boxes;
}

void ExpectSameBox(const Vec3& min, const Vec3& max, const Aabb& box, const std::string& what) {
  EXPECT_EQ(min.x, box.min.x) << what;
  EXPECT_EQ(min.y, box.min.y) << what;
  EXPECT_EQ(min.z, box.min.z) << what;
  EXPECT_EQ(max.x, box.max.x) << what;
  EXPECT_EQ(max.y, box.max.y) << what;
  EXPECT_EQ(max.z, box.max.z) << what;
}

bool Overlaps(const Aabb& a, const Aabb& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y &&
         a.min.z < b.max.z && b.min.z < a.max.z;
}

TEST(ArenaLayout, AgreesWithTheCollisionDataThePlayersWalkOn) {
  const std::map<std::string, CollisionBox> collision = ArenaCollisionBoxes();
  ASSERT_FALSE(collision.empty());
  // The rooms are made of the static collision boxes themselves.
  for (const ArenaBox& box : tools::ArenaRoomBoxes()) {
    const auto found = collision.find(box.name);
    ASSERT_NE(found, collision.end()) << box.name;
    EXPECT_TRUE(found->second.isStatic) << box.name;
    ExpectSameBox(box.boundsMin, box.boundsMax, found->second.box, box.name);
  }
  // The occluder is the pillar, which is not static: its own render object draws it.
  ExpectSameBox(tools::ArenaPillar().boundsMin, tools::ArenaPillar().boundsMax,
                collision.at("door_pillar").box, "pillar");
  EXPECT_FALSE(collision.at("door_pillar").isStatic);
  // The door is the gap between the dividing wall's halves, from the ground to the lintel, through
  // the wall; the rooms meet in the wall's middle.
  const Aabb& west = collision.at("wall_middle_west").box;
  const Aabb& east = collision.at("wall_middle_east").box;
  const Aabb& lintel = collision.at("door_lintel").box;
  const ArenaBox door = tools::ArenaDoorOpening();
  ExpectSameBox(door.boundsMin, door.boundsMax,
                Aabb{{west.max.x, collision.at("ground").box.max.y, west.min.z},
                     {east.min.x, lintel.min.y, west.max.z}},
                "door");
  EXPECT_EQ(tools::kArenaRoomSplit, (west.min.z + west.max.z) / 2);
  EXPECT_EQ(tools::kArenaWallTop, west.max.y);
  // Every other piece of static collision (the test track) lies outside both rooms' sections.
  const tools::WorldDescription world = tools::ArenaWorld();
  ASSERT_EQ(world.sections.size(), 2u);
  for (const auto& [name, model] : collision) {
    bool inRoom = false;
    for (const ArenaBox& room : tools::ArenaRoomBoxes()) inRoom = inRoom || name == room.name;
    if (inRoom || !model.isStatic) continue;
    for (const tools::WorldSection& section : world.sections) {
      EXPECT_FALSE(Overlaps(model.box, Aabb{section.boundsMin, section.boundsMax})) << name;
    }
  }
}

class ArenaRenderData : public SceneLoadTest {
 protected:
  void SetUp() override {
    SceneLoadTest::SetUp();
    for (const tools::SceneFile& file : tools::ArenaRenderData()) Request(file.resourceName, file.bytes);
    Settle();
    // The client's reference, under the id the world's name gives (ClientSideServices.h).
    GetRenderWorld().AddWorldRef(ComputeNameHash("worlds\\arena.wldclnt", 0));
    ASSERT_EQ(GetRenderWorld().GetActiveSetCount(), 1u);
    data = GetRenderWorld().GetActiveSetData(0);
    ASSERT_NE(data, nullptr);
  }

  CWorldClientData* data = nullptr;
};

TEST_F(ArenaRenderData, TheDoorJoinsTheTwoRoomsAndThePillarOccludesInTheNorthRoom) {
  ASSERT_EQ(data->GetSectionCount(), 2u);
  ASSERT_EQ(data->GetPortalCount(), 1u);
  const SectionPortal& door = data->GetPortal(0);
  EXPECT_EQ(door.sections[0], 0u);
  EXPECT_EQ(door.sections[1], 1u);
  ASSERT_EQ(door.pointCount, 4u);
  // In the plane between the rooms, facing from the south room into the north room.
  EXPECT_NEAR(door.plane.x, 0.0f, 1e-6f);
  EXPECT_NEAR(door.plane.y, 0.0f, 1e-6f);
  EXPECT_NEAR(door.plane.z, 1.0f, 1e-6f);
  EXPECT_NEAR(door.plane.w, 350.0f, 1e-3f);
  for (uint32_t i = 0; i < door.pointCount; ++i) {
    const Vec4& p = door.Points()[i];
    EXPECT_TRUE(p.x >= 0.0f && p.x <= 200.0f && p.y >= 0.0f && p.y <= 160.0f && p.z == 350.0f) << i;
  }
  for (uint32_t s = 0; s < 2; ++s) {
    const SectionRecord& section = data->GetSection(s);
    ASSERT_EQ(section.portalCount, 1u) << s;
    EXPECT_EQ(data->GetSectionPortals(section)[0], 0u) << s;
  }
  ASSERT_EQ(data->GetOccluderCount(), 1u);
  const SectionOccluder& pillar = data->GetOccluder(0);
  ExpectSameBox(Vec3{pillar.boundsMin.x, pillar.boundsMin.y, pillar.boundsMin.z},
                Vec3{pillar.boundsMax.x, pillar.boundsMax.y, pillar.boundsMax.z},
                Aabb{tools::ArenaPillar().boundsMin, tools::ArenaPillar().boundsMax}, "occluder");
  EXPECT_EQ(data->GetSection(0).occluderCount, 0u);
  ASSERT_EQ(data->GetSection(1).occluderCount, 1u);
  EXPECT_EQ(data->GetSectionOccluders(data->GetSection(1))[0], 0u);
}

// The sections are where the players walk: the demonstration's player ends in the north room, the
// walkers go round their square in the south room, and the test track is in neither.
TEST_F(ArenaRenderData, EachPointFallsInTheRoomItStandsIn) {
  struct Case {
    const char* what;
    Vec3 point;
    uint32_t section;
  };
  const Case cases[] = {
      {"the player's start", {0.0f, 0.0f, 0.0f}, 0},
      {"the player's end", {173.9f, 0.0f, 423.9f}, 1},
      {"a walker's corner", {-800.0f, 95.0f, -800.0f}, 0},
      {"in the door, south of its middle", {100.0f, 80.0f, 349.0f}, 0},
      {"in the door, north of its middle", {100.0f, 80.0f, 351.0f}, 1},
      {"beside the pillar", {100.0f, 100.0f, 700.0f}, 1},
      {"on the test track", {0.0f, 82.0f, 1360.0f}, kNoIndex},
      {"above the walls", {0.0f, 250.0f, 0.0f}, kNoIndex},
  };
  for (const Case& c : cases) {
    const SectionRef found = GetRenderWorld().FindSection(c.point);
    EXPECT_EQ(found.index, c.section) << c.what;
    if (found.IsValid()) {
      EXPECT_EQ(found.data, data) << c.what;
    }
  }
}

// Each room draws its own mesh, every item a loaded draw record inside the room, each draw record
// once in views and, but the ground's, once more as a shadow part; the crate stacks stand in the
// rooms with their prefab loaded, coarse and fine.
TEST_F(ArenaRenderData, TheRoomsDrawTheirMeshesAndPlaceTheCrates) {
  for (uint32_t s = 0; s < 2; ++s) {
    const SectionRecord& section = data->GetSection(s);
    ASSERT_NE(section.content, kNoIndex) << s;
    const ContentRecord& content = data->GetContent(section.content);
    ASSERT_GT(content.itemCount, 0u) << s;
    const ContentMeshView& view = data->GetMeshView(content.meshView);
    const CMeshData* mesh = GetLoadedMesh(data->GetMeshReference(view).mesh);
    ASSERT_NE(mesh, nullptr) << s;
    const uint32_t draws = mesh->GetChunk().drawCount;
    EXPECT_EQ(content.shadowPartCount, draws - 1) << s;
    EXPECT_EQ(content.itemCount, 2 * draws - 1) << s;
    const ContentItem* items = data->GetContentItems(content);
    std::vector<uint32_t> drawn(draws, 0);
    std::vector<uint32_t> cast(draws, 0);
    for (uint32_t i = 0; i < content.itemCount; ++i) {
      ASSERT_LT(items[i].partIndex, draws) << s << " " << i;
      EXPECT_EQ(items[i].shadowLevel, i < content.shadowPartCount ? tools::kArenaWallShadowLevel : 0) << i;
      ++(items[i].shadowLevel == 0 ? drawn : cast)[items[i].partIndex];
      EXPECT_TRUE(items[i].boundsMin.z >= section.boundsMin.z && items[i].boundsMax.z <= section.boundsMax.z)
          << s << " " << i;
    }
    EXPECT_EQ(drawn, std::vector<uint32_t>(draws, 1)) << s;
    EXPECT_EQ(cast[0], 0u) << s << ": the ground (the first box) casts nothing";
    EXPECT_EQ(std::count(cast.begin(), cast.end(), 1u), static_cast<std::ptrdiff_t>(draws - 1)) << s;
    EXPECT_EQ(content.instanceRefCount, 1u) << s;
  }
  ASSERT_EQ(data->GetInstanceCount(), tools::kArenaCrateStacks);
  for (uint32_t i = 0; i < data->GetInstanceCount(); ++i) {
    const ContentInstance& stack = data->GetInstance(i);
    const CPrefabData* prefab = GetLoadedPrefab(stack.prefab);
    ASSERT_NE(prefab, nullptr) << i;
    EXPECT_EQ(prefab->GetChunk().drawCount, 4u);
    // The coarse part (one box) and, close by, the three crates.
    ASSERT_EQ(prefab->GetPartSlotCount(), 1u);
    ASSERT_EQ(prefab->GetGroupCount(), 2u);
    EXPECT_EQ(
        CPrefabData::GetViewRun(prefab->GetGroup(prefab->SelectGroup(stack.rootNode, 4000.0f * 4000.0f))),
        (PrefabPartRun{3, 4}));
    EXPECT_EQ(CPrefabData::GetViewRun(prefab->GetGroup(prefab->SelectGroup(stack.rootNode, 100.0f * 100.0f))),
              (PrefabPartRun{0, 3}));
    const SectionRef room = GetRenderWorld().FindSection(stack.transform.position);
    ASSERT_TRUE(room.IsValid()) << i;
    const ContentRecord& content = data->GetContent(data->GetSection(room.index).content);
    ASSERT_EQ(content.instanceRefCount, 1u);
    EXPECT_EQ(data->GetContentInstanceRefs(content)[0], i);
  }
}

// The sub-view window lies in the south room's content, in front of the dividing wall's south
// face and clear of the door; the glass pane loads as a model mesh of one piece drawn skinned
// from node 0 (32 bytes more a vertex than the generated box: blend weights and indices).
TEST_F(ArenaRenderData, TheSouthRoomHoldsTheSubViewWindowAndTheGlassPaneLoadsAsAModelMesh) {
  const ArenaBox door = tools::ArenaDoorOpening();
  for (uint32_t s = 0; s < 2; ++s) {
    const ContentRecord& content = data->GetContent(data->GetSection(s).content);
    ASSERT_EQ(content.polygonCount, s == tools::kArenaSubViewRoom ? 1u : 0u) << s;
    if (content.polygonCount == 0) continue;
    const ContentPolygon& window = data->GetContentPolygons(content)[0];
    ASSERT_EQ(window.pointCount, 4u);
    const Vec3* points = data->GetPolygonPoints(window);
    for (uint32_t i = 0; i < window.pointCount; ++i) {
      EXPECT_TRUE(points[i].z < door.boundsMin.z && points[i].z > door.boundsMin.z - 2.0f) << i;
      EXPECT_TRUE(points[i].x < door.boundsMin.x && points[i].y > 0.0f && points[i].y < 200.0f) << i;
    }
  }

  ResourceHandleRef glass;
  ASSERT_TRUE(GetResourceHandle(tools::kArenaGlassPane, glass));
  const CMeshData* mesh = GetLoadedMesh(glass.Get());
  ASSERT_NE(mesh, nullptr);
  ASSERT_NE(mesh->GetLodTable(), nullptr);
  EXPECT_EQ(mesh->GetLodTable()->GetPieceCount(), 1u);
  ASSERT_EQ(mesh->GetChunk().drawCount, 1u);
  EXPECT_EQ(mesh->GetChunk().draws[0].skinningNodeCount, 1u);
  ASSERT_EQ(mesh->GetChunk().layoutCount, 1u);
  EXPECT_EQ(mesh->GetChunk().layouts[0].stride0, tools::kGeneratedVertexStride + 32u);
}

}  // namespace
}  // namespace qv::test
