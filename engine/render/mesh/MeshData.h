// Mesh data: the static geometry of the scene in two resource types, "mesh" (files "MMSH" version
// 4: a geometry chunk with level-of-detail lists, hideable pieces and an optional node hierarchy)
// and "wldmsh" (files "MESH" version 1: a plain geometry chunk for world meshes). Files are read
// on the loader thread into two allocations (the first block, which lives as long as the resource,
// and the staging block, freed at finalise); the device buffers are made at finalise on the
// render thread.
//
// Mesh files are outside input (they come from archives, user content included): every count,
// offset and range is checked against the header totals and the blocks at load, sizes are computed
// in 64 bits, and a node's first child must lie within 255 indices of it; a file that breaks a
// rule is refused with nothing leaked.
//
// Threads: load on the resource loader thread; finalise, queries, drawing and free on the render
// thread.
#pragma once

#include <cstdint>

#include "engine/core/math/Transform.h"
#include "engine/render/mesh/GeometryChunk.h"

namespace qv {

class CResourceType;
class ResourceHandle;

// The resource type names (and the file name extensions they load).
inline constexpr char kMeshTypeName[] = "mesh";
inline constexpr char kWorldMeshTypeName[] = "wldmsh";

// The root's parent index.
inline constexpr uint16_t kMeshNodeNoParent = 255;

struct MeshPiece {
  uint16_t value0 = 0;
  uint16_t value1 = 0;
  uint16_t firstDraw = 0;
  uint8_t drawCount = 0;
  uint8_t hideBit = 0;
};
static_assert(sizeof(MeshPiece) == 8);

struct MeshLodRecord {
  float threshold = 0.0f;
  uint16_t offset = 0;  // into the piece-index array
  uint16_t count = 0;
};
static_assert(sizeof(MeshLodRecord) == 8);

class CMeshLodTable {
 public:
  // The first record of list 0 (opaque), 1 (shadow) or 2 (translucent) whose threshold <= x:
  // its piece indices and count; (null, 0) when none qualifies or the list is empty.
  void SelectLod(float x, uint32_t list, const uint16_t** pieces, uint32_t* count) const;
  bool HasLodList2() const;
  uint32_t GetPieceCount() const;
  // Null when index >= the piece count.
  const MeshPiece* GetPiece(uint32_t index) const;

  const uint8_t* rawBytes = nullptr;
  const uint16_t* pieceIndices = nullptr;
  const MeshPiece* pieces = nullptr;
  const MeshLodRecord* lods = nullptr;
  uint16_t rawByteCount = 0;
  uint16_t pieceIndexCount = 0;
  uint16_t pieceCount = 0;
  uint16_t lodCount = 0;
  uint16_t listEnds[3] = {};  // list k holds LOD records [end k-1, end k)
  const uint32_t* listB = nullptr;
  const uint32_t* listA = nullptr;
  uint32_t listBCount = 0;
  uint32_t listACount = 0;
};

// Parallel arrays, depth first from the root (node 0).
struct CMeshNodeHierarchy {
  uint32_t nodeCount = 0;
  const uint32_t* ids = nullptr;
  const uint16_t* parents = nullptr;  // kMeshNodeNoParent for the root
  const uint8_t* childCounts = nullptr;
  const uint8_t* firstChildOffsets = nullptr;  // first child index - node index (0 without children)
  const ScaledTransform* local = nullptr;
  const ScaledTransform* inverse = nullptr;
};

class CMeshData {
 public:
  CGeometryChunk& GetChunk();
  const CGeometryChunk& GetChunk() const;
  // Null when the file has none.
  const CMeshLodTable* GetLodTable() const;
  const CMeshNodeHierarchy* GetNodeHierarchy() const;
  const uint8_t* GetRawData() const;
  uint32_t GetRawDataSize() const;

 private:
  friend struct MeshDataAccess;

  CGeometryChunk chunk_;
  CMeshLodTable table_;
  CMeshNodeHierarchy nodes_;
  bool hasTable_ = false;
  bool hasNodes_ = false;
  const uint8_t* raw_ = nullptr;
  uint32_t rawSize_ = 0;
  // The two allocations: the first block (records, raw data, table, nodes) for the resource's life,
  // the staging block (vertex, index and layout data) until finalise.
  void* firstBlock_ = nullptr;
  size_t firstBlockBytes_ = 0;
  void* stagingBlock_ = nullptr;
};

// The loaded mesh of a handle of kind "mesh" or "wldmsh" (render thread), or null when the handle
// is null, not loaded or failed.
CMeshData* GetLoadedMesh(ResourceHandle* handle);

// The handlers (count 1), registered by the renderer's start-up.
CResourceType* CreateMeshResourceType();       // "mesh"
CResourceType* CreateWorldMeshResourceType();  // "wldmsh"

}  // namespace qv
