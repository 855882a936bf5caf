/*
 * Fills and empties the queue that the draw orders work on. Each add resolves its material (and,
 * for a mesh view, its mesh) through the back end, builds a batch and hands it to Append, so a
 * piece that cannot be resolved never enters the queue. Batches carry pointers to objects, parts
 * and transforms without copying them, so these must last until the queue is cleared. Transforms
 * that would not live that long can be copied into frame memory, which Clear gives back together
 * with the batches.
 */
#include "engine/render/batch/RenderBatchQueue.h"

#include <cstring>

#include "engine/render/mesh/GeometryChunk.h"

namespace qv {

// The reserves only save early growth; their results are not tested because Append checks each
// push itself.
CRenderBatchQueue::CRenderBatchQueue(IBatchDrawBackend& backend) : backend_(backend) {
  batches_.Reserve(kReserve);
  order_.Reserve(kReserve);
}

CRenderBatchQueue::~CRenderBatchQueue() {
  Clear();
  batches_.Destroy();
  order_.Destroy();
  runs_.Destroy();
  techniqueSlots_.Destroy();
}

// The pointer leads into the array's storage, so a caller should finish changing the batch before
// the next add or Clear.
RenderBatch* CRenderBatchQueue::Append(const RenderBatch& batch) {
  if (!batches_.PushBack(batch)) return nullptr;
  return &batches_[batches_.Count() - 1];
}

namespace {

// A batch drawing `part` with a resolved material; the caller names the geometry it comes from.
RenderBatch PartBatch(CMaterialBinding* material, const MeshDrawRecord* part, const CSceneObject* object,
                      const ScaledTransform* transform, uint32_t vertexKind, uint32_t colour) {
  RenderBatch batch;
  batch.material = material;
  batch.object = object;
  batch.transform = transform;
  batch.part = part;
  // Only the low byte of the vertex kind is kept, so kinds must lie below 256.
  batch.vertexKind = static_cast<uint8_t>(vertexKind);
  batch.colour = colour;
  return batch;
}

}  // namespace

// Each check guards the step after it: the mesh before its part count, the part before its
// material slot, the slot before the material array. Nothing is queued until all have passed.
RenderBatch* CRenderBatchQueue::AddMeshPart(const BatchMeshView& view, uint32_t partIndex,
                                            const CSceneObject* object, uint32_t vertexKind, uint32_t colour,
                                            const ScaledTransform* transform) {
  const CMeshData* mesh = backend_.ResolveMesh(view.mesh);
  if (mesh == nullptr) return nullptr;
  if (partIndex >= backend_.GetMeshPartCount(*mesh)) return nullptr;
  const MeshDrawRecord* part = backend_.GetMeshPart(*mesh, partIndex);
  if (part == nullptr) return nullptr;
  // The slot indexes the view's materials, not a list of the mesh: with two materials, slots 0 and
  // 1 pass and slot 2 is refused.
  if (part->materialSlot >= view.materialCount || view.materials == nullptr) return nullptr;
  CMaterialBinding* material = backend_.ResolveMaterial(view.materials[part->materialSlot]);
  if (material == nullptr) return nullptr;
  RenderBatch batch = PartBatch(material, part, object, transform, vertexKind, colour);
  batch.mesh = mesh;
  return Append(batch);
}

// The given material stands in for the part's own, so the part's material slot is not read.
RenderBatch* CRenderBatchQueue::AddMeshPartWithMaterial(const CMeshData* mesh, const MeshDrawRecord* part,
                                                        const CSceneObject* object,
                                                        const ScaledTransform* transform, uint32_t vertexKind,
                                                        ResourceHandle* material, uint32_t colour) {
  if (mesh == nullptr || part == nullptr) return nullptr;
  CMaterialBinding* binding = backend_.ResolveMaterial(material);
  if (binding == nullptr) return nullptr;
  RenderBatch batch = PartBatch(binding, part, object, transform, vertexKind, colour);
  batch.mesh = mesh;
  return Append(batch);
}

RenderBatch* CRenderBatchQueue::AddMeshPartWithMaterial(const CGeometryChunk* geometry, const MeshDrawRecord* part,
                                                        const CSceneObject* object,
                                                        const ScaledTransform* transform, uint32_t vertexKind,
                                                        ResourceHandle* material, uint32_t colour) {
  if (geometry == nullptr || part == nullptr) return nullptr;
  CMaterialBinding* binding = backend_.ResolveMaterial(material);
  if (binding == nullptr) return nullptr;
  RenderBatch batch = PartBatch(binding, part, object, transform, vertexKind, colour);
  // The batch names its chunk here where the mesh overload names a mesh.
  batch.geometry = geometry;
  return Append(batch);
}

RenderBatch* CRenderBatchQueue::AddCustomObject(ResourceHandle* material, const CSceneObject* object,
                                                uint32_t vertexKind) {
  CMaterialBinding* binding = backend_.ResolveMaterial(material);
  if (binding == nullptr) return nullptr;
  RenderBatch batch;
  batch.material = binding;
  batch.object = object;
  batch.vertexKind = static_cast<uint8_t>(vertexKind);
  // Without an object to ask, the colour has all bits set, which is opaque white.
  batch.colour = object != nullptr ? backend_.DescribeObject(*object).colour : 0xFFFFFFFFu;
  return Append(batch);
}

// Lets a caller queue a transform built on its stack. The copy is valid until Clear.
const ScaledTransform* CRenderBatchQueue::AllocTransform(const ScaledTransform& transform) {
  // At 32 bytes each, a block of 4088 usable bytes holds at most 127 transforms.
  static_assert(sizeof(ScaledTransform) == 32 && alignof(ScaledTransform) <= 4);
  void* memory = frameMemory_.Allocate(sizeof(ScaledTransform), alignof(ScaledTransform));
  if (memory == nullptr) return nullptr;
  return new (memory) ScaledTransform(transform);
}

// Batches and frame memory go together, since a queued batch may point to a transform in that
// memory. The order goes too, as it points into the batches.
void CRenderBatchQueue::Clear() {
  batches_.Resize(0);
  order_.Resize(0);
  frameMemory_.Release();
}

}  // namespace qv
