// Finalising and destroying mesh objects, and their pool.
#include <limits>

#include "engine/core/memory/EngineMemory.h"
#include "engine/render/mesh/MeshDataLoad.h"
#include "engine/render/mesh/MeshPool.h"

namespace qv {

namespace {
constexpr size_t kMeshesPerChunk = 8;
}  // namespace

// The pool is built on the first call and shared by all meshes.
CFixedPool& GetMeshPool() {
  static CFixedPool pool(sizeof(CMeshData), kMeshesPerChunk);
  return pool;
}

bool MeshDataAccess::Finalize(CMeshData& mesh) {
  const bool made = FinalizeGeometryChunk(mesh.chunk_);
  // Freed even when finalising failed, as the chunk no longer points into it. Destroy passes this
  // pointer to MemFree too, hence the null.
  MemFree(mesh.stagingBlock_);
  mesh.stagingBlock_ = nullptr;
  return made;
}

void MeshDataAccess::Destroy(CMeshData* mesh) {
  if (mesh == nullptr) return;
  // Must precede freeing the first block, which holds the layout array this walks.
  ReleaseGeometryChunk(mesh->chunk_);
  MemFree(mesh->stagingBlock_);
  MemFree(mesh->firstBlock_);
  mesh->~CMeshData();
  GetMeshPool().Free(mesh);
}

uint32_t MeshDataAccess::GetSize(const CMeshData& mesh) {
  const uint64_t size = uint64_t{mesh.chunk_.vertexBytes} + mesh.chunk_.indexBytes + mesh.firstBlockBytes_;
  return size > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                      : static_cast<uint32_t>(size);
}

}  // namespace qv
