// MeshResourceRef: a counted reference on a "mesh" (or "wldmsh") resource handle with the 16-bit
// tag the files and commands carry with it, and the mesh queries through it. Scene objects (model
// instances) and world client data hold these; the gathering reads meshes through them.
//
// Contract
// - Holding a reference does not load the mesh: the holder locks the handle for that.
// - Every query answers null, false or (null, 0) while the reference is empty, the handle is not
//   loaded, its load failed, or the mesh lacks what is asked for (a LOD table, a node hierarchy).
// - The tag is stored as given; the reference does not interpret it.
//
// Threads: Assign and Reset on any thread that owns the reference; the queries on the render
// thread (they read the finalised mesh).
#pragma once

#include <cstdint>

#include "engine/render/mesh/MeshData.h"
#include "engine/resource/core/ResourceHandle.h"

namespace qv {

class MeshResourceRef {
 public:
  MeshResourceRef() = default;
  MeshResourceRef(MeshResourceRef&&) noexcept = default;
  MeshResourceRef& operator=(MeshResourceRef&&) noexcept = default;

  // Holds `handle` (a reference of its own) with `tag`; null empties it.
  void Assign(ResourceHandle* handle, uint16_t tag);
  // The handle table's handle for `name` (made when missing); false (empty) for a null name or
  // when no handle can be made.
  bool AssignByName(const char* name, uint16_t tag);
  void Reset();

  ResourceHandle* Get() const { return handle_.Get(); }
  uint16_t GetTag() const { return tag_; }
  explicit operator bool() const { return static_cast<bool>(handle_); }

  // The loaded mesh, or null.
  CMeshData* GetMesh() const;
  const CMeshLodTable* GetLodTable() const;
  // The piece record when index < the piece count.
  const MeshPiece* GetPiece(uint32_t index) const;
  const CMeshNodeHierarchy* GetNodeHierarchy() const;
  // CMeshLodTable::SelectLod through the reference; false (with (null, 0)) when the mesh is not
  // loaded or has no LOD table.
  bool SelectLod(float x, uint32_t list, const uint16_t** pieces, uint32_t* count) const;
  bool HasLodList2() const;

 private:
  ResourceHandleRef handle_;
  uint16_t tag_ = 0;
};

}  // namespace qv
