/*
 * Serialises a laid-out mesh into one byte vector, front to back. FillMeshFileHeader derives the
 * header from the vectors, and WriteMeshFile then writes whatever the header says, without
 * comparing the two. A layout changed after the header was filled therefore needs it filled again.
 * The Put helpers append only, so the size of the output is the current file offset, which is how
 * the section positions are found.
 */
#include "tools/meshbuild/MeshFileWriter.h"

#include <cstring>

namespace qv::tools {

namespace {

// 5 becomes 8 and 8 stays 8. The sum is made in 64 bits, so adding 3 cannot wrap before the cast.
uint32_t RoundUp4(uint64_t bytes) { return static_cast<uint32_t>((bytes + 3) & ~uint64_t{3}); }

// Shifting the value out byte by byte gives little-endian output on a host of either byte order:
// 0x01020304 goes out as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutU16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutF32(std::vector<uint8_t>& out, float value) {
  uint32_t bits = 0;
  // Copying the bits keeps the float exact, where a cast would convert it to an integer.
  std::memcpy(&bits, &value, sizeof bits);
  PutU32(out, bits);
}

void PutBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// The blocks follow each other with no padding, so an odd number of raw bytes leaves everything
// after them unaligned in the file.
void WriteTable(const MeshTableFile& table, std::vector<uint8_t>& out) {
  for (uint32_t value : table.listA) PutU32(out, value);
  for (uint32_t value : table.listB) PutU32(out, value);
  PutBytes(out, table.raw);
  for (uint16_t index : table.pieceIndices) PutU16(out, index);
  for (const MeshPieceFile& piece : table.pieces) {
    PutU32(out, piece.hideBit);
    PutU32(out, piece.value0);
    PutU32(out, piece.value1);
    PutU32(out, piece.firstDraw);
    PutU32(out, piece.drawCount);
  }
  for (const MeshLodRecordFile& lod : table.lods) {
    PutF32(out, lod.threshold);
    PutU32(out, lod.offset);
    PutU32(out, lod.count);
  }
}

void WriteNode(const MeshNodeFile& node, std::vector<uint8_t>& out) {
  PutU32(out, node.id);
  PutU16(out, node.unused);
  PutU16(out, node.childCount);
  for (float value : node.position) PutF32(out, value);
  for (float value : node.rotation) PutF32(out, value);
  PutF32(out, node.scale);
}

}  // namespace

void FillMeshFileHeader(MeshFile& file) {
  MeshFileHeader& header = file.header;
  const char* magic = file.worldMesh ? "MESH" : "MMSH";
  std::memcpy(header.magic, magic, 4);
  header.version = file.worldMesh ? kWorldMeshFileVersion : kMeshFileVersion;
  header.drawRecords = static_cast<uint32_t>(file.chunk.draws.size());
  header.layouts = static_cast<uint32_t>(file.chunk.layouts.size());
  uint64_t words = 0;
  for (const auto& layout : file.chunk.layouts) words += layout.size();
  header.elementWords = static_cast<uint32_t>(words);
  // Each part is rounded by itself: 5 vertex bytes and 3 indices (6 bytes) give 8 + 8 = 16, not
  // 12. The sizes inside the chunk stay unrounded.
  header.stagingBytes = RoundUp4(file.chunk.vertices.size()) + RoundUp4(file.chunk.indices.size() * 2);
  header.rawBytes = static_cast<uint32_t>(file.raw.size());
  // A world mesh's header ends at the raw byte count, and WriteMeshFile skips the fields below for
  // it.
  if (file.worldMesh) return;
  header.listACount = static_cast<uint32_t>(file.table.listA.size());
  header.listBCount = static_cast<uint32_t>(file.table.listB.size());
  header.nodeCount = static_cast<uint32_t>(file.nodes.size());
  header.tableRawBytes = static_cast<uint32_t>(file.table.raw.size());
  header.pieceIndexCount = static_cast<uint32_t>(file.table.pieceIndices.size());
  header.pieceCount = static_cast<uint32_t>(file.table.pieces.size());
  header.lodCount = static_cast<uint32_t>(file.table.lods.size());
}

void WriteMeshChunk(const MeshChunkFile& chunk, std::vector<uint8_t>& out) {
  PutU32(out, chunk.unused);
  PutU32(out, static_cast<uint32_t>(chunk.vertices.size()));
  PutU32(out, static_cast<uint32_t>(chunk.indices.size() * 2));
  PutBytes(out, chunk.vertices);
  for (uint16_t index : chunk.indices) PutU16(out, index);
  PutU32(out, static_cast<uint32_t>(chunk.layouts.size()));
  for (const auto& layout : chunk.layouts) {
    PutU32(out, static_cast<uint32_t>(layout.size()));
    for (uint32_t word : layout) PutU32(out, word);
  }
  PutU32(out, static_cast<uint32_t>(chunk.draws.size()));
  for (const MeshDrawRecordFile& draw : chunk.draws) {
    PutU32(out, draw.minIndex);
    PutU32(out, draw.vertexCount);
    PutU32(out, draw.startIndex);
    PutU32(out, draw.firstVertex);
    PutU32(out, draw.primitiveCount);
    PutU32(out, draw.materialSlot);
    // The mask keeps a count above 255 from spilling into the bits above it; mesh type 1 with 3
    // nodes gives 0x01000003.
    PutU32(out, (draw.skinningNodeCount & 0xFFu) | draw.meshType << 24);
    PutU32(out, draw.skinningOffset);
    PutU32(out, draw.layoutIndex);
  }
}

std::vector<uint8_t> WriteMeshFile(const MeshFile& file, MeshFileSections* sections) {
  MeshFileSections at;
  std::vector<uint8_t> out;
  const MeshFileHeader& header = file.header;
  out.insert(out.end(), header.magic, header.magic + 4);
  PutU32(out, header.version);
  PutU32(out, header.unused);
  PutU32(out, header.drawRecords);
  PutU32(out, header.layouts);
  PutU32(out, header.elementWords);
  PutU32(out, header.stagingBytes);
  PutU32(out, header.rawBytes);
  if (!file.worldMesh) {
    PutU32(out, header.listACount);
    PutU32(out, header.listBCount);
    PutU32(out, header.nodeCount);
    PutU32(out, header.tableRawBytes);
    PutU32(out, header.pieceIndexCount);
    PutU32(out, header.pieceCount);
    PutU32(out, header.lodCount);
    for (uint32_t end : header.listEnds) PutU32(out, end);
  }
  at.table = out.size();
  // When the table is left out, the table and raw sections start at the same offset.
  if (!file.worldMesh && header.listACount != 0) WriteTable(file.table, out);
  at.raw = out.size();
  PutBytes(out, file.raw);
  at.chunk = out.size();
  // Skips the chunk's first three words: the unused one and the two byte sizes.
  at.chunkData = at.chunk + 12;
  WriteMeshChunk(file.chunk, out);
  at.layouts = at.chunkData + file.chunk.vertices.size() + file.chunk.indices.size() * 2;
  // Found backwards from the chunk's end, a 4-byte count and 36 bytes a record: with 2 draws it
  // lies 76 bytes back. This has to be worked out before the nodes are appended.
  at.draws = out.size() - 4 - 36 * file.chunk.draws.size();
  at.nodes = out.size();
  if (!file.worldMesh && header.nodeCount != 0) {
    for (const MeshNodeFile& node : file.nodes) WriteNode(node, out);
  }
  at.end = out.size();
  if (sections != nullptr) *sections = at;
  return out;
}

}  // namespace qv::tools
