// Ready-made worlds for tests, benchmarks, fuzz seeds and the sample content, built as
// WorldDescription (WorldWriter.h) so callers can add to them before writing.
//
// Rooms are boxes on the floor y = 0 (y is up), `size` along x and z, `height` tall. Each room is
// a section listing the doors in its walls; each door is a portal, a rectangle `doorWidth` wide
// and `doorHeight` tall centred in the shared wall, its normal pointing from the room of lower
// index into the other. Each room has a content whose first item (part 0 of the room mesh) is the
// room's box.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <string>

#include "tools/worldbuild/WorldWriter.h"

namespace qv::tools {

struct RoomStyle {
  float size = 10.0f;
  float height = 4.0f;
  float doorWidth = 2.0f;
  float doorHeight = 3.0f;
  std::string roomMesh = "worlds\\generated\\room.wldmsh";
  std::string material = "materials\\generated\\wall.mat";
};

// Room A spans x in [-size, 0], room B x in [0, size], both z in [-size / 2, size / 2], joined by
// one door in the wall x = 0.
WorldDescription TwoRoomsAndDoor(const RoomStyle& style = {});
// n x n rooms, room (i, j) (section i + n j) spanning x in [i size, (i + 1) size] and z in
// [j size, (j + 1) size], with a door in every wall two rooms share. n is at least 1.
WorldDescription GridOfRooms(uint32_t n, const RoomStyle& style = {});
// One room (x and z in [-size / 2, size / 2]) whose floor, ceiling and four walls are six items
// of one mesh, parts 0..5, each face with its own material (red, green, blue, yellow, cyan,
// magenta, named "materials\generated\<colour>.mat").
WorldDescription SixColouredRoom(const RoomStyle& style = {});
// One room (x and z in [-size / 2, size / 2]) with a pillar in its middle, x and z in
// [-pillarHalfWidth, pillarHalfWidth], floor to ceiling: an occluder box (no range limit) listed
// by the room, and the pillar's item (part 1 of the room mesh).
WorldDescription RoomWithPillarOccluder(const RoomStyle& style = {}, float pillarHalfWidth = 1.0f);

// Appends the instance and references it from the section's content (made, without a mesh, when
// the section has none). Answers the instance's index.
uint32_t AddPrefabInstance(WorldDescription& world, uint32_t section, const WorldInstance& instance);

}  // namespace qv::tools
