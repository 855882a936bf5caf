/*
 * Numbers objects per key by their position in an append-only list, so an index stays valid until
 * Clear. Register finds or makes the key's entry, searches the used slots for the object and
 * appends it only when it is new. The entry's used count alone tells which slots hold objects, and
 * it is raised last. Register and Clear hold the lock throughout, and FindEntry relies on its
 * caller holding it.
 */
#include "engine/render/instances/NamedInstanceTable.h"

#include <algorithm>
#include <new>

#include "engine/core/memory/EngineMemory.h"

namespace qv {

CNamedInstanceTable::~CNamedInstanceTable() { Clear(); }

CNamedInstanceTable::KeyEntry* CNamedInstanceTable::FindEntry(uint32_t key) const {
  for (KeyEntry& entry : buckets_[key % kBucketCount]) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

int32_t CNamedInstanceTable::Register(uint32_t key, uint32_t object) {
  std::lock_guard guard(lock_);
  KeyEntry* entry = FindEntry(key);
  if (entry == nullptr) {
    // A new entry starts with used at 0, so its first object goes inline and needs no second
    // allocation; no empty entry is left behind by a failure.
    void* block = MemAlloc(sizeof(KeyEntry));
    if (block == nullptr) return -1;
    entry = new (block) KeyEntry();
    entry->key = key;
    buckets_[key % kBucketCount].PushFront(*entry);
  }

  // Slots are walked in index order; only the used ones hold objects.
  const uint32_t used = entry->used;
  uint32_t index = 0;
  for (const uint32_t inlineEnd = std::min(used, kEntrySlots); index < inlineEnd; ++index) {
    if (entry->slots[index] == object) return static_cast<int32_t>(index);
  }
  Chunk* last = nullptr;
  // With used at 20, index enters at 3, the first chunk supplies 14 slots and the second the
  // remaining 3. The loop leaves the tail chunk in last for the append below.
  for (Chunk* chunk = entry->chunks; chunk != nullptr && index < used; chunk = chunk->next) {
    last = chunk;
    const uint32_t filled = std::min(used - index, kChunkSlots);
    for (uint32_t slot = 0; slot < filled; ++slot) {
      if (chunk->slots[slot] == object) return static_cast<int32_t>(index + slot);
    }
    index += filled;
  }

  // A new object takes the first free position: `used`.
  if (used >= kMaxNamedInstances) return -1;
  if (used < kEntrySlots) {
    // For example, used 16 goes to slot 13 of the first chunk, while used 17 gives (17 - 3) % 14 =
    // 0 and needs a new chunk.
    entry->slots[used] = object;
  } else if ((used - kEntrySlots) % kChunkSlots != 0) {
    last->slots[(used - kEntrySlots) % kChunkSlots] = object;
  } else {
    auto* chunk = static_cast<Chunk*>(MemAlloc(sizeof(Chunk)));
    if (chunk == nullptr) return -1;
    chunk->slots[0] = object;
    chunk->next = nullptr;
    (last != nullptr ? last->next : entry->chunks) = chunk;
  }
  entry->used = used + 1;
  return static_cast<int32_t>(used);
}

void CNamedInstanceTable::Clear() {
  std::lock_guard guard(lock_);
  for (auto& bucket : buckets_) {
    while (KeyEntry* entry = bucket.First()) {
      for (Chunk* chunk = entry->chunks; chunk != nullptr;) {
        // The link is read before the chunk that holds it is freed.
        Chunk* next = chunk->next;
        MemFree(chunk);
        chunk = next;
      }
      // The entry leaves its ring while its links are still alive, so First moves on to the next
      // one.
      bucket.Remove(*entry);
      entry->~KeyEntry();
      MemFree(entry);
    }
  }
}

CNamedInstanceTable& GetNamedInstanceTable() {
  // Never destroyed: loader threads and exit handlers may still register while statics go away.
  static CNamedInstanceTable* const table = new CNamedInstanceTable();
  return *table;
}

}  // namespace qv
