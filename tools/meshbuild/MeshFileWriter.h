// The mesh file writer: "MMSH" version 4 files (resource type "mesh") and "MESH" version 1 files
// (resource type "wldmsh"), written field by field, little-endian, from a layout that holds every
// field as it goes into the file. Nothing is checked here, so tests and fuzz seeds can write
// damaged files (a wrong magic, a count past the header's totals, an index past its block);
// MeshContent.h lays out sound files from what a mesh means.
//
// "MMSH" file: magic, version, an unused word, then the header words h12 draw records, h16
// layouts, h20 element words, h24 staging bytes (vertex and index bytes each rounded up to 4),
// h28 raw bytes, h32 list-A count, h36 list-B count, h40 node count, g0 table raw bytes, g4 piece
// indices, g8 pieces, g12 LOD records and the ends of the three LOD lists (72 bytes in all).
// When h32 is not 0 the table follows: list A, list B (32-bit values), g0 raw bytes, g4 16-bit
// piece indices, g8 pieces of five words (hide bit, value 0, value 1, first draw, draw count),
// g12 LOD records of three words (threshold as float bits, offset, count); then h28 raw bytes,
// the geometry chunk and, when h40 is not 0, the nodes as listed (depth first: id, 16-bit unused
// value, 16-bit child count, position, rotation x y z w, scale).
// "MESH" file: magic, version, an unused word, h12 to h28 (32 bytes), raw bytes, the chunk.
// Geometry chunk: an unused word, V, I, V vertex bytes, I index bytes, the layout count and per
// layout its element count and element words, the draw count and 36-byte draw records.
//
// Which parts are written follows the header fields (the table only when listACount is not 0, the
// nodes only when nodeCount is not 0); the counts written inside the chunk and the table follow
// the vectors.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::tools {

inline constexpr uint32_t kMeshFileVersion = 4;       // "MMSH"
inline constexpr uint32_t kWorldMeshFileVersion = 1;  // "MESH"

// A vertex-element word: stream in bits 0-7, type 8-15, usage 16-23, usage index 24-31.
constexpr uint32_t MakeVertexElementWord(uint8_t stream, uint8_t type, uint8_t usage, uint8_t usageIndex) {
  return uint32_t{stream} | uint32_t{type} << 8 | uint32_t{usage} << 16 | uint32_t{usageIndex} << 24;
}

// One 36-byte draw record as stored.
struct MeshDrawRecordFile {
  uint32_t minIndex = 0;
  uint32_t vertexCount = 0;
  uint32_t startIndex = 0;
  uint32_t firstVertex = 0;
  uint32_t primitiveCount = 0;  // the word at 16 (the reader keeps its low 24 bits)
  uint32_t materialSlot = 0;
  uint32_t skinningNodeCount = 0;  // bits 0-7 of the word at 24
  uint32_t meshType = 0;           // bits 24-31 of the word at 24
  uint32_t skinningOffset = 0;     // into the raw data
  uint32_t layoutIndex = 0;
};

struct MeshChunkFile {
  uint32_t unused = 0;
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
  std::vector<std::vector<uint32_t>> layouts;  // element words per layout
  std::vector<MeshDrawRecordFile> draws;
};

struct MeshPieceFile {
  uint32_t hideBit = 0;
  uint32_t value0 = 0;
  uint32_t value1 = 0;
  uint32_t firstDraw = 0;
  uint32_t drawCount = 0;
};

struct MeshLodRecordFile {
  float threshold = 0.0f;
  uint32_t offset = 0;
  uint32_t count = 0;
};

struct MeshTableFile {
  std::vector<uint32_t> listA;
  std::vector<uint32_t> listB;
  std::vector<uint8_t> raw;
  std::vector<uint16_t> pieceIndices;
  std::vector<MeshPieceFile> pieces;
  std::vector<MeshLodRecordFile> lods;
};

struct MeshNodeFile {
  uint32_t id = 0;
  uint16_t unused = 0;
  uint16_t childCount = 0;
  float position[3] = {0, 0, 0};
  float rotation[4] = {0, 0, 0, 1};  // x, y, z, w
  float scale = 1.0f;
};

struct MeshFileHeader {
  char magic[4] = {'M', 'M', 'S', 'H'};
  uint32_t version = kMeshFileVersion;
  uint32_t unused = 0;
  uint32_t drawRecords = 0;   // h12
  uint32_t layouts = 0;       // h16
  uint32_t elementWords = 0;  // h20
  uint32_t stagingBytes = 0;  // h24
  uint32_t rawBytes = 0;      // h28
  // "MMSH" only from here.
  uint32_t listACount = 0;  // h32
  uint32_t listBCount = 0;  // h36
  uint32_t nodeCount = 0;   // h40
  uint32_t tableRawBytes = 0;
  uint32_t pieceIndexCount = 0;
  uint32_t pieceCount = 0;
  uint32_t lodCount = 0;
  uint32_t listEnds[3] = {0, 0, 0};
};

struct MeshFile {
  bool worldMesh = false;  // "MESH" layout: no table, no nodes, a 32-byte header
  MeshFileHeader header;
  MeshTableFile table;
  std::vector<uint8_t> raw;
  MeshChunkFile chunk;
  std::vector<MeshNodeFile> nodes;
};

// Where each part of a written file starts (byte offsets), for tests that cut a file inside one.
struct MeshFileSections {
  uint64_t table = 0;  // the header's end
  uint64_t raw = 0;
  uint64_t chunk = 0;
  uint64_t chunkData = 0;  // the chunk's vertex bytes
  uint64_t layouts = 0;
  uint64_t draws = 0;  // the draw count
  uint64_t nodes = 0;
  uint64_t end = 0;
};

// The header totals that describe the layout's table, raw data, chunk and nodes (the magic and
// version are those of the file kind).
void FillMeshFileHeader(MeshFile& file);

std::vector<uint8_t> WriteMeshFile(const MeshFile& file, MeshFileSections* sections = nullptr);

// The chunk alone, as every file kind that carries one stores it.
void WriteMeshChunk(const MeshChunkFile& chunk, std::vector<uint8_t>& out);

}  // namespace qv::tools
