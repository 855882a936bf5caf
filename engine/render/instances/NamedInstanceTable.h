// The named-instance table: gives every object that registers under a 32-bit key (a name hash or
// another 32-bit value) a small, stable index among the objects registered under that key. The
// first object of a key gets 0, the next 1, and so on; an object registering again gets its old
// index back. Prefab parts, world-client instances, world models and portals number their
// instances with it, so that the collision side and the render side of one named thing agree on
// its index without talking to each other.
//
// Who calls it, on which thread
// - Register: the resource loader thread (world collision data, through ICollisionNameRegistry)
//   and the render thread (render data finalised there). Any thread: every operation takes the
//   table's one lock.
// - Clear: the renderer's stop, after which every key numbers from 0 again. Indices handed out
//   before a Clear mean nothing afterwards.
// - GetNamedInstanceTable: the process table, made on first use and never destroyed, so a loader
//   that registers during exit still finds a live table.
//
// Layout: 32 buckets chosen by key & 31, each a ring of key entries; an entry holds its first 3
// objects inline and the rest in a chain of chunks of 14, so index i lives in the entry when
// i < 3 and else in chunk (i - 3) / 14 at slot (i - 3) % 14. Each entry keeps the count of slots
// it has used, so every 32-bit object value, 0xFFFFFFFF included, is an ordinary object.
//
// Failure: Register answers -1 when memory runs out (the table is left as it was) and when the
// key already holds kMaxNamedInstances objects; the largest index is therefore 0xFFFE and a
// 16-bit 0xFFFF never names an instance. Objects are never unregistered one by one.
#pragma once

#include <cstdint>
#include <mutex>

#include "engine/core/memory/IntrusiveRing.h"
#include "engine/resource/objres/CollisionElement.h"

namespace qv {

// Objects one key can number (indices 0 .. 65,534).
inline constexpr uint32_t kMaxNamedInstances = 65535;

class CNamedInstanceTable final : public ICollisionNameRegistry {
 public:
  static constexpr uint32_t kBucketCount = 32;
  static constexpr uint32_t kEntrySlots = 3;
  static constexpr uint32_t kChunkSlots = 14;

  CNamedInstanceTable() = default;
  ~CNamedInstanceTable();
  CNamedInstanceTable(const CNamedInstanceTable&) = delete;
  CNamedInstanceTable& operator=(const CNamedInstanceTable&) = delete;

  // The object's index under the key (its old one when it registered before), or -1 (see the
  // contract above).
  int32_t Register(uint32_t key, uint32_t object) override;
  // Forgets every key: each numbers from 0 again.
  void Clear();

 private:
  struct Chunk {
    uint32_t slots[kChunkSlots];
    Chunk* next;
  };
  struct KeyEntry : ListNode<KeyEntry> {
    uint32_t key = 0;
    uint32_t used = 0;  // slots taken, in index order
    Chunk* chunks = nullptr;
    uint32_t slots[kEntrySlots] = {};
  };

  KeyEntry* FindEntry(uint32_t key) const;

  std::mutex lock_;
  IntrusiveList<KeyEntry, KeyEntry> buckets_[kBucketCount];
};

// The process table (see the contract above).
CNamedInstanceTable& GetNamedInstanceTable();

}  // namespace qv
