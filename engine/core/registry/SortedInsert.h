// Where a new item goes in an array kept in ascending order (entries by name, implementations by
// class name). Internal to the registry.
#pragma once

#include <cstdint>

namespace qv {

// `compareWithItem(item)` answers the sign of (new item - item). The new item goes after every
// item it is not smaller than, so items that compare equal keep their order of arrival. Checks
// the last item (not smaller: append), then the first (smaller: front), then halves the range.
template <typename Array, typename Compare>
uint32_t FindSortedInsertIndex(const Array& items, Compare compareWithItem) {
  const uint32_t count = items.Count();
  if (count == 0) return 0;
  if (compareWithItem(items[count - 1]) >= 0) return count;
  if (compareWithItem(items[0]) < 0) return 0;
  // items[low] <= new item < items[high]
  uint32_t low = 0;
  uint32_t high = count - 1;
  while (high - low > 1) {
    const uint32_t middle = low + (high - low) / 2;
    if (compareWithItem(items[middle]) < 0) {
      high = middle;
    } else {
      low = middle;
    }
  }
  return high;
}

}  // namespace qv
