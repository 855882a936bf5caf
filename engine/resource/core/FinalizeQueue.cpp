/*
 * Attaches loaded records to their handles and destroys the data of unlocked ones, in passes run
 * by the queue's owning thread. Other threads append entries and unloads under two separate locks,
 * and each stored item holds its own references. A pass takes items out under the lock, calls
 * handlers with no queue lock held, then gives the references back. Finalize and Shutdown run the
 * unloads first, and the three kinds of pass share one flag, so they never overlap.
 */
#include "engine/resource/core/FinalizeQueue.h"

#include <utility>

#include "engine/core/platform/Platform.h"
#include "engine/resource/core/ResourceBundleInterface.h"
#include "engine/resource/core/ResourceData.h"
#include "engine/resource/core/ResourceHandle.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

// Marks a pass of one queue, so that a nested or concurrent pass of the same queue does nothing.
class PassGuard {
 public:
  explicit PassGuard(std::atomic<bool>& running) : running_(running) {
    bool expected = false;
    // Only the caller that turns the flag from false to true owns the pass. The acquire here pairs
    // with the release in the destructor, so a new pass sees the lists as the last one left them.
    owned_ = running_.compare_exchange_strong(expected, true, std::memory_order_acquire);
  }
  ~PassGuard() {
    if (owned_) running_.store(false, std::memory_order_release);
  }
  PassGuard(const PassGuard&) = delete;
  PassGuard& operator=(const PassGuard&) = delete;
  bool Owned() const { return owned_; }

 private:
  std::atomic<bool>& running_;
  bool owned_ = false;
};

// For records withdrawn before finalisation; a record that has been finalised goes through Destroy
// instead.
void DiscardAndFree(ResourceData* record) {
  if (record == nullptr) return;
  record->Discard();
  ResourceData::Free(record);
}

// Undoes what AddEntry took. The request is dropped first because the release may be the last one.
void DropBundle(IResourceBundle* bundle) {
  if (bundle == nullptr) return;
  bundle->DropPendingRequest();
  bundle->Release();
}

}  // namespace

CFinalizeQueue::CFinalizeQueue() {
  entries_.Reserve(128);
  working_.Reserve(256);
  incoming_.Reserve(256);
  deferred_.Reserve(128);
}

CFinalizeQueue::~CFinalizeQueue() {
  // Whatever the owner left: the handles' references go back; records whose handler still
  // refuses their destruction are let go without it.
  for (ResourceHandle* handle : working_) handle->Release();
  for (ResourceHandle* handle : incoming_) handle->Release();
  for (ResourceData* record : deferred_) ResourceData::Free(record);
  for (const Entry& entry : entries_) {
    DiscardAndFree(entry.data);
    if (entry.handle != nullptr) entry.handle->Release();
  }
}

bool CFinalizeQueue::AddEntry(ResourceData* data, IResourceBundle* bundle, ResourceHandle* handle) {
  std::lock_guard<std::mutex> guard(entryLock_);
  if (!entries_.PushBack(Entry{data, bundle, handle})) return false;
  // Taken before the lock is left, so the finaliser never sees the entry without them.
  if (bundle != nullptr) {
    bundle->AddPendingRequest();
    bundle->AddRef();
  }
  if (handle != nullptr) handle->AddRef();
  return true;
}

bool CFinalizeQueue::QueueUnload(ResourceHandle* handle) {
  std::lock_guard<std::mutex> guard(unloadLock_);
  // Duplicates are not looked for: a handle queued twice has two list entries, each with its own
  // reference.
  if (!incoming_.PushBack(handle)) return false;
  handle->AddRef();
  return true;
}

bool CFinalizeQueue::RemoveEntry(ResourceHandle* handle) {
  if (handle == nullptr) return false;
  Entry removed;
  {
    std::lock_guard<std::mutex> guard(entryLock_);
    Entry* found = nullptr;
    for (Entry& entry : entries_) {
      if (entry.handle == handle) {
        found = &entry;
        break;
      }
    }
    if (found == nullptr) return false;
    // Copied out so that the record's handler and the releases below run without entryLock_.
    // Unlike RemoveBundleEntry, this leaves the handle's own data state untouched.
    removed = *found;
    *found = Entry{};  // cleared in place: only the finaliser removes entries
  }
  DiscardAndFree(removed.data);
  DropBundle(removed.bundle);
  handle->Release();
  return true;
}

// Takes one entry per call, so a bundle with several entries needs a call for each.
bool CFinalizeQueue::RemoveBundleEntry(IResourceBundle* bundle) {
  if (bundle == nullptr) return false;
  Entry removed;
  {
    std::lock_guard<std::mutex> guard(entryLock_);
    Entry* found = nullptr;
    for (Entry& entry : entries_) {
      if (entry.bundle == bundle) {
        found = &entry;
        break;
      }
    }
    if (found == nullptr) return false;
    removed = *found;
    *found = Entry{};
  }
  DiscardAndFree(removed.data);
  if (removed.handle != nullptr) {
    removed.handle->SetData(nullptr);
    removed.handle->Release();
  }
  DropBundle(bundle);
  return true;
}

void CFinalizeQueue::ProcessUnloads() {
  PassGuard pass(passRunning_);
  if (!pass.Owned()) return;
  RunUnloads();
}

