/*
 * Generates small worlds of box-shaped rooms as descriptions held in memory. Sections, contents,
 * portals, occluders and instances sit in flat lists and refer to one another by index, so an
 * element is appended first and its index is then stored in its owner. The rooms come first, since
 * doors and occluders are attached to sections that already exist.
 */
#include "tools/worldbuild/WorldGenerators.h"

#include <stdexcept>

namespace qv::tools {

namespace {

// A room's section and its content (one item: the room's box, part 0 of mesh 0).
uint32_t AddRoom(WorldDescription& world, const Vec3& lo, const Vec3& hi) {
  // The content goes in first because the section stores its index. The returned section index is
  // what AddDoor takes as `from` and `to`.
  WorldContent content;
  content.mesh = 0;
  content.items.push_back({lo, hi, 0, 0});
  world.contents.push_back(std::move(content));
  WorldSection section;
  section.boundsMin = lo;
  section.boundsMax = hi;
  section.content = static_cast<uint32_t>(world.contents.size() - 1);
  world.sections.push_back(std::move(section));
  return static_cast<uint32_t>(world.sections.size() - 1);
}

// A door in the wall across `axis` (0: x, 2: z) at `wall`, centred at `across` on the other
// horizontal axis; its normal points along +axis. Both rooms list it.
void AddDoor(WorldDescription& world, const RoomStyle& style, uint32_t axis, float wall, float across,
             uint32_t from, uint32_t to) {
  // The door reaches half its width to either side: width 2 centred at 5 spans 4 to 6.
  const float a0 = across - 0.5f * style.doorWidth;
  const float a1 = across + 0.5f * style.doorWidth;
  const float h = style.doorHeight;
  WorldPortal portal;
  if (axis == 0) {
    // The two cases list their corners in different orders so that the cross product of the first
    // two edges points along +x here and along +z below.
    portal.polygon = {{wall, 0, a0}, {wall, h, a0}, {wall, h, a1}, {wall, 0, a1}};
  } else {
    portal.polygon = {{a0, 0, wall}, {a1, 0, wall}, {a1, h, wall}, {a0, h, wall}};
  }
  world.portals.push_back(std::move(portal));
  const auto index = static_cast<uint32_t>(world.portals.size() - 1);
  world.sections[from].portals.push_back(index);
  world.sections[to].portals.push_back(index);
}

// The room mesh must be the first in the list, because AddRoom refers to it as mesh 0.
WorldDescription WithRoomMesh(const RoomStyle& style) {
  WorldDescription world;
  world.meshes.push_back({style.roomMesh, 0, {style.material}});
  return world;
}

}  // namespace

WorldDescription TwoRoomsAndDoor(const RoomStyle& style) {
  WorldDescription world = WithRoomMesh(style);
  const float s = style.size;
  // The rooms share the wall at x = 0. With size 10 they span x from -10 to 0 and from 0 to 10,
  // both with z from -5 to 5, and the door is centred on that wall.
  const uint32_t a = AddRoom(world, {-s, 0, -0.5f * s}, {0, style.height, 0.5f * s});
  const uint32_t b = AddRoom(world, {0, 0, -0.5f * s}, {s, style.height, 0.5f * s});
  AddDoor(world, style, 0, 0.0f, 0.0f, a, b);
  return world;
}

WorldDescription GridOfRooms(uint32_t n, const RoomStyle& style) {
  if (n == 0) throw std::invalid_argument("a grid of no rooms");
  WorldDescription world = WithRoomMesh(style);
  const float s = style.size;
  for (uint32_t j = 0; j < n; ++j) {
    for (uint32_t i = 0; i < n; ++i) {
      // Rooms are added along x first, so the section of column i and row j is i + n * j, as the
      // door loop expects. That loop is separate because a door needs both of its sections, and
      // room + n would not exist yet here.
      AddRoom(world, {i * s, 0, j * s}, {(i + 1) * s, style.height, (j + 1) * s});
    }
  }
  for (uint32_t j = 0; j < n; ++j) {
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t room = i + n * j;
      // Doors lead only towards +x and +z, so each shared wall gets one. For n = 3, room 4 gets a
      // door to room 5 at x = 2s, z = 1.5s and one to room 7 at z = 2s, x = 1.5s.
      if (i + 1 < n) AddDoor(world, style, 0, (i + 1) * s, (j + 0.5f) * s, room, room + 1);
      if (j + 1 < n) AddDoor(world, style, 2, (j + 1) * s, (i + 0.5f) * s, room, room + n);
    }
  }
  return world;
}

WorldDescription SixColouredRoom(const RoomStyle& style) {
  WorldDescription world;
  WorldMesh mesh{style.roomMesh, 0, {}};
  for (const char* colour : {"red", "green", "blue", "yellow", "cyan", "magenta"}) {
    mesh.materials.push_back(std::string("materials\\generated\\") + colour + ".mat");
  }
  world.meshes.push_back(std::move(mesh));
  const float h = 0.5f * style.size;
  const float t = style.height;
  const Vec3 lo{-h, 0, -h};
  const Vec3 hi{h, t, h};
  WorldContent content;
  content.mesh = 0;
  // Each side is a box with no thickness on one axis. The third value runs from 0 to 5 like the
  // materials above, so the two lists must keep the same order.
  content.items = {
      {{-h, 0, -h}, {h, 0, h}, 0, 0},   // floor
      {{-h, t, -h}, {h, t, h}, 1, 0},   // ceiling
      {{-h, 0, -h}, {-h, t, h}, 2, 0},  // wall at min x
      {{h, 0, -h}, {h, t, h}, 3, 0},    // wall at max x
      {{-h, 0, -h}, {h, t, -h}, 4, 0},  // wall at min z
      {{-h, 0, h}, {h, t, h}, 5, 0},    // wall at max z
  };
  world.contents.push_back(std::move(content));
  WorldSection section;
  section.boundsMin = lo;
  section.boundsMax = hi;
  section.content = 0;
  world.sections.push_back(std::move(section));
  return world;
}

WorldDescription RoomWithPillarOccluder(const RoomStyle& style, float pillarHalfWidth) {
  WorldDescription world = WithRoomMesh(style);
  const float h = 0.5f * style.size;
  const uint32_t room = AddRoom(world, {-h, 0, -h}, {h, style.height, h});
  const float w = pillarHalfWidth;
  // The pillar is given twice with the same box, as an occluder and as an item of the room's
  // content; a change of its size must reach both.
  world.occluders.push_back({{-w, 0, -w}, {w, style.height, w}, 0.0f});
  // Index 0 holds because this world is new and the pillar is its first occluder.
  world.sections[room].occluders.push_back(0);
  world.contents[world.sections[room].content].items.push_back({{-w, 0, -w}, {w, style.height, w}, 1, 0});
  return world;
}

uint32_t AddPrefabInstance(WorldDescription& world, uint32_t section, const WorldInstance& instance) {
  // Checked before anything is added, so a bad section index leaves the world unchanged.
  if (section >= world.sections.size()) throw std::invalid_argument("no such section");
  world.instances.push_back(instance);
  const auto index = static_cast<uint32_t>(world.instances.size() - 1);
  WorldSection& target = world.sections[section];
  // A section without content gets an empty one to hold the instance. `target` stays valid because
  // only the contents list grows, not the sections.
  if (target.content == kWorldNone) {
    world.contents.emplace_back();
    target.content = static_cast<uint32_t>(world.contents.size() - 1);
  }
  world.contents[target.content].instances.push_back(index);
  return index;
}

}  // namespace qv::tools
