/*
 * Files brush keys by the cells their bounds cover on x and on z, and finds a query's candidates
 * by intersecting the two axes. Insert reports the cells it chose, and the caller hands that
 * record back to Remove. Both go through ForEachCell, as does the query, so all agree on wrapping.
 * GatherCandidates shares its buffers and bit sets between calls, so each result must be used
 * before the next query. Candidates are only near matches: cells a full period apart share an
 * array, and oversized brushes are added whatever the bounds.
 */
#include "engine/world/volume/VolumeGrid.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Works as a modulo because kGridCells is a power of two; negative cells wrap too, -1 becoming
// 127.
constexpr uint32_t kCellMask = kGridCells - 1;
constexpr uint32_t kTypeMask = 0xFFFF0000u;
constexpr double kCellClamp = 1073741824.0;  // 2^30: far beyond any world, still an exact int

// trunc(v), clamped so that any float (NaN as 0) converts safely.
int64_t TruncCell(float v) {
  const double t = std::trunc(static_cast<double>(v));
  // Only NaN differs from itself; it must be caught here because clamp would pass it on to the
  // integer conversion.
  if (!(t == t)) return 0;
  return static_cast<int64_t>(std::clamp(t, -kCellClamp, kCellClamp));
}

void ForEachCell(const CellRange& range, auto&& visit) {
  if (range.all) {
    for (uint32_t c = 0; c < kGridCells; ++c) visit(c);
    return;
  }
  // Stops on equality rather than order because a wrapped range has its end below its first cell;
  // equal ends visit nothing, hence the separate `all` case.
  for (uint32_t c = range.first; c != range.end; c = (c + 1) & kCellMask) visit(c);
}

}  // namespace

CVolumeGrid::CVolumeGrid(float cellSize)
    : cellSize_(cellSize), inverseCellSize_(1.0f / cellSize), oversizeLimit_(kOversizeCells * cellSize) {}

CVolumeGrid::~CVolumeGrid() {
  for (auto& column : columns_) column.Release(pools_);
  for (auto& row : rows_) row.Release(pools_);
  oversized_.Release(pools_);
}

// With cells of 1024, bounds -1500 to 2100 truncate to cells -1 and 2, so first is 127 and end is
// 3: cells 127, 0, 1 and 2.
CellRange CVolumeGrid::ColumnRange(float min, float max) const {
  int64_t lo = TruncCell(min * inverseCellSize_);
  int64_t hi = TruncCell(max * inverseCellSize_);
  if (hi < lo) std::swap(lo, hi);  // inverted bounds cover the cells between them
  CellRange range;
  range.all = hi - lo + 1 >= static_cast<int64_t>(kGridCells);
  range.first = static_cast<uint32_t>(lo) & kCellMask;
  range.end = static_cast<uint32_t>(hi + 1) & kCellMask;
  return range;
}

bool CVolumeGrid::Insert(uint32_t key, const Vec3& boundsMin, const Vec3& boundsMax, GridCells* cells) {
  *cells = GridCells{};
  // Written so that NaN extents count as oversized.
  const bool fits = (boundsMax.x - boundsMin.x) < oversizeLimit_ && (boundsMax.z - boundsMin.z) < oversizeLimit_;
  if (!fits) {
    cells->oversized = true;
    return oversized_.Insert(key, pools_);
  }
  const CellRange columns = ColumnRange(boundsMin.x, boundsMax.x);
  const CellRange rows = ColumnRange(boundsMin.z, boundsMax.z);
  cells->columnFirst = static_cast<uint8_t>(columns.first);
  cells->columnEnd = static_cast<uint8_t>(columns.end);
  cells->rowFirst = static_cast<uint8_t>(rows.first);
  cells->rowEnd = static_cast<uint8_t>(rows.end);
  cells->allColumns = columns.all;
  cells->allRows = rows.all;
  bool ok = true;
  // Insert stands before `&& ok` so that every cell is still tried after one has refused.
  ForEachCell(columns, [&](uint32_t c) { ok = columns_[c].Insert(key, pools_) && ok; });
  ForEachCell(rows, [&](uint32_t r) { ok = rows_[r].Insert(key, pools_) && ok; });
  if (!ok) Remove(key, *cells);  // no half-inserted brush
  return ok;
}

