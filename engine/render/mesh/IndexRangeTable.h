// IndexRangeTable: the smallest and largest value of any run of a 16-bit index array, so that a
// geometry chunk's reader can check every draw's indices against its vertex range in time that
// does not grow with how much the draws' index runs overlap (a file whose draws all cover the
// whole index data would otherwise cost draws x indices).
//
// The table keeps the minimum and maximum of each block of 64 indices and, over the blocks, a
// sparse table of power-of-two spans; a query scans at most the two partial blocks at its ends and
// combines two table entries for the whole blocks between. It lives in memory the caller hands
// it (BytesFor bytes, 4-byte aligned); building reads the indices once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

class IndexRangeTable {
 public:
  // Bytes the table needs for `indexCount` indices (0 for none).
  static size_t BytesFor(uint64_t indexCount);

  // `memory` holds BytesFor(count) bytes; the indices must outlive the queries.
  void Build(const uint16_t* indices, uint32_t count, void* memory);
  // The smallest and largest index of [first, first + count); the run lies within the array and
  // count > 0.
  void Range(uint32_t first, uint32_t count, uint16_t* smallest, uint16_t* largest) const;

  // The same by a plain scan of `count` indices, without a table (0xFFFF and 0 for none).
  static void Scan(const uint16_t* indices, uint32_t count, uint16_t* smallest, uint16_t* largest);

 private:
  struct Span {
    uint16_t smallest;
    uint16_t largest;
  };
  static constexpr uint32_t kBlockShift = 6;
  static constexpr uint32_t kBlock = 1u << kBlockShift;

  static uint32_t LevelCount(uint32_t blocks);
  void Widen(uint32_t first, uint32_t end, Span& span) const;

  const uint16_t* indices_ = nullptr;
  uint32_t count_ = 0;
  uint32_t blocks_ = 0;
  Span* spans_ = nullptr;  // level k at spans_ + k x blocks_
};

}  // namespace qv
