// Run-time ids of the shape and volume tables: they count up from 1 and stay below 0x10000, where
// database ids begin. Once the counter has run out, the smallest free id is reused.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/world/volume/VolumeTables.h"

namespace qv {

// `entries` ascending by id; answers 0 when every run-time id is taken.
template <typename T>
uint32_t TakeRunTimeId(uint32_t& next, const std::vector<std::unique_ptr<T>>& entries) {
  if (next <= kMaxRunTimeId) return next++;
  // Ids are unique and ascending, so entries[p]->id - (p + 1) never decreases; the smallest free
  // id is p + 1 for the first p where it is above 0 (binary search).
  size_t lo = 0;
  size_t hi = entries.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (entries[mid]->id == mid + 1) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const size_t id = lo + 1;
  return id <= kMaxRunTimeId ? static_cast<uint32_t>(id) : 0;
}

template <typename T>
auto FindRunTimeEntry(const std::vector<std::unique_ptr<T>>& entries, uint32_t id) {
  return std::lower_bound(entries.begin(), entries.end(), id,
                          [](const std::unique_ptr<T>& entry, uint32_t wanted) { return entry->id < wanted; });
}

template <typename T>
void InsertRunTimeEntry(std::vector<std::unique_ptr<T>>& entries, std::unique_ptr<T> entry) {
  const uint32_t id = entry->id;
  entries.insert(FindRunTimeEntry(entries, id), std::move(entry));
}

}  // namespace qv
