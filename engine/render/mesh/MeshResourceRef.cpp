/*
 * Forwards mesh queries through a counted resource handle. Each query fetches the loaded mesh
 * again from the handle and passes a null on at each step, so no mesh pointer is cached that could
 * outlive an unload.
 */
#include "engine/render/mesh/MeshResourceRef.h"

#include "engine/resource/core/HandleTable.h"

namespace qv {

void MeshResourceRef::Assign(ResourceHandle* handle, uint16_t tag) {
  handle_.Assign(handle);
  // An empty reference has tag 0, whatever tag the caller passed.
  tag_ = handle != nullptr ? tag : 0;
}

bool MeshResourceRef::AssignByName(const char* name, uint16_t tag) {
  // The lookup fills a local, and the old handle is replaced only on success; a failed lookup
  // empties the reference instead of keeping the old mesh.
  ResourceHandleRef found;
  if (name == nullptr || !GetResourceHandle(name, found)) {
    Reset();
    return false;
  }
  handle_ = std::move(found);
  tag_ = tag;
  return true;
}

void MeshResourceRef::Reset() {
  handle_.Reset();
  tag_ = 0;
}

CMeshData* MeshResourceRef::GetMesh() const { return GetLoadedMesh(handle_.Get()); }

const CMeshLodTable* MeshResourceRef::GetLodTable() const {
  const CMeshData* mesh = GetMesh();
  return mesh != nullptr ? mesh->GetLodTable() : nullptr;
}

const MeshPiece* MeshResourceRef::GetPiece(uint32_t index) const {
  const CMeshLodTable* table = GetLodTable();
  return table != nullptr ? table->GetPiece(index) : nullptr;
}

const CMeshNodeHierarchy* MeshResourceRef::GetNodeHierarchy() const {
  const CMeshData* mesh = GetMesh();
  return mesh != nullptr ? mesh->GetNodeHierarchy() : nullptr;
}

bool MeshResourceRef::SelectLod(float x, uint32_t list, const uint16_t** pieces, uint32_t* count) const {
  const CMeshLodTable* table = GetLodTable();
  if (table == nullptr) {
    *pieces = nullptr;
    *count = 0;
    return false;
  }
  // True means a table was asked, not that it selected any pieces.
  table->SelectLod(x, list, pieces, count);
  return true;
}

bool MeshResourceRef::HasLodList2() const {
  const CMeshLodTable* table = GetLodTable();
  return table != nullptr && table->HasLodList2();
}

}  // namespace qv
