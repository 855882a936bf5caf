/*
 * Keeps one reference-counted entry per id and moves data blocks in and out of it while telling
 * its listeners. Accept validates a block, gets the entry through FindOrCreate, withdraws any
 * older block with Notify and DropData, then installs the new one; ReleaseAccepted undoes one
 * Accept. The lock is held just for the pointer changes: listeners run and memory is freed outside
 * it, and Notify must be called without it because the Release at its end may take it.
 */
#include "engine/animation/engineanim/AnimationDataTable.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "engine/animation/engineanim/AnixFormat.h"
#include "engine/core/memory/EngineMemory.h"

namespace qv {

CAnimationData::~CAnimationData() { MemFree(data_); }

CAnimationDataTable::~CAnimationDataTable() {
  for (auto& bucket : buckets_) {
    while (CAnimationData* entry = bucket.First()) {
      bucket.Remove(*entry);
      delete entry;
    }
  }
}

CAnimationData* CAnimationDataTable::Find(uint32_t id) const {
  // The mask picks a bucket because the bucket count is a power of two: id 0x1403 lands in bucket
  // 3. No lock is taken here, since WithData calls this while already holding it shared.
  for (CAnimationData& entry : buckets_[id & (kBucketCount - 1)]) {
    if (entry.id_ == id) return &entry;
  }
  return nullptr;
}

CAnimationData* CAnimationDataTable::FindOrCreate(uint32_t id) {
  if (CAnimationData* entry = Find(id)) return entry;
  auto* entry = new (std::nothrow) CAnimationData(id);
  if (entry == nullptr) return nullptr;
  std::unique_lock lock(lock_);
  buckets_[id & (kBucketCount - 1)].PushBack(*entry);
  ++entryCount_;
  return entry;
}

void CAnimationDataTable::Release(CAnimationData* entry) {
  if (entry == nullptr) return;
  // The test keeps a count of 0 from wrapping, so releasing an entry nobody ever referenced
  // destroys it too.
  if (entry->refs_ > 0) --entry->refs_;
  if (entry->refs_ != 0) return;
  {
    std::unique_lock lock(lock_);
    IntrusiveList<CAnimationData, AnimationDataBucketTag>::Remove(*entry);
    --entryCount_;
  }
  delete entry;
}

void CAnimationDataTable::Notify(CAnimationData& entry, Notice notice) {
  if (entry.listeners_.empty()) return;
  const std::vector<IAnimationDataListener*> listeners = entry.listeners_;
  const uint32_t id = entry.id_;
  // A listener that removes itself drops a reference; this one keeps the entry alive until the
  // loop is done.
  ++entry.refs_;
  for (IAnimationDataListener* listener : listeners) {
    // A listener removed by an earlier one is not told any more.
    if (std::find(entry.listeners_.begin(), entry.listeners_.end(), listener) == entry.listeners_.end()) continue;
    if (notice == Notice::kArrived) listener->OnDataArrived(id);
    else listener->OnDataGoingAway(id);
  }
  Release(&entry);
}

void CAnimationDataTable::DropData(CAnimationData& entry) {
  uint8_t* old = nullptr;
  {
    std::unique_lock lock(lock_);
    old = entry.data_;
    entry.data_ = nullptr;
    entry.size_ = 0;
    // An entry starts at generation 1, so a first Accept leaves 2 and a replacement passes through
    // 3 to 4. A holder of 2 then no longer matches.
    ++entry.generation_;
  }
  MemFree(old);
}

CAnimationData* CAnimationDataTable::Accept(uint8_t* block, uint32_t size, const char** why) {
  const char* reason = nullptr;
  if (!ValidateAnixData(block, size, &reason)) {
    MemFree(block);
    if (why != nullptr) *why = reason;
    return nullptr;
  }
  CAnimationData* entry = FindOrCreate(LoadU32(block + kAnixIdAt));
  if (entry == nullptr) {
    MemFree(block);
    if (why != nullptr) *why = "out of memory";
    return nullptr;
  }
  ++entry->refs_;  // the data's reference, also holding the entry while listeners run
  if (entry->data_ != nullptr) {
    Notify(*entry, Notice::kGoingAway);
    DropData(*entry);
  }
  {
    std::unique_lock lock(lock_);
    entry->data_ = block;
    entry->size_ = size;
    ++entry->generation_;
  }
  Notify(*entry, Notice::kArrived);
  if (why != nullptr) *why = nullptr;
  return entry;
}

void CAnimationDataTable::ReleaseAccepted(CAnimationData* entry, uint32_t generation) {
  if (entry == nullptr) return;
  // When the data was replaced, only the reference is dropped: each Accept took its own.
  if (entry->data_ != nullptr && entry->generation_ == generation) {
    Notify(*entry, Notice::kGoingAway);
    DropData(*entry);
  }
  Release(entry);
}

bool CAnimationDataTable::AddListener(CAnimationData& entry, IAnimationDataListener* listener) {
  entry.listeners_.push_back(listener);
  ++entry.refs_;
  return true;
}

bool CAnimationDataTable::RemoveListener(CAnimationData* entry, IAnimationDataListener* listener) {
  if (entry == nullptr) return false;
  const auto it = std::find(entry->listeners_.begin(), entry->listeners_.end(), listener);
  if (it == entry->listeners_.end()) return false;
  // The erase comes first because Release may destroy the entry and its list.
  entry->listeners_.erase(it);
  Release(entry);
  return true;
}

}  // namespace qv
