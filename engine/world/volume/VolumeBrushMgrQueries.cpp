// Queries: running a query through its type's grid and the exact tests of brushes and sets.
#include <algorithm>

#include "engine/world/volume/VolumeBrushMgr.h"

namespace qv {

// The query is run before it is handed out, so the caller receives it with results in place. A
// limit of 0 means kMaxQueryCandidates.
void CZTVolumeBrushMgr::CreateQuery(VolumeQuery** query, uint32_t typeId, const VolumeQueryShape& shape,
                                    uint32_t resultLimit) {
  if (query == nullptr) return;
  auto* created = new VolumeQuery(this, typeId, shape, resultLimit);
  RunVolumeQuery(*created);
  *query = created;
}

VolumeQuery** CZTVolumeBrushMgr::QueryPoint(VolumeQuery** query, uint32_t typeId, const VolumeQueryShape& shape) {
  CreateQuery(query, typeId, shape, 0);
  return query;
}

uint32_t CZTVolumeBrushMgr::RunQuery(VolumeQuery* query) { return query != nullptr ? RunVolumeQuery(*query) : 0; }

// Works in two steps: the grid gathers candidates by type and bounds, then each record gets the
// exact test. Earlier results are detached first, so a query can be run again. A type that is
// unknown or has no grid gives 0.
uint32_t CZTVolumeBrushMgr::RunVolumeQuery(VolumeQuery& query) {
  query.DetachResults();
  query.results_ = query.fixedResults_ != nullptr ? query.fixedResults_ : query.links_.get();
  query.done_ = true;

  uint32_t typeIndex = 0;
  CVolumeGrid* grid = nullptr;
  {
    // The lock covers only the type lookup; gathering and testing run on the copied index and grid
    // pointer.
    std::lock_guard<std::mutex> guard(lock_);
    if (const VolumeType* type = FindTypeLocked(query.typeId_)) {
      typeIndex = type->index;
      grid = type->grid;
    }
  }
  if (grid == nullptr) return 0;

  const VolumeQueryShape& shape = query.shape_;
  const std::span<uint32_t> candidates = grid->GatherCandidates(typeIndex, shape.boundsMin, shape.boundsMax);
  uint32_t limit = query.resultLimit_ != 0 ? query.resultLimit_ : kMaxQueryCandidates;
  // Caller-supplied storage also caps the count: no limit with a capacity of 8 stops at 8.
  if (query.fixedResults_ != nullptr) limit = std::min(limit, query.fixedCapacity_);

  // Passing candidates are packed at the front of the grid's buffer, so no list is allocated.
  uint32_t* passed = candidates.data();
  uint32_t count = 0;
  for (const uint32_t index : candidates) {
    if (count == limit) break;
    // Writing never overtakes reading, so packing in place is lossless: candidates 4, 7, 9 with 7
    // failing leave 4, 9 in front.
    if (index < records_.size() && TestBrushRecord(records_[index], shape)) passed[count++] = index;
  }
  if (query.fixedResults_ == nullptr) {
    query.ReserveLinks(count);
    // Read again because reserving may have replaced the array.
    query.results_ = query.links_.get();
  }
  for (uint32_t i = 0; i < count; ++i) query.results_[i].Retarget(records_[passed[i]].brush);
  query.resultCount_ = count;
  return count;
}

// A brush without a record counts as not touching.
bool CZTVolumeBrushMgr::TestBrush(VolumeBrush* brush, const VolumeQuery* query) {
  if (brush == nullptr || query == nullptr) return false;
  // The record index is one of the brush's own manager.
  const BrushRecord* record = brush->manager_->GetBrushRecord(brush->recordIndex_);
  return record != nullptr && TestBrushRecord(*record, query->GetShape());
}

// An empty set gives false, not the usual true of "all of none".
bool CZTVolumeBrushMgr::AllBrushesTouch(BrushSet* set, const VolumeQuery* query) {
  if (set == nullptr || set->brushes_.empty()) return false;
  for (VolumeBrush* brush : set->brushes_) {
    if (!TestBrush(brush, query)) return false;
  }
  return true;
}

bool CZTVolumeBrushMgr::AnyBrushTouches(BrushSet* set, const VolumeQuery* query) {
  if (set == nullptr) return false;
  for (VolumeBrush* brush : set->brushes_) {
    if (TestBrush(brush, query)) return true;
  }
  return false;
}

// With expected false it counts the misses, including brushes without a record: of 5 brushes with
// 2 touching, true gives 2 and false gives 3.
uint32_t CZTVolumeBrushMgr::CountBrushesTouching(BrushSet* set, const VolumeQuery* query, bool expected) {
  if (set == nullptr) return 0;
  uint32_t count = 0;
  for (VolumeBrush* brush : set->brushes_) {
    if (TestBrush(brush, query) == expected) ++count;
  }
  return count;
}

}  // namespace qv
