// CAnimationData and its table: one entry per data-set id in 1024 hash buckets (id & 0x3ff), each
// entry holding the id, a reference count, the accepted data block (null until loaded), its size,
// a generation that changes whenever the block is replaced or freed, and its listeners.
//
// Lifetime: an entry exists from the first lookup or listener registration of its id (empty) and
// leaves the table when a Release brings its count to 0. Accepted data takes one reference, every
// listener one, every plan one.
//
// Accepting data: the block is validated as a whole first (AnixData.h); a refused block is freed.
// Replacing data tells the listeners it goes away before the new block is in, then that the new
// one arrived.
//
// Threads: everything on the main thread, except WithData, which evaluations call from any
// thread. Changes to the buckets and to an entry's block take the table's lock exclusively,
// WithData takes it shared for the time it reads the block, so a block is never freed while an
// evaluation reads it.
#pragma once

#include <cstdint>
#include <shared_mutex>
#include <vector>

#include "engine/animation/engineanim/AnixData.h"
#include "engine/animation/engineanim/EngineAnimation.h"
#include "engine/core/memory/IntrusiveRing.h"

namespace qv {

struct AnimationDataBucketTag;

class CAnimationData : public ListNode<AnimationDataBucketTag> {
 public:
  explicit CAnimationData(uint32_t id) : id_(id) {}
  ~CAnimationData();
  CAnimationData(const CAnimationData&) = delete;
  CAnimationData& operator=(const CAnimationData&) = delete;

  uint32_t Id() const { return id_; }
  uint32_t RefCount() const { return refs_; }
  bool HasData() const { return data_ != nullptr; }
  const uint8_t* Data() const { return data_; }
  uint32_t DataSize() const { return size_; }
  uint32_t Generation() const { return generation_; }
  AnixDataView View() const { return AnixDataView(data_, size_); }
  const std::vector<IAnimationDataListener*>& Listeners() const { return listeners_; }

 private:
  friend class CAnimationDataTable;

  uint32_t id_;
  uint32_t refs_ = 0;
  uint8_t* data_ = nullptr;  // MemAlloc'd, owned
  uint32_t size_ = 0;
  uint32_t generation_ = 1;
  std::vector<IAnimationDataListener*> listeners_;
};

class CAnimationDataTable {
 public:
  static constexpr uint32_t kBucketCount = 1024;

  CAnimationDataTable() = default;
  // Destroys every entry (listeners dropped, data freed).
  ~CAnimationDataTable();
  CAnimationDataTable(const CAnimationDataTable&) = delete;
  CAnimationDataTable& operator=(const CAnimationDataTable&) = delete;

  CAnimationData* Find(uint32_t id) const;
  // Null only when no memory is had.
  CAnimationData* FindOrCreate(uint32_t id);
  void AddRef(CAnimationData& entry) { ++entry.refs_; }
  // At 0 the entry leaves the table and is destroyed.
  void Release(CAnimationData* entry);

  // Takes the block (MemAlloc'd) in every case. Valid "ANIX" data of version 30: it becomes its
  // id's data (the old block freed), the entry gains one reference, listeners hear of it, and the
  // entry is answered. Otherwise the block is freed, *why says what was wrong and null is answered.
  CAnimationData* Accept(uint8_t* block, uint32_t size, const char** why = nullptr);
  // Tells the listeners the data goes away and frees the block (when the entry still holds the
  // data of `generation`, the generation the accept left; another file of the same id may have
  // replaced it since), then drops the reference the accept took. The generation, not the block's
  // address, tells them apart: a later file's block may lie where a freed one did.
  void ReleaseAccepted(CAnimationData* entry, uint32_t generation);

  // Listener entries; AddListener takes a reference, RemoveListener (false when not listening)
  // drops one.
  bool AddListener(CAnimationData& entry, IAnimationDataListener* listener);
  bool RemoveListener(CAnimationData* entry, IAnimationDataListener* listener);

  // Under the shared lock: calls fn(entry's view) when the id's entry holds the data of the
  // generation. False (fn not called) otherwise.
  template <typename Fn>
  bool WithData(uint32_t id, uint32_t generation, Fn&& fn) const {
    std::shared_lock lock(lock_);
    const CAnimationData* entry = Find(id);
    if (entry == nullptr || entry->data_ == nullptr || entry->generation_ != generation) return false;
    fn(entry->View());
    return true;
  }

  uint32_t EntryCount() const { return entryCount_; }

 private:
  enum class Notice { kArrived, kGoingAway };
  // Tells every listener (a copy of the list, so listeners may remove themselves); the entry is
  // held meanwhile.
  void Notify(CAnimationData& entry, Notice notice);
  // Frees the entry's block (exclusive lock) and moves its generation on.
  void DropData(CAnimationData& entry);

  mutable std::shared_mutex lock_;
  IntrusiveList<CAnimationData, AnimationDataBucketTag> buckets_[kBucketCount];
  uint32_t entryCount_ = 0;
};

}  // namespace qv
