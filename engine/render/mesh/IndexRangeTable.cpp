/*
 * Finds the smallest and largest value in runs of 16-bit indices, by direct scan or from
 * precomputed spans. Build must run before Range: it scans each block once, then derives every
 * higher level from the one below. Range reads whole blocks from those spans and has Widen scan
 * the ragged ends in the original indices. Neither the indices nor the span memory is freed here.
 */
#include "engine/render/mesh/IndexRangeTable.h"

#include <algorithm>
#include <bit>

namespace qv {

uint32_t IndexRangeTable::LevelCount(uint32_t blocks) {
  return blocks == 0 ? 0 : static_cast<uint32_t>(std::bit_width(blocks));
}

// 300 indices make 5 blocks and 3 levels, so 15 spans. Each level gets a full row, matching the
// row offsets used in Build and Range.
size_t IndexRangeTable::BytesFor(uint64_t indexCount) {
  const uint64_t blocks = (indexCount + kBlock - 1) >> kBlockShift;
  if (blocks == 0) return 0;
  const uint64_t levels = static_cast<uint64_t>(std::bit_width(blocks));
  return static_cast<size_t>(blocks * levels * sizeof(Span));
}

void IndexRangeTable::Build(const uint16_t* indices, uint32_t count, void* memory) {
  indices_ = indices;
  count_ = count;
  blocks_ = (count + kBlock - 1) >> kBlockShift;
  spans_ = static_cast<Span*>(memory);
  if (blocks_ == 0) return;
  for (uint32_t block = 0; block < blocks_; ++block) {
    Span span{0xFFFF, 0};
    Widen(block << kBlockShift, std::min(count, (block + 1) << kBlockShift), span);
    spans_[block] = span;
  }
  const uint32_t levels = LevelCount(blocks_);
  for (uint32_t level = 1; level < levels; ++level) {
    const Span* below = spans_ + size_t{level - 1} * blocks_;
    Span* row = spans_ + size_t{level} * blocks_;
    const uint32_t half = 1u << (level - 1);
    // Stops where a span would pass the last block: with 5 blocks, level 2 fills only entries 0
    // and 1.
    for (uint32_t i = 0; i + (1u << level) <= blocks_; ++i) {
      row[i].smallest = std::min(below[i].smallest, below[i + half].smallest);
      row[i].largest = std::max(below[i].largest, below[i + half].largest);
    }
  }
}

void IndexRangeTable::Scan(const uint16_t* indices, uint32_t count, uint16_t* smallest, uint16_t* largest) {
  uint16_t low = 0xFFFF, high = 0;
  // Whole blocks in a loop of fixed length, which the compiler vectorises at -O2; then the rest.
  uint32_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    const uint16_t* block = indices + i;
    uint16_t blockLow = 0xFFFF, blockHigh = 0;
    for (uint32_t k = 0; k < kBlock; ++k) {
      blockLow = block[k] < blockLow ? block[k] : blockLow;
      blockHigh = block[k] > blockHigh ? block[k] : blockHigh;
    }
    low = std::min(low, blockLow);
    high = std::max(high, blockHigh);
  }
  for (; i < count; ++i) {
    low = std::min(low, indices[i]);
    high = std::max(high, indices[i]);
  }
  *smallest = low;
  *largest = high;
}

void IndexRangeTable::Widen(uint32_t first, uint32_t end, Span& span) const {
  uint16_t low = 0, high = 0;
  Scan(indices_ + first, end - first, &low, &high);
  span.smallest = std::min(span.smallest, low);
  span.largest = std::max(span.largest, high);
}

void IndexRangeTable::Range(uint32_t first, uint32_t count, uint16_t* smallest, uint16_t* largest) const {
  Span span{0xFFFF, 0};
  const uint32_t end = first + count;
  const uint32_t firstWhole = (first + kBlock - 1) >> kBlockShift;
  const uint32_t endWhole = end >> kBlockShift;
  if (endWhole <= firstWhole) {
    Widen(first, end, span);
  } else {
    Widen(first, firstWhole << kBlockShift, span);
    Widen(endWhole << kBlockShift, end, span);
    const uint32_t blocks = endWhole - firstWhole;
    const uint32_t level = static_cast<uint32_t>(std::bit_width(blocks)) - 1;
    const Span* row = spans_ + size_t{level} * blocks_;
    const Span& a = row[firstWhole];
    // The two spans may overlap, which a minimum or maximum does not notice: the three blocks
    // above use level 1, covering 1-2 and 2-3.
    const Span& b = row[endWhole - (1u << level)];
    span.smallest = std::min({span.smallest, a.smallest, b.smallest});
    span.largest = std::max({span.largest, a.largest, b.largest});
  }
  *smallest = span.smallest;
  *largest = span.largest;
}

}  // namespace qv
