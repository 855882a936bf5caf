// The sample arena's render data (game/worlds): two rooms joined by a door, with a pillar, laid
// out exactly as the arena's collision data (game/worlds/arena.worldgeo) lays out the walls the
// players walk between.
//
// - Sections: the south room (section 0) and the north room (section 1), boxes over the ground
//   from below its top (kArenaFloorBottom) to the walls' top (kArenaWallTop), meeting in the middle
//   of the dividing wall (z = kArenaRoomSplit). The test track outside the north wall belongs to
//   no section.
// - The door: one portal, the opening in the dividing wall between the wall's two halves and
//   under the lintel, in the plane z = kArenaRoomSplit; both rooms list it.
// - The pillar in the north room: an occluder box (no range limit) listed by the north room. The
//   pillar is no static geometry (a world model that may move): its own render object draws it,
//   so the rooms' meshes leave it out.
// - Contents: each room draws its own world mesh (kArenaRoomMeshes), one draw record and one item
//   per piece of static collision geometry inside the room (a wall that crosses the split is cut
//   there), and every piece but the ground once more as a shadow part (kArenaWallShadowLevel), so
//   the walls cast into shadow maps;
//   the ground's pieces use material slot 0 (kArenaFloorMaterial), the rest slot 1
//   (kArenaWallMaterial).
// - Prefab instances: kArenaCrateStacks stacks of the crate prefab (kArenaCrates, CratePrefab.h),
//   each referenced by the content of the room it stands in.
// - A sub-view window (ArenaSubViewWindow): one sub-view surface of the south room, a rectangle
//   just in front of the dividing wall's south face, west of the door, facing the south room. A
//   view that sees it gets the picture of the scene's sub-view cameras there.
// - Beside the rooms' data, the model mesh of a glass pane (kArenaGlassPane, ArenaGlassPaneMesh):
//   a thin box the game places as a model instance with a glass material.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math/Vec.h"
#include "tools/meshbuild/MeshContent.h"
#include "tools/worldbuild/WorldWriter.h"

namespace qv::tools {

inline constexpr char kArenaWorldClient[] = "worlds\\arena.wldclnt";
inline constexpr const char* kArenaRoomMeshes[2] = {"worlds\\arena_south.wldmsh",
                                                    "worlds\\arena_north.wldmsh"};
inline constexpr char kArenaCrates[] = "worlds\\crates.inst";
inline constexpr char kArenaFloorMaterial[] = "materials\\arena\\floor.mat";
inline constexpr char kArenaWallMaterial[] = "materials\\arena\\wall.mat";
inline constexpr char kArenaGlassPane[] = "models\\glass.mesh";

inline constexpr uint8_t kArenaWallShadowLevel = 1;

inline constexpr float kArenaFloorBottom = -40.0f;
inline constexpr float kArenaWallTop = 200.0f;
inline constexpr float kArenaRoomSplit = 350.0f;

// A box of the arena's collision data, by the world model's name in arena.worldgeo.
struct ArenaBox {
  const char* name;
  Vec3 boundsMin;
  Vec3 boundsMax;
};

// The static boxes the rooms are made of (the ground, the outer walls, the dividing wall's halves
// and the lintel).
const std::vector<ArenaBox>& ArenaRoomBoxes();
// The door's opening (a box through the dividing wall) and the pillar.
ArenaBox ArenaDoorOpening();
ArenaBox ArenaPillar();

// The sub-view window's corners, wound like the door (its normal points into the north room, so
// the window faces the south room's viewer), and the room whose content holds it.
inline constexpr uint32_t kArenaSubViewRoom = 0;
std::vector<Vec3> ArenaSubViewWindow();

// Where the crate stacks stand (their origins, on the floor).
inline constexpr uint32_t kArenaCrateStacks = 2;
const Vec3* ArenaCrateStackPositions();

WorldDescription ArenaWorld();
// The room's mesh (0 south, 1 north): one box part per piece of ArenaRoomBoxes inside the room.
MeshContent ArenaRoomMesh(uint32_t room);

// The glass pane: kArenaGlassHalfSize about its centre (a model mesh, AsRigidModelMesh, with one
// piece of its one draw).
inline constexpr Vec3 kArenaGlassHalfSize{45.0f, 40.0f, 1.5f};
MeshContent ArenaGlassPaneMesh();

// A file of render data by the resource name it is loaded under.
struct SceneFile {
  std::string resourceName;
  std::vector<uint8_t> bytes;
};
// Every file of the arena's render data: the world client file, the two room meshes, the crate
// prefab and the glass pane's mesh.
std::vector<SceneFile> ArenaRenderData();

}  // namespace qv::tools
