#include "engine/render/gather/GatherBatchSink.h"

#include "engine/render/batch/RenderBatchQueue.h"
#include "engine/render/prefab/Prefab.h"

namespace qv {

void CQueueBatchSink::AddMeshPart(const BatchMeshView& view, uint32_t partIndex, const CSceneObject* object,
                                  uint32_t vertexKind, uint32_t colour, const ScaledTransform* transform) {
  queue_.AddMeshPart(view, partIndex, object, vertexKind, colour, transform);
}

void CQueueBatchSink::AddPrefabPart(const CPrefabData& prefab, uint32_t partIndex, const CSceneObject* object,
                                    const ScaledTransform* transform, uint32_t vertexKind,
                                    ResourceHandle* material, uint32_t colour) {
  // The queue draws parts of mesh data (CMeshData), and a prefab's geometry is a chunk of its own
  // with no mesh data around it: until batches can carry a bare geometry chunk, prefab parts are
  // counted here and not queued.
  (void)object;
  (void)transform;
  (void)vertexKind;
  (void)material;
  (void)colour;
  if (partIndex < prefab.GetChunk().drawCount) ++prefabPartsNotQueued_;
}

void CQueueBatchSink::AddCustomObject(ResourceHandle* material, const CSceneObject* object,
                                      uint32_t vertexKind) {
  queue_.AddCustomObject(material, object, vertexKind);
}

const ScaledTransform* CQueueBatchSink::AllocTransform(const ScaledTransform& transform) {
  return queue_.AllocTransform(transform);
}

uint32_t CQueueBatchSink::GetBatchCount() const { return queue_.GetBatchCount(); }

}  // namespace qv
