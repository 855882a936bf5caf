// The two draw orders: grouped by technique (buckets by solid sort index, each technique's run
// sorted by its state key) and far to near.
#include <algorithm>

#include "engine/render/batch/RenderBatchQueue.h"
#include "engine/render/mesh/GeometryChunk.h"
#include "engine/render/view/RenderStateMachine.h"

namespace qv {

namespace {

// The state key of a batch within its technique's run: part flags, pass group, vertex kind,
// material address, object address.
bool RunKeyLess(const RenderBatch* a, const RenderBatch* b) {
  // RunKeyLess compares only batches of one technique, since OrderGrouped sorts each run on its
  // own. Part flags lead, so batches of one mesh type stay together.
  if (a->partFlags != b->partFlags) return a->partFlags < b->partFlags;
  // PrepareBatch writes the same pass group into each batch of a call, so this compare decides
  // nothing within one grouped order.
  if (a->passGroup != b->passGroup) return a->passGroup < b->passGroup;
  if (a->vertexKind != b->vertexKind) return a->vertexKind < b->vertexKind;
  // The addresses are compared as integers because < on unrelated pointers has no guaranteed
  // result, while std::sort needs a consistent order. Batches that share a material end up
  // adjacent; which material comes first depends on where it lies in memory.
  const auto ma = reinterpret_cast<uintptr_t>(a->material);
  const auto mb = reinterpret_cast<uintptr_t>(b->material);
  if (ma != mb) return ma < mb;
  return reinterpret_cast<uintptr_t>(a->object) < reinterpret_cast<uintptr_t>(b->object);
}

// The table index is taken from the low bits, which alignment leaves at zero in many pointers, so
// the shifts fold the high bits down before and after the multiply.
size_t HashPointer(const void* p) {
  auto v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
  v ^= v >> 33;
  v *= 0xff51afd7ed558ccdull;
  v ^= v >> 33;
  return static_cast<size_t>(v);
}

}  // namespace

// The size doubles from 64 until it is at least twice the number of techniques: 64 gives 128
// slots, 100 gives 256. It stays a power of two because FindTechniqueSlot masks instead of
// dividing.
bool CRenderBatchQueue::ResetTechniqueSlots(size_t techniques) {
  size_t size = 64;
  while (size < techniques * 2) size *= 2;
  if (techniqueSlots_.Count() != size && !techniqueSlots_.Resize(size)) return false;
  // Entries of an earlier order must go, or a technique would be found with a run index that no
  // longer belongs to it.
  for (TechniqueSlot& slot : techniqueSlots_) slot = TechniqueSlot{};
  return true;
}

// Finds or claims: an unknown technique takes the first empty slot on its probe path, and the
// caller must then store the run index there. A null technique marks an empty slot, so null may
// not be looked up. The probe ends only because OrderGrouped keeps at least half the slots empty.
int32_t* CRenderBatchQueue::FindTechniqueSlot(const void* technique, bool* found) {
  const size_t mask = techniqueSlots_.Count() - 1;
  size_t i = HashPointer(technique) & mask;
  while (techniqueSlots_[i].technique != nullptr && techniqueSlots_[i].technique != technique)
    i = (i + 1) & mask;
  *found = techniqueSlots_[i].technique != nullptr;
  techniqueSlots_[i].technique = technique;
  return &techniqueSlots_[i].run;
}

bool CRenderBatchQueue::PrepareBatch(RenderBatch& batch, uint32_t passGroup) {
  batch.partFlags = batch.part != nullptr ? static_cast<uint8_t>(batch.part->GetMeshType()) : 0;
  batch.passGroup = static_cast<uint8_t>(passGroup);
  // Cleared before the lookup, so a batch whose lookup fails does not keep the technique of an
  // earlier draw.
  batch.technique = nullptr;
  batch.chain = -1;
  BatchTechnique technique;
  if (batch.material == nullptr ||
      !backend_.FindTechnique(*batch.material, batch.vertexKind, passGroup, batch.partFlags, &technique) ||
      technique.id == nullptr) {
    return false;
  }
  batch.technique = technique.id;
  // An index past the last bucket is put in the last one, which keeps the bucket array access in
  // OrderGrouped within bounds.
  batch.solidSortIndex = technique.solidSortIndex < kBatchSolidSortBuckets ? technique.solidSortIndex
                                                                           : kBatchSolidSortBuckets - 1;
  return true;
}

// Works in two passes over linked indices. Batches 0, 1, 2 with techniques A, B, A in one bucket
// give run 0 (A, chain 2 to 0) and run 1 (B, chain 1); the bucket head is 1, so B's batch comes
// out first, then A's two, sorted. When memory runs out the count stays zero. The returned
// pointers lead into batches_ and hold until the queue changes.
const RenderBatch* const* CRenderBatchQueue::OrderGrouped(uint32_t passGroup, uint32_t* count) {
  *count = 0;
  order_.Resize(0);
  runs_.Resize(0);
  const size_t batchCount = batches_.Count();
  if (batchCount == 0) return order_.Data();
  if (order_.Capacity() < batchCount && !order_.Reserve(batchCount)) return order_.Data();

  int32_t buckets[kBatchSolidSortBuckets];
  for (int32_t& head : buckets) head = -1;
  if (!ResetTechniqueSlots(64)) return order_.Data();

  for (size_t i = 0; i < batchCount; ++i) {
    RenderBatch& batch = batches_[i];
    if (!PrepareBatch(batch, passGroup)) continue;
    // The table grows before it would be more than half full. With 128 slots and 64 runs, 65 * 2
    // exceeds 128, so it is rebuilt with 256 and the runs are entered again under their old
    // indices.
    if ((runs_.Count() + 1) * 2 > techniqueSlots_.Count()) {
      // Rebuild larger from the runs met so far.
      if (!ResetTechniqueSlots(runs_.Count() * 2)) return order_.Data();
      for (size_t r = 0; r < runs_.Count(); ++r) {
        bool found = false;
        *FindTechniqueSlot(runs_[r].technique, &found) = static_cast<int32_t>(r);
      }
    }
    bool found = false;
    int32_t* run = FindTechniqueSlot(batch.technique, &found);
    if (!found) {
      TechniqueRun fresh;
      fresh.technique = batch.technique;
      // The new run goes in front of its bucket's list. The bucket is chosen by the first batch of
      // the technique; later batches join the run without looking at their own sort index.
      fresh.nextInBucket = buckets[batch.solidSortIndex];
      if (!runs_.PushBack(fresh)) return order_.Data();
      *run = static_cast<int32_t>(runs_.Count() - 1);
      buckets[batch.solidSortIndex] = *run;
    }
    TechniqueRun& entry = runs_[static_cast<size_t>(*run)];
    // The batch is put at the front of its run's chain, so linking takes no memory of its own.
    batch.chain = entry.head;
    entry.head = static_cast<int32_t>(i);
  }

  for (int32_t head : buckets) {
    for (int32_t r = head; r >= 0; r = runs_[static_cast<size_t>(r)].nextInBucket) {
      TechniqueRun& entry = runs_[static_cast<size_t>(r)];
      const size_t start = order_.Count();
      for (int32_t b = entry.head; b >= 0; b = batches_[static_cast<size_t>(b)].chain) {
        order_.PushBack(&batches_[static_cast<size_t>(b)]);  // capacity reserved above
      }
      // Only the tail just appended is sorted, which leaves the earlier runs and the bucket order
      // as they are.
      std::sort(order_.Data() + start, order_.Data() + order_.Count(), RunKeyLess);
      entry.head = -1;
    }
  }
  for (size_t i = 0; i < batchCount; ++i) batches_[i].chain = -1;
  *count = static_cast<uint32_t>(order_.Count());
  return order_.Data();
}

bool CRenderBatchQueue::Draw(const CViewState& view, uint32_t passGroup, BatchTransformCallback callback,
                             void* data) {
  // Reset before the early return, so an empty queue reports zero counts and not those of the draw
  // before.
  counts_ = BatchDrawCounts{};
  if (batches_.Count() == 0) return true;
  uint32_t count = 0;
  OrderGrouped(passGroup, &count);
  DrawOrdered(view, callback, data);
  order_.Resize(0);
  return true;
}

bool CRenderBatchQueue::DrawByDistance(const CViewState& view, uint32_t passGroup,
                                       BatchTransformCallback callback, void* data,
                                       uint32_t distanceDrawLists) {
  counts_ = BatchDrawCounts{};
  const size_t batchCount = batches_.Count();
  if (batchCount == 0) return true;
  order_.Resize(0);
  if (order_.Capacity() < batchCount && !order_.Reserve(batchCount)) return true;
  const Vec3 eye = view.camera.position;
  for (size_t i = 0; i < batchCount; ++i) {
    RenderBatch& batch = batches_[i];
    // The result is not tested: a batch without a technique still enters the order, with its
    // technique null.
    PrepareBatch(batch, passGroup);
    batch.distance = kBatchFarDistance;
    if (batch.object != nullptr) {
      const BatchObjectInfo info = backend_.DescribeObject(*batch.object);
      // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
      // With bits 3 and 5 set (0x28), draw list 5 is measured and draw list 4 keeps the far
      // distance.
      if (info.drawList < 32 && ((distanceDrawLists >> info.drawList) & 1u) != 0) {
        const Vec3 d = info.transform.position - eye;
        // The square sorts as the distance does and saves the root: an offset of (3, 4, 0) gives
        // 25.
        batch.distance = d.LengthSquared();
      }
    }
    order_.PushBack(&batch);
  }
  // Batches at equal distance, such as those left at the far distance, come out in no particular
  // order, since std::sort is not stable.
  std::sort(order_.Data(), order_.Data() + order_.Count(),
            [](const RenderBatch* a, const RenderBatch* b) { return a->distance > b->distance; });
  DrawOrdered(view, callback, data);
  order_.Resize(0);
  return true;
}

}  // namespace qv
