// The prefab writer: the "PRFB" version 4 files of the "inst" resource type. All values are
// little-endian; the file is, in order:
// - the header of fourteen 32-bit values: "PRFB", version 4, part key, part-record count p, total
//   draw records, material count m, instance count i, further-group count g, raw-data bytes,
//   total vertex layouts, total vertex-element words, staging bytes (vertex data and index data,
//   each rounded up to a multiple of 4), string count s, string-block bytes;
// - one geometry chunk: an unused 32-bit value, vertex bytes V, index bytes I, the V vertex bytes
//   and the I index bytes (16-bit indices) with nothing between, the layout count and per layout
//   its element count and element words, the draw-record count and the draw records of 36 bytes
//   (minimum index, vertex count, start index, first vertex, primitive count in the low 24 bits,
//   material slot, a word with the skinning node count in bits 0-7 and the mesh type in bits
//   24-31, the skinning-list offset into the raw data, the layout index);
// - the raw data: the m material names, each zero-terminated and padded with zeros to the next
//   multiple of 4 bytes (3 characters take 4 bytes, 4 characters 8);
// - i instance records of 80 bytes: string index of the placed prefab's name, the value for the
//   named-instance table, an unused word, draw distance, bounds min and max, position, rotation
//   (x, y, z, w), scale, drawn word, detail level;
// - the string block: s zero-terminated strings one after another;
// - p part records, then g further level-of-detail groups, 36 bytes each: part value (parts
//   only), first part, part count, next finer group (-1: none; an index among the further
//   groups), distance, fade-start factor, first child instance, child count, and the run lengths
//   a, b and c in one byte each, then an unused byte.
//
// Two levels, as for the other writers:
// - PrefabFileLayout holds every header value and record as it goes into the file, checked or
//   not, so tests and fuzz seeds can write damaged files. WritePrefabLayout writes it field by
//   field.
// - PrefabContent is what a prefab means: its geometry, material names, placed child prefabs (by
//   name) and level-of-detail groups. LayoutPrefab lays it out (header totals from the content,
//   one string per distinct child name in first-use order) and WritePrefab writes it. It refuses
//   (std::invalid_argument) what no file can hold: a name with a zero byte inside, a value wider
//   than its field (a primitive count above 24 bits, a first child or child count above 16 bits).
//
// Threads: any; nothing is shared.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::tools {

inline constexpr uint32_t kPrefabFileVersion = 4;
inline constexpr uint32_t kPrefabHeaderBytes = 56;
inline constexpr uint32_t kPrefabInstanceRecordBytes = 80;
inline constexpr uint32_t kPrefabGroupRecordBytes = 36;
inline constexpr uint32_t kPrefabDrawRecordBytes = 36;
inline constexpr int32_t kPrefabNoFinerGroup = -1;

// One vertex element as the layout words store it: stream, type, usage and usage index in bytes
// 0 to 3 of the word.
uint32_t PrefabVertexElementWord(uint8_t stream, uint8_t type, uint8_t usage, uint8_t usageIndex);

struct PrefabDraw {
  uint16_t minIndex = 0;
  uint16_t vertexCount = 0;
  uint32_t startIndex = 0;
  uint32_t firstVertex = 0;
  uint32_t primitiveCount = 0;  // low 24 bits written
  uint16_t materialSlot = 0;
  uint8_t skinningNodeCount = 0;
  uint8_t meshType = 0;
  uint32_t skinningOffset = 0;
  uint8_t layoutIndex = 0;
};

struct PrefabGeometry {
  uint32_t unusedWord = 0;
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
  std::vector<std::vector<uint32_t>> layouts;  // each layout's element words
  std::vector<PrefabDraw> draws;
};

// ---- Content ----

