#include "engine/world/bubble/BubbleEntryPool.h"

#include <new>

#include "engine/core/memory/EngineMemory.h"

namespace qv {
namespace {

BubbleEntry* EntryOf(RingLink* link) { return static_cast<BubbleEntry*>(static_cast<ListNode<>*>(link)); }

// Small enough that a manager with a handful of objects wastes little, large enough that a big
// scene takes few allocations.
constexpr uint32_t kEntriesPerChunk = 256;
constexpr size_t kCacheLine = 64;

}  // namespace

void BubbleEntryStack::Push(BubbleEntry& entry) {
  if (top_ != nullptr) entry.LinkBefore(*top_);
  top_ = &entry;
}

BubbleEntry* BubbleEntryStack::Pop() {
  BubbleEntry* entry = top_;
  if (entry == nullptr) return nullptr;
  top_ = entry->IsLinked() ? EntryOf(entry->Next()) : nullptr;
  entry->Unlink();
  return entry;
}

struct BubbleEntryPool::Chunk {
  Chunk* next = nullptr;
  BubbleEntry entries[kEntriesPerChunk];
};

BubbleEntryPool::~BubbleEntryPool() {
  while (Chunk* chunk = chunks_) {
    chunks_ = chunk->next;
    chunk->~Chunk();
    EngineFreeAligned(chunk);
  }
}

BubbleEntry* BubbleEntryPool::Take() {
  if (free_.IsEmpty() && !Grow()) return nullptr;
  BubbleEntry* entry = free_.Pop();
  // Whatever the last holder left behind is cleared.
  entry->sphere = {};
  entry->nearBand = 0.0f;
  entry->farBand = std::numeric_limits<float>::max();
  entry->userValue = 0;
  entry->categoryIndex = 0;
  entry->inside = false;
  entry->retired = false;
  return entry;
}

bool BubbleEntryPool::Grow() {
  void* block = EngineAllocAligned(sizeof(Chunk), kCacheLine);
  if (block == nullptr) return false;
  auto* chunk = new (block) Chunk;
  chunk->next = chunks_;
  chunks_ = chunk;
  // Pushed last to first so that they are handed out in address order.
  for (uint32_t i = kEntriesPerChunk; i-- > 0;) free_.Push(chunk->entries[i]);
  return true;
}

}  // namespace qv
