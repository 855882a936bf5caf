/*
 * Keeps a set of object addresses in two forms: table_ answers lookups by linear probing from the
 * slot Slot gives, and marked_ lists the same objects so that Grow and Clear can reach them
 * without scanning the table.
 */
#include "engine/render/visibility/ObjectMarks.h"

namespace qv {

CObjectMarkSet::CObjectMarkSet() { table_.assign(256, nullptr); }

std::size_t CObjectMarkSet::Slot(const CSceneObject* object) const {
  uint64_t h = reinterpret_cast<uintptr_t>(object);
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  // The mask works as a modulo only because the size is a power of two: 256, then doubled.
  return static_cast<std::size_t>(h) & (table_.size() - 1);
}

bool CObjectMarkSet::IsMarked(const CSceneObject* object) const {
  for (std::size_t i = Slot(object);; i = (i + 1) & (table_.size() - 1)) {
    if (table_[i] == object) return true;
    if (table_[i] == nullptr) return false;
  }
}

bool CObjectMarkSet::Mark(const CSceneObject* object) {
  if (object == nullptr) return false;
  // Kept at most half full, so a probe always meets an empty slot.
  if ((marked_.size() + 1) * 2 > table_.size()) Grow();
  std::size_t i = Slot(object);
  for (; table_[i] != nullptr; i = (i + 1) & (table_.size() - 1)) {
    if (table_[i] == object) return false;
  }
  table_[i] = object;
  marked_.push_back(object);
  return true;
}

void CObjectMarkSet::Grow() {
  table_.assign(table_.size() * 2, nullptr);
  for (const CSceneObject* object : marked_) {
    std::size_t i = Slot(object);
    while (table_[i] != nullptr) i = (i + 1) & (table_.size() - 1);
    table_[i] = object;
  }
}

void CObjectMarkSet::Clear() {
  for (const CSceneObject* object : marked_) {
    // Wipes from the home slot to the end of the run, neighbours included; that loses nothing,
    // since each neighbour is in marked_ and goes too.
    for (std::size_t i = Slot(object);; i = (i + 1) & (table_.size() - 1)) {
      if (table_[i] == nullptr) break;
      table_[i] = nullptr;
    }
  }
  marked_.clear();
}

}  // namespace qv
