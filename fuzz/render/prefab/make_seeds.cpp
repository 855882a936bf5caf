// Writes the seed corpus of prefab_load with the prefab writer (sound files of each shape and
// damaged ones): prefab_fuzz_seeds <fuzz/render/prefab>.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/prefabbuild/PrefabWriter.h"

namespace {

using qv::tools::PrefabContent;
using qv::tools::PrefabFileLayout;
using qv::tools::PrefabLod;

// Replaces any earlier file at path. The file is closed whether or not the write succeeded, and a
// failed close also gives false.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

// With the defaults, next is -1, meaning no finer level follows, and distance is 0. Runs and
// children keep their own defaults until the caller sets them.
PrefabLod Lod(uint32_t value, uint32_t first, uint32_t count, int32_t next = -1, float distance = 0) {
  PrefabLod lod;
  lod.partValue = value;
  lod.firstPart = first;
  lod.partCount = count;
  lod.nextFiner = next;
  lod.distance = distance;
  return lod;
}

// A quad of four vertices (position and texture coordinates) drawn by `draws` records of two
// triangles each.
qv::tools::PrefabGeometry Quads(uint32_t draws, uint32_t materials) {
  // materials must not be zero when draws is above zero, since the slot is a remainder. Quads(8,
  // 3) gives slots 0, 1, 2, 0, 1, 2, 0, 1 and mesh types 0 to 7, one of each.
  qv::tools::PrefabGeometry geometry;
  geometry.vertices.assign(4 * 20, 0);
  geometry.indices = {0, 1, 2, 2, 1, 3};
  geometry.layouts = {
      {qv::tools::PrefabVertexElementWord(0, 2, 0, 0), qv::tools::PrefabVertexElementWord(0, 1, 4, 0)}};
  for (uint32_t k = 0; k < draws; ++k) {
    qv::tools::PrefabDraw draw;
    draw.vertexCount = 4;
    draw.primitiveCount = 2;
    draw.materialSlot = static_cast<uint16_t>(k % materials);
    draw.meshType = static_cast<uint8_t>(k % 8);
    geometry.draws.push_back(draw);
  }
  return geometry;
}

PrefabContent Yard() {
  PrefabContent content;
  content.partKey = 0x1234;
  content.geometry = Quads(8, 3);
  content.materials = {"materials\\wood.mat", "abcd", "materials\\rust.mat"};
  for (const char* name : {"prefabs\\crate.inst", "prefabs\\barrel.inst", "prefabs\\crate.inst"}) {
    qv::tools::PrefabPlacement child;
    child.prefab = name;
    // Read before the push, so the children get values 0, 1 and 2.
    child.value = static_cast<uint32_t>(content.children.size());
    child.drawDistance = 30;
    child.boundsMin = {-1, -1, -1};
    child.boundsMax = {1, 1, 1};
    child.position = {2, 0, 1};
    child.detailLevel = 1;
    content.children.push_back(child);
  }
  // The ranges here fit the content exactly: first plus count reaches at most 8, the number of
  // draws, and the child ranges end at 3, the number of children. Root's three runs of 1 stay
  // within its count of 4. Changing the draws or children means changing these too.
  PrefabLod root = Lod(10, 0, 4, 0, 40);
  root.runA = 1;
  root.runB = 1;
  root.runC = 1;
  root.fadeStart = 0.5f;
  root.childCount = 2;
  PrefabLod lid = Lod(11, 4, 2);
  lid.firstChild = 2;
  lid.childCount = 1;
  content.parts = {root, lid, Lod(10, 0, 3, 1, 20)};
  content.groups = {Lod(0, 6, 2, 1, 10), Lod(0, 7, 1)};
  content.groups[0].firstChild = 1;
  content.groups[0].childCount = 2;
  return content;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: prefab_fuzz_seeds <fuzz/render/prefab>\n");
    return 2;
  }
  const std::string files = std::string(argv[1]) + "/corpus/prefab_load/";
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
  seeds.push_back({"yard.inst", qv::tools::WritePrefab(Yard())});

  PrefabContent further = Yard();
  further.parts.clear();
  seeds.push_back({"no_parts.inst", qv::tools::WritePrefab(further)});

  PrefabContent bare;
  bare.geometry = Quads(1, 1);
  bare.materials = {"m.mat"};
  seeds.push_back({"no_groups.inst", qv::tools::WritePrefab(bare)});
  seeds.push_back({"empty.inst", qv::tools::WritePrefab(PrefabContent())});

  // Each call lays out a fresh Yard, so a seed carries one kind of damage only. The damage is done
  // after the layout, on the values about to be written.
  auto damaged = [&](const char* name, void (*damage)(PrefabFileLayout&)) {
    PrefabFileLayout layout = qv::tools::LayoutPrefab(Yard());
    damage(layout);
    seeds.push_back({name, qv::tools::WritePrefabLayout(layout)});
  };
  // groups[0] already names 1 as its finer level, so the two groups now name each other without
  // end.
  damaged("finer_cycle.inst", [](PrefabFileLayout& l) { l.groups[1].nextFiner = 0; });
  // The three children use only two different names, because the crate is placed twice.
  damaged("string_index.inst", [](PrefabFileLayout& l) { l.instances[0].stringIndex = 2; });
  damaged("runs_too_long.inst", [](PrefabFileLayout& l) { l.parts[1].runA = 3; });
  // Four children are claimed where Yard has three.
  damaged("child_range.inst", [](PrefabFileLayout& l) { l.groups[1].childCount = 4; });
  // The last four bytes become nonzero, which leaves no terminator at the end of the raw data.
  damaged("names_overrun.inst",
          [](PrefabFileLayout& l) { std::fill(l.raw.end() - 4, l.raw.end(), uint8_t{0x78}); });
  // The count is 2 to the power 27, so entries of 32 bytes or more would total at least 2 to the
  // power 32, too much for a 32-bit size.
  damaged("counts_large.inst", [](PrefabFileLayout& l) { l.header.instanceCount = 0x08000000; });
  std::vector<uint8_t> cut = qv::tools::WritePrefab(Yard());
  // Only the tail is lost, so the header still describes the whole file.
  cut.resize(cut.size() - 5);
  seeds.push_back({"truncated.inst", cut});

  for (const auto& [name, bytes] : seeds) {
    if (!WriteFile(files + name, bytes)) {
      std::fprintf(stderr, "prefab_fuzz_seeds: cannot write %s\n", (files + name).c_str());
      return 1;
    }
  }
  return 0;
}
