// Sorted arrays of 32-bit brush keys (ascending, duplicates allowed) for the cells of a volume
// grid, with storage in size classes: class c holds 32 × 2^c keys. Classes 0-7 come from eight
// fixed-size pools (KeyArrayPools), so the many small arrays of a grid allocate in fixed blocks;
// larger classes (a column holding more than 4096 keys) come from the heap.
//
// An insertion moves the array to the next class first when it has no storage or count + 1
// reaches its capacity; a removal frees the storage when the array empties, or moves it to the
// next smaller class when count + 4 is below that class's capacity. Nothing writes past a
// capacity: an array that would need more than kMaxKeyClass refuses the key (false).
//
// Threads: main thread (the grid's owner).
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/memory/FixedPool.h"

namespace qv {

inline constexpr uint8_t kPooledKeyClasses = 8;
// 32 × 2^12 keys: more than a manager's 65535 records can put in one array.
inline constexpr uint8_t kMaxKeyClass = 12;

constexpr uint32_t KeyCapacity(uint8_t sizeClass) { return 32u << sizeClass; }

class KeyArrayPools {
 public:
  KeyArrayPools();
  KeyArrayPools(const KeyArrayPools&) = delete;
  KeyArrayPools& operator=(const KeyArrayPools&) = delete;

  uint32_t* Alloc(uint8_t sizeClass);
  void Free(uint32_t* keys, uint8_t sizeClass);

 private:
  std::array<CFixedPool, kPooledKeyClasses> pools_;
};

class SortedKeyArray {
 public:
  SortedKeyArray() = default;
  SortedKeyArray(const SortedKeyArray&) = delete;
  SortedKeyArray& operator=(const SortedKeyArray&) = delete;
  ~SortedKeyArray();  // the owner releases the storage first (Release)

  // Inserts at the key's lower bound; false (nothing changed) when no larger class is left or
  // memory ran out.
  bool Insert(uint32_t key, KeyArrayPools& pools);
  // Removes one copy of the key; nothing when absent.
  void Remove(uint32_t key, KeyArrayPools& pools);
  void Release(KeyArrayPools& pools);

  // The keys k with first <= k < end.
  const uint32_t* LowerBound(uint32_t key) const;
  const uint32_t* begin() const { return keys_; }
  const uint32_t* end() const { return keys_ + count_; }
  uint32_t Count() const { return count_; }
  uint8_t SizeClass() const { return sizeClass_; }
  bool HasStorage() const { return keys_ != nullptr; }

 private:
  bool MoveTo(uint8_t sizeClass, KeyArrayPools& pools);

  uint32_t* keys_ = nullptr;
  uint32_t count_ = 0;
  uint8_t sizeClass_ = 0;
};

}  // namespace qv
