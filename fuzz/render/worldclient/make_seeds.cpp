// Writes the seed corpus of wldclnt_load from the world writer's generators, a world that uses
// every kind of record, and damaged files: worldclient_fuzz_seeds <fuzz/render/worldclient>.
// Each seed is the file's length (u32), the file, and a few queries (kind byte, six floats).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/worldbuild/WorldGenerators.h"

namespace {

using qv::Vec3;
using qv::tools::WorldDescription;
using qv::tools::WorldFileLayout;

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutQuery(std::vector<uint8_t>& out, uint8_t kind, const float (&f)[6]) {
  out.push_back(kind);
  for (float v : f) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutU32(out, bits);
  }
}

std::vector<uint8_t> Seed(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> out;
  PutU32(out, static_cast<uint32_t>(file.size()));
  out.insert(out.end(), file.begin(), file.end());
  PutQuery(out, 0, {-5, 0, -5, 5, 2, 5});
  PutQuery(out, 1, {1, 1, 1, 3, 0, 0});
  PutQuery(out, 2, {-2, 1, 0, 0, 0, 0});
  PutQuery(out, 3, {2, 1, 1, 8, 3, 3});
  PutQuery(out, 0, {-100, -100, -100, 100, 100, 100});
  return out;
}

// Views for the gathering: records 0 to 2 are eyes with camera turns, each followed by a shape
// (size, near, far, level-of-detail scale, width); records 4 to 6 place meshes.
std::vector<uint8_t> GatherSeed(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> out;
  PutU32(out, static_cast<uint32_t>(file.size()));
  out.insert(out.end(), file.begin(), file.end());
  PutQuery(out, 0, {-5, 1.5f, 0, 0, 0.7071f, 0});            // in room A, turned towards B
  PutQuery(out, 8, {1, 1, 0.1f, 1000, 1, 1280});               // a usual shape (orthographic kind)
  PutQuery(out, 0, {0, 1.5f, 0, 0, 0.7071f, 0});             // on the door's plane
  PutQuery(out, 0, {1, 1, 0, -5, 1, 640});                     // near 0, far below near
  PutQuery(out, 0x64, {6, 0, -0.5f, 7, 1, 0.5f});              // a box, draw distance 8
  PutQuery(out, 0x34, {3, 1, 0, 0, 0, 0});                     // a sphere of radius 0, tiny distance
  PutQuery(out, 0xB0, {7, 1, 1, 6, 0, 0});                     // an inverted box, infinite distance
  return out;
}

