// The mesh queries of the frame pipeline: the LOD lists, pieces, nodes and raw data of a loaded
// mesh, and the loaded mesh of a handle.
#include "engine/render/mesh/MeshData.h"

#include "engine/core/string/Strings.h"
#include "engine/resource/core/ResourceHandle.h"

namespace qv {

// The first match wins, so the order of records within a list decides the result. A NaN `x`
// matches no record and gives (null, 0).
void CMeshLodTable::SelectLod(float x, uint32_t list, const uint16_t** pieces, uint32_t* count) const {
  *pieces = nullptr;
  *count = 0;
  if (list > 2) return;
  // A list begins where the one before it ends: with ends 2, 3 and 5, list 1 is record 2 alone and
  // list 2 is records 3 and 4.
  const uint32_t begin = list == 0 ? 0 : listEnds[list - 1];
  for (uint32_t i = begin; i < listEnds[list]; ++i) {
    if (lods[i].threshold <= x) {
      *pieces = pieceIndices + lods[i].offset;
      *count = lods[i].count;
      return;
    }
  }
}

bool CMeshLodTable::HasLodList2() const { return listEnds[2] > listEnds[1]; }

uint32_t CMeshLodTable::GetPieceCount() const { return pieceCount; }

const MeshPiece* CMeshLodTable::GetPiece(uint32_t index) const {
  return index < pieceCount ? pieces + index : nullptr;
}

CGeometryChunk& CMeshData::GetChunk() { return chunk_; }
const CGeometryChunk& CMeshData::GetChunk() const { return chunk_; }
const CMeshLodTable* CMeshData::GetLodTable() const { return hasTable_ ? &table_ : nullptr; }
const CMeshNodeHierarchy* CMeshData::GetNodeHierarchy() const { return hasNodes_ ? &nodes_ : nullptr; }
const uint8_t* CMeshData::GetRawData() const { return raw_; }
uint32_t CMeshData::GetRawDataSize() const { return rawSize_; }

CMeshData* GetLoadedMesh(ResourceHandle* handle) {
  if (handle == nullptr || !handle->IsLoaded()) return nullptr;
  const char* name = handle->GetName();
  // The name's extension is the only evidence of what the handle's data is, so it must be tested
  // before the cast below.
  if (!HasExtension(name, kMeshTypeName) && !HasExtension(name, kWorldMeshTypeName)) return nullptr;
  return static_cast<CMeshData*>(handle->PeekData());
}

}  // namespace qv
