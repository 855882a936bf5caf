/*
 * Forwards gathered batches to the render batch queue, which does the storing and counting. Prefab
 * parts are the one case that needs work here: their index is checked and turned into a draw
 * record of the prefab's chunk.
 */
#include "engine/render/gather/GatherBatchSink.h"

#include "engine/render/batch/RenderBatchQueue.h"
#include "engine/render/mesh/GeometryChunk.h"
#include "engine/render/prefab/Prefab.h"

namespace qv {

void CQueueBatchSink::AddMeshPart(const BatchMeshView& view, uint32_t partIndex, const CSceneObject* object,
                                  uint32_t vertexKind, uint32_t colour, const ScaledTransform* transform) {
  queue_.AddMeshPart(view, partIndex, object, vertexKind, colour, transform);
}

void CQueueBatchSink::AddPrefabPart(const CPrefabData& prefab, uint32_t partIndex, const CSceneObject* object,
                                    const ScaledTransform* transform, uint32_t vertexKind,
                                    ResourceHandle* material, uint32_t colour) {
  // A prefab's geometry is a chunk of its own, with no mesh data around it.
  const CGeometryChunk& chunk = prefab.GetChunk();
  // An index past the chunk's draw records adds no batch and reports nothing; without the check
  // the next line would address a record outside the array.
  if (partIndex >= chunk.drawCount) return;
  queue_.AddMeshPartWithMaterial(&chunk, &chunk.draws[partIndex], object, transform, vertexKind, material, colour);
}

void CQueueBatchSink::AddCustomObject(ResourceHandle* material, const CSceneObject* object,
                                      uint32_t vertexKind) {
  queue_.AddCustomObject(material, object, vertexKind);
}

// Returns the queue's own pointer, so a null from a full frame reaches the gathering code.
const ScaledTransform* CQueueBatchSink::AllocTransform(const ScaledTransform& transform) {
  return queue_.AllocTransform(transform);
}

uint32_t CQueueBatchSink::GetBatchCount() const { return queue_.GetBatchCount(); }

}  // namespace qv