WorldDescription Rich() {
  WorldDescription world = qv::tools::GridOfRooms(2);
  world.meshes.push_back({"worlds\\seed\\props.wldmsh", 3, {"materials\\a.mat", "materials\\b.mat"}});
  world.contents[1].mesh = 1;
  world.contents[1].items.push_back({{1, 0, 1}, {2, 1, 2}, 4, 2});
  world.contents[1].polygons.push_back({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  world.sections[0].planes.push_back({{0.6f, 0.8f, 0.0f}, 1.5f});
  world.sections[2].aggregationKey = 5;
  world.sections[1].groupKey = 7;
  world.occluders.push_back({{2, 0, 2}, {3, 4, 3}, 30.0f});
  world.sections[1].occluders = {0};
  qv::tools::WorldSection alcove;
  alcove.boundsMin = {12, 0, 12};
  alcove.boundsMax = {14, 2, 14};
  alcove.attachedPortals = {0};
  world.sections.push_back(alcove);
  world.sections[3].children = {4};
  qv::tools::WorldInstance crate;
  crate.prefab = "prefabs\\crate.inst";
  crate.boundsMax = {1, 1, 1};
  crate.namedValue = 4;
  crate.drawDistance = 20;
  qv::tools::AddPrefabInstance(world, 0, crate);
  world.leafSections = 1;
  return world;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: worldclient_fuzz_seeds <fuzz/render/worldclient>\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/corpus/wldclnt_load/";
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
  seeds.push_back({"two_rooms", qv::tools::WriteWorld(qv::tools::TwoRoomsAndDoor())});
  seeds.push_back({"grid_3", qv::tools::WriteWorld(qv::tools::GridOfRooms(3))});
  seeds.push_back({"six_coloured", qv::tools::WriteWorld(qv::tools::SixColouredRoom())});
  seeds.push_back({"pillar", qv::tools::WriteWorld(qv::tools::RoomWithPillarOccluder())});
  seeds.push_back({"rich", qv::tools::WriteWorld(Rich())});
  seeds.push_back({"empty", qv::tools::WriteWorld(WorldDescription{})});

  auto damaged = [&](const char* name, void (*damage)(WorldFileLayout&)) {
    WorldFileLayout layout = qv::tools::LayoutWorld(Rich());
    damage(layout);
    seeds.push_back({name, qv::tools::WriteWorldLayout(layout)});
  };
  damaged("tree_cycle", [](WorldFileLayout& l) {
    l.nodes.back().axis = 0;
    l.nodes.back().lower = 0;
  });
  damaged("parent_cycle", [](WorldFileLayout& l) { l.sections[4].children = {3}; });
  damaged("short_reserve", [](WorldFileLayout& l) { l.sectionCounts[qv::tools::kQueryStackReserve] -= 1; });
  damaged("portal_65_points", [](WorldFileLayout& l) {
    l.portals[0].points.resize(65, l.portals[0].points[0]);
    qv::tools::FillWorldCounts(l);
  });
  damaged("portal_radius_short", [](WorldFileLayout& l) {
    l.portals[0].radius = 0.25f;
    l.portals[1].centre = l.portals[1].centre + Vec3{0, 40, 0};
  });
  damaged("string_unterminated", [](WorldFileLayout& l) { l.strings.back() = 'x'; });
  damaged("huge_items", [](WorldFileLayout& l) { l.contentCounts[qv::tools::kItemTotal] = 0x7FFFFFFF; });
  // Two rooms whose second section's attached-portal count wraps its listed count to 0 in 32
  // bits, its one listed index taken out so that the rest of the file stays in step.
  {
    constexpr uint32_t kMarker = 0x5EC7A7A1u;
    WorldFileLayout layout = qv::tools::LayoutWorld(qv::tools::TwoRoomsAndDoor());
    layout.sections[1].groupKey = kMarker;
    std::vector<uint8_t> bytes = qv::tools::WriteWorldLayout(layout);
    for (size_t head = 0; head + 60 <= bytes.size(); ++head) {
      uint32_t word = 0;
      std::memcpy(&word, bytes.data() + head, 4);
      if (word != kMarker) continue;
      const uint32_t wrapping = 0xFFFFFFFFu;
      std::memcpy(bytes.data() + head + 36, &wrapping, 4);
      const size_t listed = head + 56 + 16 * layout.sections[1].planes.size();
      bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(listed),
                  bytes.begin() + static_cast<std::ptrdiff_t>(listed + 4));
      break;
    }
    seeds.push_back({"attached_count_wraps", bytes});
  }
  std::vector<uint8_t> cut = qv::tools::WriteWorld(Rich());
  cut.resize(cut.size() - 7);
  seeds.push_back({"truncated", cut});

  for (const auto& [name, file] : seeds) {
    if (!WriteFile(folder + name + ".seed", Seed(file))) {
      std::fprintf(stderr, "worldclient_fuzz_seeds: cannot write %s\n", (folder + name).c_str());
      return 1;
    }
  }
  const std::pair<const char*, WorldDescription> gathered[] = {
      {"gather_two_rooms", qv::tools::TwoRoomsAndDoor()},
      {"gather_pillar", qv::tools::RoomWithPillarOccluder()},
      {"gather_rich", Rich()},
  };
  for (const auto& [name, world] : gathered) {
    if (!WriteFile(folder + name + ".seed", GatherSeed(qv::tools::WriteWorld(world)))) {
      std::fprintf(stderr, "worldclient_fuzz_seeds: cannot write %s%s\n", folder.c_str(), name);
      return 1;
    }
  }
  return 0;
}
