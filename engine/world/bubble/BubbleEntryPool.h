// Where a manager's entries live: contiguous chunks, so walking a category's rings touches
// neighbouring memory instead of scattered heap blocks, and a removed entry's place is reused.
// Private to this folder. Not thread-safe, like the manager that owns it.
#pragma once

#include <cstdint>

#include "engine/world/bubble/BubbleMgr.h"

namespace qv {

// A last-in first-out pile of entries that sit in no category ring. It is threaded through the
// entries' own ring links (a ring with no head, `top_` being one of its members), so it needs no
// memory of its own and can be built at compile time.
class BubbleEntryStack {
 public:
  constexpr BubbleEntryStack() = default;

  bool IsEmpty() const { return top_ == nullptr; }
  // `entry` must be in no ring.
  void Push(BubbleEntry& entry);
  // Null when empty; the entry returned is in no ring.
  BubbleEntry* Pop();

 private:
  BubbleEntry* top_ = nullptr;
};

class BubbleEntryPool {
 public:
  constexpr BubbleEntryPool() = default;
  // Destroys every entry (unlinking it from whatever ring holds it) and frees the chunks.
  ~BubbleEntryPool();
  BubbleEntryPool(const BubbleEntryPool&) = delete;
  BubbleEntryPool& operator=(const BubbleEntryPool&) = delete;

  // A fresh entry in no ring; null when memory ran out.
  BubbleEntry* Take();
  // Gives back an entry in no ring; its place is handed out again by a later Take.
  void Give(BubbleEntry& entry) { free_.Push(entry); }

 private:
  struct Chunk;
  bool Grow();

  Chunk* chunks_ = nullptr;
  BubbleEntryStack free_;
};

}  // namespace qv
