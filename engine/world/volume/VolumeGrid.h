// CVolumeGrid: the spatial index of volume brushes of one or more types. 128 columns (cells along
// x) and 128 rows (cells along z), each a sorted array of brush keys, repeat with a period of 128
// cells; brushes whose bounds reach 64 cells on x or z sit in one oversized array instead.
//
// Cell range of a box: x0 = trunc(min.x / cell) & 127, x1 = (trunc(max.x / cell) + 1) & 127,
// running from x0 up to x1 (not included), wrapping from 127 to 0; rows alike on z. A box that
// covers 128 cells or more on an axis uses every column (or row) of that axis.
//
// A query gathers the record indexes of the matching keys (key & 0xFFFF0000 == type index << 16,
// so keys of disabled brushes, bit 31, never match) from the columns, then the rows, at most 2048
// keys from each axis (duplicates count), into fixed buffers; the candidates are the record indexes
// found on both axes, sorted, followed by the oversized array's matches, at most 2048 in all.
// Duplicates and the intersection are found with two bit sets over the record indexes instead of
// sorting every gathered key. Nothing is allocated per query.
//
// Threads: main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/core/math/Math.h"
#include "engine/world/volume/SortedKeyArray.h"

namespace qv {

inline constexpr uint32_t kGridCells = 128;
inline constexpr uint32_t kOversizeCells = 64;
inline constexpr uint32_t kMaxQueryCandidates = 2048;
inline constexpr float kVolumeGridCellSize = 1024.0f;

// Where a brush's key went: the stored cell ranges, or the oversized array.
struct GridCells {
  uint8_t columnFirst = 0;
  uint8_t columnEnd = 0;
  uint8_t rowFirst = 0;
  uint8_t rowEnd = 0;
  // A range over every cell has first == end, which alone would read as no cell at all.
  bool allColumns = false;
  bool allRows = false;
  bool oversized = false;
};

// A [first, end) range of cells with wrapping; `all` when it covers every cell.
struct CellRange {
  uint32_t first = 0;
  uint32_t end = 0;
  bool all = false;
};

class CVolumeGrid {
 public:
  explicit CVolumeGrid(float cellSize = kVolumeGridCellSize);
  ~CVolumeGrid();
  CVolumeGrid(const CVolumeGrid&) = delete;
  CVolumeGrid& operator=(const CVolumeGrid&) = delete;

  // Puts the key in the arrays the bounds select and says where. False when an array refused the
  // key (then nothing of it stays in the grid).
  bool Insert(uint32_t key, const Vec3& boundsMin, const Vec3& boundsMax, GridCells* cells);
  // Undoes exactly what Insert did.
  void Remove(uint32_t key, const GridCells& cells);

  // The candidate record indexes of a type for a query's bounds (sorted grid candidates, then the
  // oversized ones); valid until the next call.
  std::span<uint32_t> GatherCandidates(uint32_t typeIndex, const Vec3& boundsMin, const Vec3& boundsMax);

  CellRange ColumnRange(float min, float max) const;
  float GetCellSize() const { return cellSize_; }
  const SortedKeyArray& Column(uint32_t i) const { return columns_[i]; }
  const SortedKeyArray& Row(uint32_t i) const { return rows_[i]; }
  const SortedKeyArray& Oversized() const { return oversized_; }

 private:
  // Appends the distinct record indexes of the axis's matching keys to `out`, marking them in
  // `seen`; answers how many.
  uint32_t GatherAxis(const std::array<SortedKeyArray, kGridCells>& arrays, const CellRange& range,
                      uint32_t typeKey, uint32_t* out, uint64_t* seen);

  float cellSize_;
  float inverseCellSize_;
  float oversizeLimit_;
  std::array<SortedKeyArray, kGridCells> columns_;
  std::array<SortedKeyArray, kGridCells> rows_;
  SortedKeyArray oversized_;
  KeyArrayPools pools_;
  std::array<uint32_t, kMaxQueryCandidates> columnCandidates_;
  std::array<uint32_t, kMaxQueryCandidates> rowCandidates_;
  std::array<uint32_t, kMaxQueryCandidates> candidates_;
  // One bit per record index (16 bits of the key), clear between queries.
  std::array<uint64_t, 65536 / 64> columnSeen_{};
  std::array<uint64_t, 65536 / 64> rowSeen_{};
};

}  // namespace qv