void CFinalizeQueue::RunUnloads() {
  // Records whose handler refused their destruction before, in order.
  size_t kept = 0;
  // Kept records slide down over the destroyed ones: with A, B, C waiting and only B ready, A
  // stays at 0, C moves to 1 and the list is cut to 2.
  for (size_t i = 0; i < deferred_.Count(); ++i) {
    ResourceData* record = deferred_[i];
    if (record->CanRelease()) {
      record->Destroy();
      ResourceData::Free(record);
    } else {
      deferred_[kept++] = record;
    }
  }
  deferred_.Resize(kept);

  {
    std::lock_guard<std::mutex> guard(unloadLock_);
    // If the insert fails, incoming_ keeps its handles for the next pass. The handles are
    // processed only after this lock is left, since QueueUnload takes it while holding a stripe
    // lock.
    if (!incoming_.IsEmpty() && working_.Insert(working_.Count(), incoming_.Data(), incoming_.Count())) {
      incoming_.Resize(0);
    }
  }

  kept = 0;
  for (size_t i = 0; i < working_.Count(); ++i) {
    ResourceHandle* handle = working_[i];
    ResourceData* record = nullptr;
    // On false the handle keeps its place and its reference. On true the record is now ours, or
    // null when there was nothing to unload.
    if (!handle->TakeDataForUnload(record)) {
      working_[kept++] = handle;  // still in use: next pass
      continue;
    }
    if (record != nullptr) DisposeRecord(record);
    handle->Release();
  }
  working_.Resize(kept);
}

void CFinalizeQueue::DisposeRecord(ResourceData* record) {
  if (record->CanRelease()) {
    record->Destroy();
    ResourceData::Free(record);
  } else if (!deferred_.PushBack(record)) {
    GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                 "resources: out of memory, an unloaded resource is never destroyed\n");
  }
}

void CFinalizeQueue::Finalize(double budgetMs) {
  PassGuard pass(passRunning_);
  if (!pass.Owned()) return;
  // The clock starts before the unloads, so they use up budget too: with 2 ms allowed and 3 ms
  // spent on unloads, one entry is still finalised and then the pass stops. A negative budget
  // never stops it.
  const int64_t start = GetPerformanceCounter();
  RunUnloads();
  size_t next = 0;
  for (;;) {
    Entry entry;
    {
      std::lock_guard<std::mutex> guard(entryLock_);
      if (next >= entries_.Count()) break;
      entry = entries_[next];
      // Emptied as it is taken, so a cancellation on another thread can no longer find the entry
      // and dispose of its record a second time.
      entries_[next] = Entry{};
      ++next;
    }
    if (entry.IsEmpty()) continue;  // withdrawn by a cancellation
    FinalizeEntry(entry);
    if (budgetMs >= 0.0 && PerfCountsToMilliseconds(start, GetPerformanceCounter()) >= budgetMs) break;
  }
  std::lock_guard<std::mutex> guard(entryLock_);
  // Removes the slots walked, cleared ones included; entries beyond next move to the front for the
  // next pass.
  entries_.RemoveRange(0, next);
}

void CFinalizeQueue::FinalizeEntry(const Entry& entry) {
  if (entry.handle != nullptr) {
    ResourceData* record = entry.data;
    if (record == nullptr || record->data == nullptr || !record->Finalize(entry.handle->GetName())) {
      // A handler whose Finalize fails has disposed of its data itself.
      ResourceData::Free(record);
      entry.handle->SetData(nullptr);
    } else if (!entry.handle->SetData(record)) {
      // The handle no longer waits for this data (unlocked, or its previous data stays).
      record->Destroy();
      ResourceData::Free(record);
    }
  } else {
    DiscardAndFree(entry.data);
    // An entry without a handle marks a bundle whose file has been read. One that has left the
    // loading state meanwhile is not completed; the entry's reference keeps the bundle alive
    // through the call.
    if (entry.bundle != nullptr && entry.bundle->GetState() == IResourceBundle::kLoading) entry.bundle->Complete();
  }
  DropBundle(entry.bundle);
  if (entry.handle != nullptr) entry.handle->Release();
}

void CFinalizeQueue::Shutdown() {
  PassGuard pass(passRunning_);
  if (!pass.Owned()) return;
  RunUnloads();
  CDynArray<Entry, 128> left;
  {
    std::lock_guard<std::mutex> guard(entryLock_);
    // Moved out whole so the entries are failed without the lock. Cleared entries pass through the
    // loop harmlessly, as each member is checked for null.
    left = std::move(entries_);
    entries_.Reserve(128);
  }
  for (const Entry& entry : left) {
    DiscardAndFree(entry.data);
    if (entry.handle != nullptr) {
      entry.handle->SetData(nullptr);
      entry.handle->Release();
    }
    DropBundle(entry.bundle);
  }
}

size_t CFinalizeQueue::CountEntries() {
  std::lock_guard<std::mutex> guard(entryLock_);
  size_t count = 0;
  for (const Entry& entry : entries_) {
    // An entry that a running pass has already taken is not counted either, because its slot is
    // empty by then.
    if (!entry.IsEmpty()) ++count;
  }
  return count;
}

size_t CFinalizeQueue::CountUnloads() {
  std::lock_guard<std::mutex> guard(unloadLock_);
  return incoming_.Count() + working_.Count();
}

size_t CFinalizeQueue::CountDeferred() { return deferred_.Count(); }

}  // namespace qv