// A child prefab placed by this one.
struct PrefabPlacement {
  std::string prefab;         // the placed prefab's resource name
  uint32_t value = 0;         // its value in the named-instance table under the hash of that name
  float drawDistance = 0.0f;  // 0 or less: unlimited
  std::array<float, 3> boundsMin{};
  std::array<float, 3> boundsMax{};
  std::array<float, 3> position{};
  std::array<float, 4> rotation{0.0f, 0.0f, 0.0f, 1.0f};
  float scale = 1.0f;
  bool drawn = true;
  uint8_t detailLevel = 0;  // 0-3
};

// A part record or a further group (partValue is written for both and read for parts only).
struct PrefabLod {
  uint32_t partValue = 0;
  uint32_t firstPart = 0;
  uint32_t partCount = 0;
  int32_t nextFiner = kPrefabNoFinerGroup;  // an index among the further groups
  float distance = 0.0f;                    // 0 or less: the finer group is never used
  float fadeStart = 0.0f;                   // used when above 0
  uint32_t firstChild = 0;
  uint32_t childCount = 0;
  uint8_t runA = 0;  // shadow runs; the view run is the rest of partCount
  uint8_t runB = 0;
  uint8_t runC = 0;
};

struct PrefabContent {
  uint32_t partKey = 0;  // the hash of the prefab's own resource name lines its parts up with placements
  PrefabGeometry geometry;
  std::vector<std::string> materials;
  std::vector<PrefabPlacement> children;
  std::vector<PrefabLod> parts;
  std::vector<PrefabLod> groups;
};

// ---- File layout ----

struct PrefabInstanceRecord {
  uint32_t stringIndex = 0;
  uint32_t value = 0;
  uint32_t unused = 0;
  float distance = 0.0f;
  std::array<float, 3> boundsMin{};
  std::array<float, 3> boundsMax{};
  std::array<float, 3> position{};
  std::array<float, 4> rotation{0.0f, 0.0f, 0.0f, 1.0f};
  float scale = 1.0f;
  uint32_t drawn = 1;
  uint32_t detailLevel = 0;
};

struct PrefabGroupRecord {
  uint32_t partValue = 0;
  uint32_t firstPart = 0;
  uint32_t partCount = 0;
  uint32_t nextFiner = 0xFFFFFFFFu;
  float distance = 0.0f;
  float fadeStart = 0.0f;
  uint32_t firstChild = 0;
  uint32_t childCount = 0;
  uint8_t runA = 0;
  uint8_t runB = 0;
  uint8_t runC = 0;
  uint8_t unused = 0;
};

struct PrefabHeader {
  char magic[4] = {'P', 'R', 'F', 'B'};
  uint32_t version = kPrefabFileVersion;
  uint32_t partKey = 0;
  uint32_t partCount = 0;
  uint32_t drawRecordTotal = 0;
  uint32_t materialCount = 0;
  uint32_t instanceCount = 0;
  uint32_t groupCount = 0;
  uint32_t rawBytes = 0;
  uint32_t layoutTotal = 0;
  uint32_t elementWordTotal = 0;
  uint32_t stagingBytes = 0;
  uint32_t stringCount = 0;
  uint32_t stringBytes = 0;
};

// Every section is written as it stands, whatever the header says.
struct PrefabFileLayout {
  PrefabHeader header;
  PrefabGeometry geometry;
  std::vector<uint8_t> raw;
  std::vector<PrefabInstanceRecord> instances;
  std::vector<uint8_t> strings;
  std::vector<PrefabGroupRecord> parts;
  std::vector<PrefabGroupRecord> groups;
};

// The raw-data bytes of the material names (each zero-terminated, padded to 4 bytes).
std::vector<uint8_t> PadPrefabMaterialNames(const std::vector<std::string>& names);

PrefabFileLayout LayoutPrefab(const PrefabContent& content);
std::vector<uint8_t> WritePrefabLayout(const PrefabFileLayout& layout);
std::vector<uint8_t> WritePrefab(const PrefabContent& content);

}  // namespace qv::tools
