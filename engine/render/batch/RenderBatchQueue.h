// CRenderBatchQueue: every pass that draws scene geometry does it through one queue. Gathering
// appends one batch per drawable piece (a part of a mesh, a custom-drawn object); the pass then
// draws the whole queue with one call naming its pass group. The queue looks up each batch's
// technique for that pass group, orders the batches so that technique and material changes are
// rare, and sets per-object constants only when they change between consecutive batches.
//
// Contract
// - Adds return the batch or null: a mesh not loaded, a part index at or beyond the mesh's part
//   count, a material slot at or beyond the view's material count, a material not loaded, or no
//   memory. Loads are requested by the back end, so the piece is drawn in a later frame.
// - Draw (grouped order): techniques are bucketed by their solid sort index 0-9; within a bucket
//   the technique seen last comes first; each technique's run is sorted by part flags, pass group,
//   vertex kind, material address, object address. A batch without technique is skipped and
//   leaves no hole. DrawByDistance: far to near by squared distance from the eye; an object whose
//   draw list is neither 3 nor 5 counts as 1e8 away (drawn first), unless the caller names other
//   draw lists to measure. Both leave the batches queued;
//   Clear empties them and returns the frame memory (every pass calls it after drawing).
// - Constants: k_vObjectColor on a colour change, k_fRenderObjectID on an object-id change, the
//   transform constants (by the batch's space) and the callback on a change of object or
//   transform; materials applied on change (an object's overrides applied and undone again when
//   the next object of that material has none); the depth bias from the preset table (depth-range
//   units; the device converts them) on change, reset to entry 0 before a group and at the end;
//   the current-frame copy resolved when the effect needs it; up to 32 skinning matrices, the
//   identity for a node index past the pose's node count.
// - Frame memory: 4096-byte blocks, 4088 usable (BatchFrameMemory.h). The batch and order arrays
//   reserve 1024 entries and grow in steps of 512; a failed grow leaves them as they were.
//
// Threads: render thread only; no locks. The back end holds a reference on a pose buffer while
// the skinning matrices are read.
#pragma once

#include <cstdint>

#include "engine/core/memory/GrowableArray.h"
#include "engine/render/batch/BatchDrawBackend.h"
#include "engine/render/batch/BatchFrameMemory.h"
#include "engine/render/batch/RenderBatch.h"
#include "engine/render/renderer/DepthBiasTable.h"

namespace qv {

struct CViewState;

// Called once for each change of object or transform, after the transform constants were set.
using BatchTransformCallback = void (*)(uint32_t space, const CSceneObject* object,
                                        const Matrix3x4& objectToWorld, const ScaledTransform* transform,
                                        void* data);

// What a draw did (the state changes it made), for reports and tests.
struct BatchDrawCounts {
  uint32_t batchesDrawn = 0;
  uint32_t techniqueBegins = 0;
  uint32_t materialApplies = 0;
  uint32_t constantSets = 0;
  uint32_t depthBiasSets = 0;
};

class CRenderBatchQueue {
 public:
  static constexpr uint32_t kReserve = 1024;
  static constexpr size_t kGrowStep = 512;

  explicit CRenderBatchQueue(IBatchDrawBackend& backend);
  ~CRenderBatchQueue();
  CRenderBatchQueue(const CRenderBatchQueue&) = delete;
  CRenderBatchQueue& operator=(const CRenderBatchQueue&) = delete;

  RenderBatch* AddMeshPart(const BatchMeshView& view, uint32_t partIndex, const CSceneObject* object,
                           uint32_t vertexKind, uint32_t colour, const ScaledTransform* transform);
  RenderBatch* AddMeshPartWithMaterial(const CMeshData* mesh, const MeshDrawRecord* part,
                                       const CSceneObject* object, const ScaledTransform* transform,
                                       uint32_t vertexKind, ResourceHandle* material, uint32_t colour);
  // The same for a part of geometry without mesh data around it (a prefab's chunk).
  RenderBatch* AddMeshPartWithMaterial(const CGeometryChunk* geometry, const MeshDrawRecord* part,
                                       const CSceneObject* object, const ScaledTransform* transform,
                                       uint32_t vertexKind, ResourceHandle* material, uint32_t colour);
  RenderBatch* AddCustomObject(ResourceHandle* material, const CSceneObject* object, uint32_t vertexKind);
  // A 4-byte aligned copy in frame memory, or null.
  const ScaledTransform* AllocTransform(const ScaledTransform& transform);
  void* AllocFrameMemory(uint32_t bytes, uint32_t alignment) {
    return frameMemory_.Allocate(bytes, alignment);
  }

  bool Draw(const CViewState& view, uint32_t passGroup, BatchTransformCallback callback, void* data);
  // `distanceDrawLists`: bit k set measures the distance of objects of draw list k; the others
  // count as kBatchFarDistance away.
  bool DrawByDistance(const CViewState& view, uint32_t passGroup, BatchTransformCallback callback,
                      void* data, uint32_t distanceDrawLists = kBatchDistanceDrawLists);
  void Clear();
  // The depth-bias presets (kDepthBiasPresetCount entries) the draw applies; null: all zero.
  void SetDepthBiasTable(const DepthBiasEntry* table) { depthBiasTable_ = table; }

  uint32_t GetBatchCount() const { return static_cast<uint32_t>(batches_.Count()); }
  const RenderBatch& GetBatch(uint32_t index) const { return batches_[index]; }
  size_t GetBatchCapacity() const { return batches_.Capacity(); }
  const BatchDrawCounts& GetLastDrawCounts() const { return counts_; }
  const CBatchFrameMemory& GetFrameMemory() const { return frameMemory_; }

  // Fills the order array in grouped order for the pass group (techniques looked up); exposed
  // for the benchmark and the ordering tests. Returns the ordered run.
  const RenderBatch* const* OrderGrouped(uint32_t passGroup, uint32_t* count);

 private:
  RenderBatch* Append(const RenderBatch& batch);
  bool PrepareBatch(RenderBatch& batch, uint32_t passGroup);
  void DrawOrdered(const CViewState& view, BatchTransformCallback callback, void* data);

  IBatchDrawBackend& backend_;
  CBatchFrameMemory frameMemory_;
  GrowableArray<RenderBatch, kGrowStep> batches_;
  GrowableArray<RenderBatch*, kGrowStep> order_;
  // Per technique during one grouped order: its chain head and the bucket link.
  struct TechniqueRun {
    const void* technique = nullptr;
    int32_t head = -1;
    int32_t nextInBucket = -1;
  };
  GrowableArray<TechniqueRun, 64> runs_;
  // Open-addressing table from technique to its run (a power-of-two size, kept between draws).
  struct TechniqueSlot {
    const void* technique = nullptr;
    int32_t run = -1;
  };
  GrowableArray<TechniqueSlot, 64> techniqueSlots_;
  bool ResetTechniqueSlots(size_t techniques);
  int32_t* FindTechniqueSlot(const void* technique, bool* found);
  BatchDrawCounts counts_;
  const DepthBiasEntry* depthBiasTable_ = nullptr;
};

}  // namespace qv