// Needs the cells Insert reported; ranges worked out from bounds that have since changed would
// leave keys behind in the old cells.
void CVolumeGrid::Remove(uint32_t key, const GridCells& cells) {
  if (cells.oversized) {
    oversized_.Remove(key, pools_);
    return;
  }
  ForEachCell(CellRange{cells.columnFirst, cells.columnEnd, cells.allColumns},
              [&](uint32_t c) { columns_[c].Remove(key, pools_); });
  ForEachCell(CellRange{cells.rowFirst, cells.rowEnd, cells.allRows}, [&](uint32_t r) { rows_[r].Remove(key, pools_); });
}

namespace {
bool TestBit(const uint64_t* bits, uint32_t i) { return (bits[i >> 6] >> (i & 63)) & 1u; }
void SetBit(uint64_t* bits, uint32_t i) { bits[i >> 6] |= uint64_t{1} << (i & 63); }
void ClearBit(uint64_t* bits, uint32_t i) { bits[i >> 6] &= ~(uint64_t{1} << (i & 63)); }
}  // namespace

uint32_t CVolumeGrid::GatherAxis(const std::array<SortedKeyArray, kGridCells>& arrays, const CellRange& range,
                                 uint32_t typeKey, uint32_t* out, uint64_t* seen) {
  uint32_t gathered = 0;  // keys taken, duplicates included: the cap counts them
  uint32_t count = 0;
  ForEachCell(range, [&](uint32_t c) {
    const SortedKeyArray& keys = arrays[c];
    // Keys of one type are contiguous in a sorted array: type index 3 spans 0x30000 to 0x3FFFF,
    // and the first key outside ends the scan.
    for (const uint32_t* k = keys.LowerBound(typeKey); k != keys.end() && (*k & kTypeMask) == typeKey; ++k) {
      // This leaves only the current cell's visit; later cells stop at their first matching key.
      // The cap also keeps `out` within its 2048 entries.
      if (gathered == kMaxQueryCandidates) return;
      ++gathered;
      const uint32_t index = *k & 0xFFFFu;
      if (!TestBit(seen, index)) {
        SetBit(seen, index);
        out[count++] = index;
      }
    }
  });
  return count;
}

std::span<uint32_t> CVolumeGrid::GatherCandidates(uint32_t typeIndex, const Vec3& boundsMin, const Vec3& boundsMax) {
  const uint32_t typeKey = (typeIndex << 16) & kTypeMask;
  const uint32_t columnCount = GatherAxis(columns_, ColumnRange(boundsMin.x, boundsMax.x), typeKey,
                                          columnCandidates_.data(), columnSeen_.data());
  const uint32_t rowCount =
      GatherAxis(rows_, ColumnRange(boundsMin.z, boundsMax.z), typeKey, rowCandidates_.data(), rowSeen_.data());
  uint32_t* out = candidates_.data();
  uint32_t count = 0;
  for (uint32_t i = 0; i < rowCount; ++i) {
    if (TestBit(columnSeen_.data(), rowCandidates_[i])) out[count++] = rowCandidates_[i];
  }
  // Clearing just the bits that were set avoids wiping 8 KB per axis on each query. It must follow
  // the intersection, which reads columnSeen_.
  for (uint32_t i = 0; i < columnCount; ++i) ClearBit(columnSeen_.data(), columnCandidates_[i]);
  for (uint32_t i = 0; i < rowCount; ++i) ClearBit(rowSeen_.data(), rowCandidates_[i]);
  std::sort(out, out + count);
  for (const uint32_t* k = oversized_.LowerBound(typeKey);
       k != oversized_.end() && (*k & kTypeMask) == typeKey && count < kMaxQueryCandidates; ++k) {
    out[count++] = *k & 0xFFFFu;
  }
  return {out, count};
}

}  // namespace qv
