/*
 * Turns a mesh held as content into the records that WriteMeshFile stores. LayoutMesh copies the
 * geometry, adds the LOD table and the node tree when they are present, and fills the header last,
 * because its counts come from the finished vectors. Content it refuses throws, so a caller gets a
 * whole layout or none.
 */
#include "tools/meshbuild/MeshContent.h"

#include <stdexcept>

namespace qv::tools {

namespace {

void LayoutTable(const MeshTableContent& table, MeshFile& file) {
  if (table.listA.empty()) throw std::invalid_argument("a mesh table needs at least one list-A value");
  MeshTableFile& out = file.table;
  out.listA = table.listA;
  out.listB = table.listB;
  out.raw = table.raw;
  for (const MeshPieceContent& piece : table.pieces) {
    out.pieces.push_back({piece.hideBit, piece.value0, piece.value1, piece.firstDraw, piece.drawCount});
  }
  for (int list = 0; list < 3; ++list) {
    for (const MeshLodContent& lod : table.lists[list]) {
      MeshLodRecordFile record;
      record.threshold = lod.threshold;
      // Counted in entries of pieceIndices, not bytes, and taken before this LOD's pieces go in:
      // LODs of 2 and 3 pieces get offsets 0 and 2.
      record.offset = static_cast<uint32_t>(out.pieceIndices.size());
      record.count = static_cast<uint32_t>(lod.pieces.size());
      out.pieceIndices.insert(out.pieceIndices.end(), lod.pieces.begin(), lod.pieces.end());
      out.lods.push_back(record);
    }
    // The ends are running totals over the lists: 2, 1 and 0 LODs give 2, 3 and 3.
    // FillMeshFileHeader leaves them alone, so they must be set here.
    file.header.listEnds[list] = static_cast<uint32_t>(out.lods.size());
  }
}

// Depth first: a node, then each child's subtree in turn.
void LayoutNode(const MeshNodeContent& node, std::vector<MeshNodeFile>& out) {
  if (node.children.size() > 0xFFFF) throw std::invalid_argument("a mesh node has more than 65,535 children");
  MeshNodeFile record;
  record.id = node.id;
  record.childCount = static_cast<uint16_t>(node.children.size());
  for (int i = 0; i < 3; ++i) record.position[i] = node.position[i];
  for (int i = 0; i < 4; ++i) record.rotation[i] = node.rotation[i];
  record.scale = node.scale;
  // The parent goes in before its children: a root with A (holding A1) and B gives root, A, A1, B
  // with child counts 2, 1, 0, 0.
  out.push_back(record);
  for (const MeshNodeContent& child : node.children) LayoutNode(child, out);
}

}  // namespace

uint32_t CountMeshNodes(const MeshNodeContent& root) {
  uint32_t count = 1;
  for (const MeshNodeContent& child : root.children) count += CountMeshNodes(child);
  return count;
}

MeshFile LayoutMesh(const MeshContent& content) {
  if (content.worldMesh && (content.table || content.root)) {
    throw std::invalid_argument("a world mesh has no LOD table and no nodes");
  }
  MeshFile file;
  file.worldMesh = content.worldMesh;
  file.raw = content.raw;
  MeshChunkFile& chunk = file.chunk;
  chunk.vertices = content.vertices;
  chunk.indices = content.indices;
  chunk.layouts = content.layouts;
  for (const MeshDrawContent& draw : content.draws) {
    // WriteMeshChunk stores the low 8 bits of this count, so 256 nodes would be written as 0.
    if (draw.skinningNodes.size() > 0xFF) throw std::invalid_argument("a draw has more than 255 skinning nodes");
    MeshDrawRecordFile record;
    record.minIndex = draw.minIndex;
    record.vertexCount = draw.vertexCount;
    record.startIndex = draw.startIndex;
    record.firstVertex = draw.firstVertex;
    record.primitiveCount = draw.primitiveCount;
    record.materialSlot = draw.materialSlot;
    record.meshType = draw.meshType;
    record.layoutIndex = draw.layoutIndex;
    record.skinningNodeCount = static_cast<uint32_t>(draw.skinningNodes.size());
    // Taken before the list is appended: with 10 bytes in `raw` and lists of 3 and 2 nodes, the
    // offsets are 10 and 13.
    record.skinningOffset = draw.skinningNodes.empty() ? 0 : static_cast<uint32_t>(file.raw.size());
    file.raw.insert(file.raw.end(), draw.skinningNodes.begin(), draw.skinningNodes.end());
    chunk.draws.push_back(record);
  }
  if (content.table) LayoutTable(*content.table, file);
  if (content.root) LayoutNode(*content.root, file.nodes);
  FillMeshFileHeader(file);
  return file;
}

std::vector<uint8_t> WriteMesh(const MeshContent& content, MeshFileSections* sections) {
  return WriteMeshFile(LayoutMesh(content), sections);
}

}  // namespace qv::tools
