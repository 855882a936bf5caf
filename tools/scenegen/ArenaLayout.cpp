#include "tools/scenegen/ArenaLayout.h"

#include <algorithm>
#include <string_view>

#include "tools/meshbuild/MeshFileWriter.h"
#include "tools/meshbuild/MeshGenerators.h"
#include "tools/prefabbuild/PrefabWriter.h"
#include "tools/scenegen/CratePrefab.h"
#include "tools/scenegen/SceneParts.h"
#include "tools/worldbuild/WorldGenerators.h"

namespace qv::tools {

namespace {

constexpr float kHalfExtent = 1200.0f;  // the ground's half side

struct RoomSpan {
  float zMin;
  float zMax;
};
constexpr RoomSpan kRooms[2] = {{-kHalfExtent, kArenaRoomSplit}, {kArenaRoomSplit, kHalfExtent}};

constexpr Vec3 kCrateStacks[kArenaCrateStacks] = {{900.0f, 0.0f, -900.0f}, {-900.0f, 0.0f, 900.0f}};

// The piece of a box inside a room; false when nothing of it is.
bool ClipToRoom(const ArenaBox& box, uint32_t room, Vec3& boundsMin, Vec3& boundsMax) {
  boundsMin = box.boundsMin;
  boundsMax = box.boundsMax;
  boundsMin.z = std::max(boundsMin.z, kRooms[room].zMin);
  boundsMax.z = std::min(boundsMax.z, kRooms[room].zMax);
  return boundsMax.z > boundsMin.z;
}

uint32_t RoomOf(const Vec3& point) { return point.z < kArenaRoomSplit ? 0 : 1; }

}  // namespace

const std::vector<ArenaBox>& ArenaRoomBoxes() {
  static const std::vector<ArenaBox> boxes = {
      {"ground", {-1200, -40, -1200}, {1200, 0, 1200}},
      {"wall_east", {1160, 0, -1200}, {1200, 200, 1200}},
      {"wall_west", {-1200, 0, -1200}, {-1160, 200, 1200}},
      {"wall_north", {-1160, 0, 1160}, {1160, 200, 1200}},
      {"wall_south", {-1160, 0, -1200}, {1160, 200, -1160}},
      {"wall_middle_west", {-1160, 0, 330}, {0, 200, 370}},
      {"wall_middle_east", {200, 0, 330}, {1160, 200, 370}},
      {"door_lintel", {0, 160, 330}, {200, 200, 370}},
  };
  return boxes;
}

ArenaBox ArenaDoorOpening() { return ArenaBox{"door", {0, 0, 330}, {200, 160, 370}}; }

ArenaBox ArenaPillar() { return ArenaBox{"door_pillar", {60, 0, 560}, {140, 200, 640}}; }

const Vec3* ArenaCrateStackPositions() { return kCrateStacks; }

std::vector<Vec3> ArenaSubViewWindow() {
  // Just in front of the wall face (z 330), so the wall's own surface never covers it.
  constexpr float kZ = 329.0f;
  // Low on the wall, where the player's camera, looking down from behind, sees it from afar.
  return {{-300.0f, 8.0f, kZ}, {-80.0f, 8.0f, kZ}, {-80.0f, 64.0f, kZ}, {-300.0f, 64.0f, kZ}};
}

MeshContent ArenaRoomMesh(uint32_t room) {
  MeshContent mesh;
  mesh.worldMesh = true;
  for (const ArenaBox& box : ArenaRoomBoxes()) {
    Vec3 boundsMin;
    Vec3 boundsMax;
    if (ClipToRoom(box, room, boundsMin, boundsMax)) {
      AppendBoxPart(mesh, boundsMin, boundsMax, std::string_view(box.name) == "ground" ? 0 : 1);
    }
  }
  return mesh;
}

WorldDescription ArenaWorld() {
  WorldDescription world;
  for (uint32_t room = 0; room < 2; ++room) {
    world.meshes.push_back(WorldMesh{kArenaRoomMeshes[room], 0, {kArenaFloorMaterial, kArenaWallMaterial}});
    WorldContent content;
    content.mesh = room;
    uint16_t part = 0;
    for (const ArenaBox& box : ArenaRoomBoxes()) {
      WorldItem item;
      if (!ClipToRoom(box, room, item.boundsMin, item.boundsMax)) continue;
      item.partIndex = part++;
      content.items.push_back(item);
      // The walls also cast: the same draw record again as a shadow part (level 1: cast at every
      // shadow detail level). The ground only receives.
      if (std::string_view(box.name) != "ground") {
        WorldItem shadow = item;
        shadow.shadowLevel = kArenaWallShadowLevel;
        content.items.push_back(shadow);
      }
    }
    if (room == kArenaSubViewRoom) content.polygons.push_back(ArenaSubViewWindow());
    world.contents.push_back(content);
    WorldSection section;
    section.boundsMin = Vec3{-kHalfExtent, kArenaFloorBottom, kRooms[room].zMin};
    section.boundsMax = Vec3{kHalfExtent, kArenaWallTop, kRooms[room].zMax};
    section.content = room;
    section.portals = {0};
    world.sections.push_back(section);
  }
  // The door in the plane between the rooms, wound so that its normal points from the south room
  // into the north room.
  const ArenaBox door = ArenaDoorOpening();
  world.portals.push_back(WorldPortal{{
      {door.boundsMin.x, door.boundsMin.y, kArenaRoomSplit},
      {door.boundsMax.x, door.boundsMin.y, kArenaRoomSplit},
      {door.boundsMax.x, door.boundsMax.y, kArenaRoomSplit},
      {door.boundsMin.x, door.boundsMax.y, kArenaRoomSplit},
  }});
  const ArenaBox pillar = ArenaPillar();
  world.occluders.push_back(WorldOccluder{pillar.boundsMin, pillar.boundsMax, 0.0f});
  world.sections[RoomOf(pillar.boundsMin)].occluders.push_back(0);
  Vec3 stackMin;
  Vec3 stackMax;
  CrateStackBounds(stackMin, stackMax);
  for (const Vec3& at : kCrateStacks) {
    WorldInstance crates;
    crates.prefab = kArenaCrates;
    crates.position = at;
    crates.boundsMin = Vec3{at.x + stackMin.x, at.y + stackMin.y, at.z + stackMin.z};
    crates.boundsMax = Vec3{at.x + stackMax.x, at.y + stackMax.y, at.z + stackMax.z};
    AddPrefabInstance(world, RoomOf(at), crates);
  }
  // A split between the rooms rather than one leaf for both.
  world.leafSections = 1;
  return world;
}

MeshContent ArenaGlassPaneMesh() {
  MeshContent mesh =
      AsRigidModelMesh(MakeBoxMesh(kArenaGlassHalfSize.x, kArenaGlassHalfSize.y, kArenaGlassHalfSize.z));
  AddWholeMeshPiece(mesh);
  return mesh;
}

std::vector<SceneFile> ArenaRenderData() {
  std::vector<SceneFile> files;
  files.push_back(SceneFile{kArenaWorldClient, WriteWorld(ArenaWorld())});
  for (uint32_t room = 0; room < 2; ++room) {
    files.push_back(SceneFile{kArenaRoomMeshes[room], WriteMesh(ArenaRoomMesh(room))});
  }
  files.push_back(SceneFile{kArenaCrates, WritePrefab(MakeCratePrefab(kArenaCrates))});
  files.push_back(SceneFile{kArenaGlassPane, WriteMesh(ArenaGlassPaneMesh())});
  return files;
}

}  // namespace qv::tools
