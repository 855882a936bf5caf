// What a mesh means, laid out as a sound "MMSH" or "MESH" file (MeshFileWriter.h): vertices and
// 16-bit indices, layouts as vertex-element words, draw records with their skinning node lists,
// pieces with hide bits, the three LOD lists with thresholds, and a node tree.
//
// Layout rules
// - The raw data is `raw` followed by every draw's skinning node list (one byte a node), in draw
//   order; each draw's offset points at its list.
// - The LOD table exists when `table` is set: its piece indices are the lists' LODs' pieces one
//   after another (list 0's LODs, then list 1's, then list 2's), each LOD's offset and count
//   naming its run, and the list ends counting the LODs. The file marks a table by a non-zero
//   list-A count, so a table needs at least one list-A value (LayoutMesh refuses one without).
// - The node tree is written depth first; the reader gives a node's children consecutive indices
//   after those already given, so the children of a node need not follow it directly.
// - A world mesh ("MESH") has no table and no nodes (LayoutMesh refuses them).
// LayoutMesh throws std::invalid_argument for content no sound file can hold (a table without
// list A; more than 255 skinning nodes on a draw; more than 65,535 children of a node).
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/meshbuild/MeshFileWriter.h"

namespace qv::tools {

struct MeshDrawContent {
  uint16_t minIndex = 0;
  uint16_t vertexCount = 0;
  uint32_t startIndex = 0;
  uint32_t firstVertex = 0;
  uint32_t primitiveCount = 0;
  uint16_t materialSlot = 0;
  uint8_t meshType = 0;
  uint8_t layoutIndex = 0;
  std::vector<uint8_t> skinningNodes;
};

struct MeshPieceContent {
  uint8_t hideBit = 0;
  uint16_t value0 = 0;
  uint16_t value1 = 0;
  uint16_t firstDraw = 0;
  uint8_t drawCount = 0;
};

struct MeshLodContent {
  float threshold = 0.0f;
  std::vector<uint16_t> pieces;
};

struct MeshTableContent {
  std::vector<uint32_t> listA{0};
  std::vector<uint32_t> listB;
  std::vector<uint8_t> raw;
  std::vector<MeshPieceContent> pieces;
  std::vector<MeshLodContent> lists[3];  // opaque, shadow, translucent
};

struct MeshNodeContent {
  uint32_t id = 0;
  float position[3] = {0, 0, 0};
  float rotation[4] = {0, 0, 0, 1};  // x, y, z, w
  float scale = 1.0f;
  std::vector<MeshNodeContent> children;
};

struct MeshContent {
  bool worldMesh = false;
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
  std::vector<std::vector<uint32_t>> layouts;
  std::vector<MeshDrawContent> draws;
  std::vector<uint8_t> raw;
  std::optional<MeshTableContent> table;
  std::optional<MeshNodeContent> root;
};

MeshFile LayoutMesh(const MeshContent& content);
// LayoutMesh, then WriteMeshFile.
std::vector<uint8_t> WriteMesh(const MeshContent& content, MeshFileSections* sections = nullptr);

// The node count of a tree (the root included).
uint32_t CountMeshNodes(const MeshNodeContent& root);

}  // namespace qv::tools
