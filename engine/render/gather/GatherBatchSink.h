// IGatherBatchSink: where the gathering puts the batches it makes, in the render batch queue's own
// terms (RenderBatchQueue.h): mesh parts through a mesh view, prefab parts with their material,
// custom-drawn objects, and transforms copied into the frame's memory. The frame pipeline gathers
// into CQueueBatchSink, which hands each call to its queue; tests record the calls instead.
//
// Threads: render thread only.
#pragma once

#include <cstdint>

#include "engine/core/math/Transform.h"
#include "engine/render/batch/RenderBatch.h"

namespace qv {

class CPrefabData;
class CRenderBatchQueue;
class CSceneObject;
class ResourceHandle;

class IGatherBatchSink {
 public:
  // A draw record of the mesh the view names (its material from the view's slot).
  virtual void AddMeshPart(const BatchMeshView& view, uint32_t partIndex, const CSceneObject* object,
                           uint32_t vertexKind, uint32_t colour, const ScaledTransform* transform) = 0;
  // Draw record `partIndex` of the prefab's geometry with the given material.
  virtual void AddPrefabPart(const CPrefabData& prefab, uint32_t partIndex, const CSceneObject* object,
                             const ScaledTransform* transform, uint32_t vertexKind, ResourceHandle* material,
                             uint32_t colour) = 0;
  virtual void AddCustomObject(ResourceHandle* material, const CSceneObject* object, uint32_t vertexKind) = 0;
  // A copy in the frame's memory, or null when it is full.
  virtual const ScaledTransform* AllocTransform(const ScaledTransform& transform) = 0;
  // Batches queued so far.
  virtual uint32_t GetBatchCount() const = 0;

 protected:
  ~IGatherBatchSink() = default;
};

// The sink of a frame: every call goes to the queue (prefab parts as parts of the prefab's own
// geometry chunk).
class CQueueBatchSink final : public IGatherBatchSink {
 public:
  explicit CQueueBatchSink(CRenderBatchQueue& queue) : queue_(queue) {}

  void AddMeshPart(const BatchMeshView& view, uint32_t partIndex, const CSceneObject* object,
                   uint32_t vertexKind, uint32_t colour, const ScaledTransform* transform) override;
  void AddPrefabPart(const CPrefabData& prefab, uint32_t partIndex, const CSceneObject* object,
                     const ScaledTransform* transform, uint32_t vertexKind, ResourceHandle* material,
                     uint32_t colour) override;
  void AddCustomObject(ResourceHandle* material, const CSceneObject* object, uint32_t vertexKind) override;
  const ScaledTransform* AllocTransform(const ScaledTransform& transform) override;
  uint32_t GetBatchCount() const override;

 private:
  CRenderBatchQueue& queue_;
};

}  // namespace qv
