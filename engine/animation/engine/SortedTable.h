// Sorted tables keyed by unsigned 32-bit values (name hashes, set handles, qualified ids): the
// animation engine's set and qualified-animation tables and every per-set table.
//
// - SortedPairTable<V>: (key, value) pairs in ascending key order, growing 32 entries at a time.
// - SortedIdArray: keys alone in ascending order, growing 16 at a time. (Named apart from the
//   volume grid's SortedKeyArray: two classes of one name in one program break each other.)
// Both are searched by binary search; an insertion goes after every equal key, so equal keys keep
// their order of arrival and Find answers the first of them. Growth goes through IMemory
// (GrowableArray); a failed allocation answers false and leaves the table as it was. Not
// thread-safe: a table belongs to the thread that owns the engine (the main thread).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/core/memory/GrowableArray.h"

namespace qv {

namespace sorted_table_detail {

// The first index whose key is not below `key` (the count when every key is below it).
template <typename Items, typename KeyOf>
size_t LowerBound(const Items& items, uint32_t key, KeyOf keyOf) {
  size_t low = 0;
  size_t high = items.Count();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (keyOf(items[middle]) < key) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

// The first index whose key is above `key`.
template <typename Items, typename KeyOf>
size_t UpperBound(const Items& items, uint32_t key, KeyOf keyOf) {
  size_t low = 0;
  size_t high = items.Count();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (keyOf(items[middle]) <= key) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

}  // namespace sorted_table_detail

inline constexpr size_t kSortedNotFound = static_cast<size_t>(-1);

template <typename V>
class SortedPairTable {
 public:
  struct Entry {
    uint32_t key;
    V value;
  };

  // The index of the first entry with the key, or kSortedNotFound.
  size_t Find(uint32_t key) const {
    const size_t i = sorted_table_detail::LowerBound(entries_, key, KeyOf);
    return i < entries_.Count() && entries_[i].key == key ? i : kSortedNotFound;
  }
  bool Contains(uint32_t key) const { return Find(key) != kSortedNotFound; }
  // The value of the first entry with the key, or `absent`.
  V Get(uint32_t key, V absent = V()) const {
    const size_t i = Find(key);
    return i == kSortedNotFound ? absent : entries_[i].value;
  }

  // Inserts after every entry with an equal key.
  bool Insert(uint32_t key, V value) {
    const Entry entry{key, value};
    return entries_.Insert(sorted_table_detail::UpperBound(entries_, key, KeyOf), &entry, 1);
  }
  // Removes the entry at `index`, keeping the order.
  void RemoveAt(size_t index) { entries_.RemoveRange(index, 1); }
  // Removes the first entry with the key, keeping the order; false when absent.
  bool Remove(uint32_t key) {
    const size_t i = Find(key);
    if (i == kSortedNotFound) return false;
    RemoveAt(i);
    return true;
  }
  // Moves the last entry into `index`; the table is out of order until Resort.
  void RemoveSwapAt(size_t index) { entries_.RemoveSwap(index); }
  // Puts the entries back in key order (stable: equal keys keep their relative order).
  void Resort() {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.key < b.key; });
  }

  // Empty; the storage is kept for refilling.
  void Clear() { entries_.Resize(0); }
  size_t Count() const { return entries_.Count(); }
  bool IsEmpty() const { return entries_.IsEmpty(); }
  const Entry& operator[](size_t index) const { return entries_[index]; }
  Entry& operator[](size_t index) { return entries_[index]; }
  const Entry* begin() const { return entries_.begin(); }
  const Entry* end() const { return entries_.end(); }

 private:
  static uint32_t KeyOf(const Entry& entry) { return entry.key; }

  GrowableArray<Entry, 32> entries_;
};

class SortedIdArray {
 public:
  size_t Find(uint32_t key) const {
    const size_t i = sorted_table_detail::LowerBound(keys_, key, KeyOf);
    return i < keys_.Count() && keys_[i] == key ? i : kSortedNotFound;
  }
  bool Contains(uint32_t key) const { return Find(key) != kSortedNotFound; }
  bool Insert(uint32_t key) {
    return keys_.Insert(sorted_table_detail::UpperBound(keys_, key, KeyOf), &key, 1);
  }
  // Inserts unless present (true then too).
  bool InsertUnique(uint32_t key) { return Contains(key) || Insert(key); }
  bool Remove(uint32_t key) {
    const size_t i = Find(key);
    if (i == kSortedNotFound) return false;
    keys_.RemoveRange(i, 1);
    return true;
  }

  void Clear() { keys_.Resize(0); }
  size_t Count() const { return keys_.Count(); }
  bool IsEmpty() const { return keys_.IsEmpty(); }
  uint32_t operator[](size_t index) const { return keys_[index]; }
  const uint32_t* begin() const { return keys_.begin(); }
  const uint32_t* end() const { return keys_.end(); }
  // Swaps contents with another array (no allocation).
  void Swap(SortedIdArray& other) {
    GrowableArray<uint32_t, 16> held(static_cast<GrowableArray<uint32_t, 16>&&>(keys_));
    keys_ = static_cast<GrowableArray<uint32_t, 16>&&>(other.keys_);
    other.keys_ = static_cast<GrowableArray<uint32_t, 16>&&>(held);
  }

 private:
  static uint32_t KeyOf(uint32_t key) { return key; }

  GrowableArray<uint32_t, 16> keys_;
};

}  // namespace qv
