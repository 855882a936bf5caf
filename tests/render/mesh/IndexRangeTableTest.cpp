// The index range table against a plain scan: every run of short arrays around the block size,
// and random runs of longer ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/render/mesh/IndexRangeTable.h"

namespace qv {
namespace {

// count must be at least 1: over an empty run min_element and max_element return the end iterator,
// which must not be dereferenced.
void ExpectRun(const IndexRangeTable& table, const std::vector<uint16_t>& values, uint32_t first, uint32_t count) {
  uint16_t smallest = 0, largest = 0;
  table.Range(first, count, &smallest, &largest);
  const auto begin = values.begin() + first;
  EXPECT_EQ(smallest, *std::min_element(begin, begin + count)) << first << "+" << count;
  EXPECT_EQ(largest, *std::max_element(begin, begin + count)) << first << "+" << count;
}

TEST(IndexRangeTableTest, RunsMatchAPlainScan) {
  // The fixed seed gives the same values and runs each time, so a failure can be repeated.
  std::mt19937 random(44);
  for (const uint32_t size : {1u, 2u, 63u, 64u, 65u, 129u, 200u, 4097u, 70000u}) {
    SCOPED_TRACE(size);
    std::vector<uint16_t> values(size);
    for (uint16_t& v : values) v = static_cast<uint16_t>(random());
    std::vector<uint8_t> memory(IndexRangeTable::BytesFor(size) + 4);
    IndexRangeTable table;
    table.Build(values.data(), size, memory.data());
    // A size of 200 has 200 x 201 / 2 = 20100 runs, few enough to try them all; 70000 would have
    // about 2.45 billion, so longer arrays are sampled.
    if (size <= 200) {
      for (uint32_t first = 0; first < size; ++first) {
        for (uint32_t count = 1; first + count <= size; ++count) ExpectRun(table, values, first, count);
      }
    } else {
      for (int i = 0; i < 2000; ++i) {
        const uint32_t first = static_cast<uint32_t>(random() % size);
        // Keeps the run inside the array and never empty: with size 4097 and first 4096 the
        // remainder is taken by 1, so count is 1.
        const uint32_t count = 1 + static_cast<uint32_t>(random() % (size - first));
        ExpectRun(table, values, first, count);
      }
    }
  }
  EXPECT_EQ(IndexRangeTable::BytesFor(0), 0u);
}

}  // namespace
}  // namespace qv
