// Reading "MMSH" and "MESH" files into a CMeshData and its two blocks (MeshDataLoad.h has the
// layouts and the rules).
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/stream/Stream.h"
#include "engine/render/mesh/MeshDataLoad.h"
#include "engine/render/mesh/MeshPool.h"

namespace qv {

namespace {

// LoadU32 puts the first file byte in the lowest bits, so the bytes 4D 4D 53 48 ("MMSH") read as
// 0x48534D4D.
constexpr uint32_t kMeshMagic = 0x48534D4Du;       // "MMSH"
constexpr uint32_t kWorldMeshMagic = 0x4853454Du;  // "MESH"
constexpr uint32_t kMeshVersion = 4;
constexpr uint32_t kWorldMeshVersion = 1;
constexpr uint32_t kPieceFileBytes = 20;
constexpr uint32_t kLodFileBytes = 12;
constexpr uint32_t kNodeFileBytes = 40;

// The file's totals, declared in the order the file stores them. A "MESH" header carries just the
// first five; the rest stay 0 there, so such a file has no table and no nodes.
struct Header {
  uint32_t drawRecords, layouts, elementWords, stagingBytes, rawBytes;
  uint32_t listA, listB, nodes, tableRaw, pieceIndices, pieces, lods;
  uint32_t listEnds[3];
};

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8. It works in 64 bits, so a 32-bit count
// near its maximum does not wrap.
uint64_t RoundUp4(uint64_t bytes) { return (bytes + 3) & ~uint64_t{3}; }

// Builds the value byte by byte, so neither the alignment of `bytes` nor the host's byte order
// matters.
uint32_t LoadU32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

float LoadF32(const uint8_t* bytes) {
  const uint32_t bits = LoadU32(bytes);
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Returns false in every case, so a check can report and leave in one statement. The pointer is
// stored and the text is not copied, so `why` must outlive the call; string literals do.
bool Fail(const char** error, const char* why) {
  if (error != nullptr) *error = why;
  return false;
}

GeometryChunkLimits LimitsOf(const Header& h) {
  GeometryChunkLimits limits;
  limits.drawRecords = h.drawRecords;
  limits.layouts = h.layouts;
  limits.elementWords = h.elementWords;
  limits.stagingBytes = h.stagingBytes;
  limits.rawBytes = h.rawBytes;
  return limits;
}

// Checks magic and version before it trusts any count, then fills the fields from offset 12 on.
// The word at offset 8 is skipped.
bool ReadHeader(IStreamIn& in, bool worldMesh, Header& h, const char** error) {
  uint8_t bytes[72];
  const size_t size = worldMesh ? 32 : 72;
  if (in.Read(bytes, size) != 0) return Fail(error, "the file ends inside its header");
  const uint32_t magic = LoadU32(bytes);
  const uint32_t version = LoadU32(bytes + 4);
  if (magic != (worldMesh ? kWorldMeshMagic : kMeshMagic)) return Fail(error, "not a mesh file of this kind");
  if (version != (worldMesh ? kWorldMeshVersion : kMeshVersion)) return Fail(error, "an unknown mesh file version");
  std::memset(&h, 0, sizeof h);
  uint32_t* fields[] = {&h.drawRecords, &h.layouts,  &h.elementWords, &h.stagingBytes, &h.rawBytes,
                        &h.listA,       &h.listB,    &h.nodes,        &h.tableRaw,     &h.pieceIndices,
                        &h.pieces,      &h.lods,     &h.listEnds[0],  &h.listEnds[1],  &h.listEnds[2]};
  // After the three leading words come (32 - 12) / 4 = 5 totals in a world mesh, or (72 - 12) / 4
  // = 15 in a mesh, which is the length of `fields`.
  const size_t count = (size - 12) / 4;
  for (size_t i = 0; i < count; ++i) *fields[i] = LoadU32(bytes + 12 + 4 * i);
  // Without list A the file has no table and no lists, whatever the other counts say.
  if (h.listA == 0) {
    // Clearing the counts keeps CheckHeader and TableBytes in step with Load, which skips
    // ReadTable when list A is empty. The node count stays, as nodes do not depend on the table.
    h.listB = h.tableRaw = h.pieceIndices = h.pieces = h.lods = 0;
    h.listEnds[0] = h.listEnds[1] = h.listEnds[2] = 0;
  }
  return true;
}

// The totals must fit the widths the records keep and describe no more bytes than the stream has.
bool CheckHeader(IStreamIn& in, const Header& h, const char** error) {
  // ReadTable narrows these four counts to uint16_t, and this limit is what makes its casts
  // lossless.
  if (h.tableRaw > 0xFFFF || h.pieceIndices > 0xFFFF || h.pieces > 0xFFFF || h.lods > 0xFFFF) {
    return Fail(error, "a LOD table count exceeds 16 bits");
  }
  // Ordered ends with the last one within `lods` put all three in range, so they fit 16 bits too.
  if (h.listEnds[0] > h.listEnds[1] || h.listEnds[1] > h.listEnds[2] || h.listEnds[2] > h.lods) {
    return Fail(error, "the LOD list ends are out of order or past the LOD records");
  }
  if (h.nodes > 0xFFFF) return Fail(error, "the node count exceeds 16 bits");
  // Adds up the least the file must still hold, in 64 bits so that large counts cannot wrap the
  // sum. Load allocates only after this passes, so a header with inflated counts is refused before
  // it costs memory.
  uint64_t bytes = 12 + 4 + 4;  // chunk head, layout count, draw count
  bytes += uint64_t{36} * h.drawRecords + uint64_t{4} * h.layouts + uint64_t{4} * h.elementWords;
  // The guard stops the unsigned subtraction from wrapping: 100 staging bytes need at least 94 in
  // the file, 4 need none.
  bytes += h.stagingBytes > 6 ? h.stagingBytes - 6 : 0;  // each of V and I may round up by 3
  bytes += h.rawBytes;
  bytes += uint64_t{4} * h.listA + uint64_t{4} * h.listB + h.tableRaw + uint64_t{2} * h.pieceIndices +
           uint64_t{kPieceFileBytes} * h.pieces + uint64_t{kLodFileBytes} * h.lods;
  bytes += uint64_t{kNodeFileBytes} * h.nodes;
  if (bytes > StreamBytesLeft(in)) return Fail(error, "the header's totals describe more than the file holds");
  return true;
}

// The table's size in memory, which differs from its size in the file: pieces and LOD records
// count as their structs, and the two narrow arrays are rounded up. It has to cover each Take in
// ReadTable, so a new array there needs a term here.
uint64_t TableBytes(const Header& h) {
  if (h.listA == 0) return 0;
  return uint64_t{4} * h.listA + uint64_t{4} * h.listB + RoundUp4(h.tableRaw) + RoundUp4(uint64_t{2} * h.pieceIndices) +
         sizeof(MeshPiece) * uint64_t{h.pieces} + sizeof(MeshLodRecord) * uint64_t{h.lods};
}

uint64_t NodeBytes(const Header& h) {
  const uint64_t n = h.nodes;
  // One term for each array ReadNodes takes: two transforms, the ids, the 16-bit parents and two
  // byte arrays. For 3 nodes the last four need 12 + 8 + 4 + 4 = 28 bytes.
  return 2 * sizeof(ScaledTransform) * n + 4 * n + RoundUp4(2 * n) + 2 * RoundUp4(n);
}

// Reads `count` little-endian 32-bit values into the first block.
const uint32_t* ReadWords(IStreamIn& in, BlockCarver& first, uint32_t count) {
  // The file's bytes land in the block unconverted, which gives the right values on a
  // little-endian host.
  auto* words = static_cast<uint32_t*>(first.Take(size_t{count} * 4));
  // A full block and a short stream both give null, and ReadTable reports either one as
  // truncation.
  if (words == nullptr || in.Read(words, size_t{count} * 4) != 0) return nullptr;
  return words;
}

// Reads the table in file order: list A, list B, raw bytes, piece indices, pieces, LOD records.
// Indices and ranges are checked here, and the remaining pointers and counts are set only once all
// of it has passed.
bool ReadTable(IStreamIn& in, const Header& h, BlockCarver& first, CMeshLodTable& table, const char** error) {
  const char* truncated = "the file ends inside its LOD table";
  table.listACount = h.listA;
  table.listBCount = h.listB;
  table.listA = ReadWords(in, first, h.listA);
  table.listB = ReadWords(in, first, h.listB);
  if (table.listA == nullptr || table.listB == nullptr) return Fail(error, truncated);
  auto* raw = static_cast<uint8_t*>(first.Take(h.tableRaw));
  auto* indices = static_cast<uint16_t*>(first.Take(size_t{h.pieceIndices} * 2));
  auto* pieces = static_cast<MeshPiece*>(first.Take(sizeof(MeshPiece) * size_t{h.pieces}));
  auto* lods = static_cast<MeshLodRecord*>(first.Take(sizeof(MeshLodRecord) * size_t{h.lods}));
  if (raw == nullptr || indices == nullptr || pieces == nullptr || lods == nullptr) {
    return Fail(error, "the first block has no room for the LOD table");
  }
  if (in.Read(raw, h.tableRaw) != 0 || in.Read(indices, size_t{h.pieceIndices} * 2) != 0) {
    return Fail(error, truncated);
  }
  for (uint32_t i = 0; i < h.pieceIndices; ++i) {
    // With 5 pieces the valid indices are 0 to 4. Checking them once here lets later code index
    // `pieces` without a test.
    if (indices[i] >= h.pieces) return Fail(error, "a piece index names a piece the table lacks");
  }
  for (uint32_t i = 0; i < h.pieces; ++i) {
    uint8_t bytes[kPieceFileBytes];
    if (in.Read(bytes, sizeof bytes) != 0) return Fail(error, truncated);
    const uint32_t hideBit = LoadU32(bytes), value0 = LoadU32(bytes + 4), value1 = LoadU32(bytes + 8);
    const uint32_t firstDraw = LoadU32(bytes + 12), drawCount = LoadU32(bytes + 16);
    // The file keeps each field as a 32-bit word and MeshPiece keeps 8 or 16 bits, so a larger
    // value is refused instead of being cut.
    if (hideBit > 0xFF || drawCount > 0xFF || value0 > 0xFFFF || value1 > 0xFFFF || firstDraw > 0xFFFF) {
      return Fail(error, "a piece's field exceeds the width it is kept in");
    }
    // A piece with firstDraw 10 and drawCount 3 uses draws 10 to 12 and needs at least 13 records.
    // This tests the header's total; Load tests again with the count the chunk really has.
    if (uint64_t{firstDraw} + drawCount > h.drawRecords) return Fail(error, "a piece's draws lie past the draw records");
    // The block is raw memory, so each record is constructed in place before its fields are
    // written.
    MeshPiece* piece = new (pieces + i) MeshPiece();
    piece->value0 = static_cast<uint16_t>(value0);
    piece->value1 = static_cast<uint16_t>(value1);
    piece->firstDraw = static_cast<uint16_t>(firstDraw);
    piece->drawCount = static_cast<uint8_t>(drawCount);
    piece->hideBit = static_cast<uint8_t>(hideBit);
  }
  for (uint32_t i = 0; i < h.lods; ++i) {
    uint8_t bytes[kLodFileBytes];
    if (in.Read(bytes, sizeof bytes) != 0) return Fail(error, truncated);
    const uint32_t offset = LoadU32(bytes + 4), count = LoadU32(bytes + 8);
    // The 64-bit sum cannot wrap for an offset near the 32-bit maximum. As pieceIndices is at most
    // 0xFFFF, passing also proves that offset and count fit the 16-bit fields below.
    if (uint64_t{offset} + count > h.pieceIndices) return Fail(error, "a LOD's pieces lie past the piece indices");
    MeshLodRecord* lod = new (lods + i) MeshLodRecord();
    lod->threshold = LoadF32(bytes);
    lod->offset = static_cast<uint16_t>(offset);
    lod->count = static_cast<uint16_t>(count);
  }
  table.rawBytes = raw;
  table.pieceIndices = indices;
  table.pieces = pieces;
  table.lods = lods;
  table.rawByteCount = static_cast<uint16_t>(h.tableRaw);
  table.pieceIndexCount = static_cast<uint16_t>(h.pieceIndices);
  table.pieceCount = static_cast<uint16_t>(h.pieces);
  table.lodCount = static_cast<uint16_t>(h.lods);
  for (int k = 0; k < 3; ++k) table.listEnds[k] = static_cast<uint16_t>(h.listEnds[k]);
  return true;
}

// A node record is 40 bytes: the id at 0, the child count in bytes 6 and 7, and eight floats from
// 8 on (position, rotation, scale). Bytes 4 and 5 are not read.
bool ReadTransform(IStreamIn& in, uint32_t* id, uint32_t* childCount, ScaledTransform& local, const char** error) {
  uint8_t bytes[kNodeFileBytes];
  if (in.Read(bytes, sizeof bytes) != 0) return Fail(error, "the file ends inside its nodes");
  *id = LoadU32(bytes);
  *childCount = static_cast<uint32_t>(bytes[6]) | static_cast<uint32_t>(bytes[7]) << 8;
  float values[8];
  for (int i = 0; i < 8; ++i) {
    values[i] = LoadF32(bytes + 8 + 4 * i);
    if (!std::isfinite(values[i])) return Fail(error, "a node's transform holds a value that is not finite");
  }
  local.Set(Vec3{values[0], values[1], values[2]}, Quaternion{values[3], values[4], values[5], values[6]}, values[7]);
  return true;
}

// A skinned draw composes each node's inverse with its pose: a finite node whose inverse is not (a
// scale near 0, or a position far past what the inverse scale can carry) would spread infinities.
bool FiniteTransform(const ScaledTransform& t) {
  const float values[] = {t.position.x, t.position.y, t.position.z, t.rotation.x,
                          t.rotation.y, t.rotation.z, t.rotation.w, t.scale};
  for (float value : values) {
    if (!std::isfinite(value)) return false;
  }
  return true;
}

// Depth first from the root: after a node its first child, else the next sibling of the nearest
// node (itself or an ancestor) that has one. No stack is needed: siblings are consecutive.
bool ReadNodes(IStreamIn& in, uint32_t count, BlockCarver& first, CMeshNodeHierarchy& nodes, const char** error) {
  // `count` must be at least 1, since entry 0 is written without a test; Load skips the call for 0
  // nodes.
  auto* local = static_cast<ScaledTransform*>(first.Take(sizeof(ScaledTransform) * size_t{count}));
  auto* inverse = static_cast<ScaledTransform*>(first.Take(sizeof(ScaledTransform) * size_t{count}));
  auto* ids = static_cast<uint32_t*>(first.Take(size_t{count} * 4));
  auto* parents = static_cast<uint16_t*>(first.Take(size_t{count} * 2));
  auto* childCounts = static_cast<uint8_t*>(first.Take(count));
  auto* firstChildren = static_cast<uint8_t*>(first.Take(count));
  if (local == nullptr || inverse == nullptr || ids == nullptr || parents == nullptr || childCounts == nullptr ||
      firstChildren == nullptr) {
    return Fail(error, "the first block has no room for the nodes");
  }
  parents[0] = kMeshNodeNoParent;
  // The next free index. A node's children get a consecutive run of indices as soon as the node is
  // read, while their records follow depth first. If the root has 2 children and the first of them
  // has 1, the root's get 1 and 2, the grandchild gets 3, and the records arrive for 0, 1, 3, 2.
  uint32_t assigned = 1;
  uint32_t node = 0;
  for (;;) {
    uint32_t children = 0;
    new (local + node) ScaledTransform();
    if (!ReadTransform(in, &ids[node], &children, local[node], error)) return false;
    // Invert works in place, so it gets a copy and `local` keeps the node's own transform.
    new (inverse + node) ScaledTransform(local[node]);
    inverse[node].Invert();
    if (!FiniteTransform(inverse[node])) {
      return Fail(error, "a node's inverse transform holds a value that is not finite (scale too small)");
    }
    if (children > 0xFF) return Fail(error, "a node has more than 255 children");
    // Keeps `assigned` within `count`, and with it each index used below, because a node is
    // visited only after its index was assigned.
    if (uint64_t{assigned} + children > count) return Fail(error, "a node's children lie past the node count");
    childCounts[node] = static_cast<uint8_t>(children);
    firstChildren[node] = 0;
    if (children != 0) {
      // The first child is stored as a one-byte distance from its parent. In the example above
      // node 1 stores 3 - 1 = 2.
      if (assigned - node > 0xFF) return Fail(error, "a node's first child lies more than 255 indices after it");
      if (node == kMeshNodeNoParent) return Fail(error, "node 255 has children (their parent would read as none)");
      firstChildren[node] = static_cast<uint8_t>(assigned - node);
      for (uint32_t c = assigned; c < assigned + children; ++c) parents[c] = static_cast<uint16_t>(node);
      assigned += children;
      node = node + firstChildren[node];
      continue;
    }
    // Climbs from a leaf until some node has a next sibling. From node 3 in the example, 4 is not
    // below 1 + 2 + 1, so it moves to node 1; there 2 is below 0 + 1 + 2, so node 2 is read next.
    uint32_t at = node;
    for (;;) {
      if (at == 0) {
        // Back at the root, each assigned node has been read. A lower total would leave entries at
        // the end of the arrays unset, so it is refused.
        if (assigned != count) return Fail(error, "the node tree holds fewer nodes than the header's count");
        nodes.nodeCount = count;
        nodes.ids = ids;
        nodes.parents = parents;
        nodes.childCounts = childCounts;
        nodes.firstChildOffsets = firstChildren;
        nodes.local = local;
        nodes.inverse = inverse;
        return true;
      }
      const uint32_t parent = parents[at];
      if (at + 1 < parent + firstChildren[parent] + uint32_t{childCounts[parent]}) {
        node = at + 1;
        break;
      }
      at = parent;
    }
  }
}

}  // namespace

// Checks the header, sizes both blocks from it, then carves them up while reading the table, raw
// data, geometry chunk and nodes in stream order. The caller owns the mesh returned; on failure it
// gets null, and whatever was allocated goes back through Destroy.
CMeshData* MeshDataAccess::Load(IStreamIn& in, bool worldMesh, const char** error) {
  Header h;
  if (!ReadHeader(in, worldMesh, h, error) || !CheckHeader(in, h, error)) return nullptr;
  const GeometryChunkLimits limits = LimitsOf(h);
  // The sum of what the readers below take from the first block. If one of them takes more than
  // its term, a later Take runs out of room.
  const uint64_t firstBytes =
      GeometryChunkFirstBlockBytes(limits) + RoundUp4(h.rawBytes) + TableBytes(h) + NodeBytes(h);
  const uint64_t stagingBytes = GeometryChunkStagingBytes(limits);
  void* storage = GetMeshPool().Alloc();
  if (storage == nullptr) {
    Fail(error, "out of memory");
    return nullptr;
  }
  CMeshData* mesh = new (storage) CMeshData();
  mesh->firstBlockBytes_ = static_cast<size_t>(firstBytes);
  mesh->firstBlock_ = MemAlloc(static_cast<size_t>(firstBytes));
  mesh->stagingBlock_ = MemAlloc(static_cast<size_t>(stagingBytes));
  // Either block may be null here, so Destroy has to accept a mesh that is only partly built.
  if (mesh->firstBlock_ == nullptr || mesh->stagingBlock_ == nullptr) {
    Fail(error, "out of memory");
    Destroy(mesh);
    return nullptr;
  }
  BlockCarver first{static_cast<uint8_t*>(mesh->firstBlock_), static_cast<uint8_t*>(mesh->firstBlock_) + firstBytes};
  BlockCarver staging{static_cast<uint8_t*>(mesh->stagingBlock_),
                      static_cast<uint8_t*>(mesh->stagingBlock_) + stagingBytes};
  bool ok = true;
  if (h.listA != 0) {
    ok = ReadTable(in, h, first, mesh->table_, error);
    mesh->hasTable_ = ok;
  }
  if (ok) {
    auto* raw = static_cast<uint8_t*>(first.Take(h.rawBytes));
    ok = raw != nullptr && in.Read(raw, h.rawBytes) == 0;
    if (!ok) Fail(error, "the file ends inside its raw data");
    mesh->raw_ = raw;
    mesh->rawSize_ = h.rawBytes;
  }
  // The `ok &&` skips the chunk after an earlier failure, which also keeps the first error text
  // from being overwritten.
  ok = ok && ReadGeometryChunk(in, limits, first, staging, mesh->chunk_, error);
  if (ok && mesh->hasTable_) {
    // The chunk's own draw count is known only now, and it is the one that bounds the records a
    // piece may name.
    for (uint32_t i = 0; i < mesh->table_.pieceCount; ++i) {
      const MeshPiece& piece = mesh->table_.pieces[i];
      if (uint32_t{piece.firstDraw} + piece.drawCount > mesh->chunk_.drawCount) {
        ok = Fail(error, "a piece's draws lie past the chunk's draw records");
        break;
      }
    }
  }
  if (ok && h.nodes != 0) {
    // The flag is set only when the whole tree was read.
    ok = ReadNodes(in, h.nodes, first, mesh->nodes_, error);
    mesh->hasNodes_ = ok;
  }
  if (!ok) {
    Destroy(mesh);
    return nullptr;
  }
  return mesh;
}

}  // namespace qv
