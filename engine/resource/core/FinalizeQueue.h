// CFinalizeQueue: where loaded data waits until the thread that owns its kind attaches it to its
// handle, and where unlocked data waits to be destroyed by that same thread. The resource manager
// has two (0: the main thread, 1: the render thread).
//
// Contract
// - AddEntry (loader thread, or the thread that reads a bundle), QueueUnload (any thread, under
//   the handle's stripe lock), RemoveEntry and RemoveBundleEntry (any thread) are locked.
// - Finalize, ProcessUnloads and Shutdown belong to the queue's owning thread. A call of Finalize
//   while another pass of the same queue runs (a handler that finalises again from inside its own
//   Finalize, or a second thread) does nothing.
// - Entries are only ever removed by the finaliser, in one move at the end of a pass. A
//   cancellation clears its entry in place (and disposes of what it held), and the pass passes
//   over cleared entries, so the indices a pass walks never shift under it.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>

#include "engine/core/memory/GrowableArray.h"

namespace qv {

class IResourceBundle;
class ResourceHandle;
struct ResourceData;

class CFinalizeQueue {
 public:
  struct Entry {
    ResourceData* data = nullptr;
    IResourceBundle* bundle = nullptr;
    ResourceHandle* handle = nullptr;
    bool IsEmpty() const { return data == nullptr && bundle == nullptr && handle == nullptr; }
  };

  CFinalizeQueue();
  ~CFinalizeQueue();
  CFinalizeQueue(const CFinalizeQueue&) = delete;
  CFinalizeQueue& operator=(const CFinalizeQueue&) = delete;

  // Appends an entry, taking a reference (and a pending request) on the bundle and a reference on
  // the handle when given. False when the entry could not be stored (nothing taken).
  bool AddEntry(ResourceData* data, IResourceBundle* bundle, ResourceHandle* handle);
  // Appends the handle (with a new reference) to the incoming unload list; false when it could
  // not be stored.
  bool QueueUnload(ResourceHandle* handle);
  // Clears the handle's entry: its record is discarded and freed, the handle released (the caller
  // holds another reference). False when the handle has no entry.
  bool RemoveEntry(ResourceHandle* handle);
  // Clears the bundle's first entry: its record (if any) is discarded and freed, the bundle's
  // pending request dropped and the bundle released. False when it has none.
  bool RemoveBundleEntry(IResourceBundle* bundle);

  // Destroys the data of deferred records and of unlocked handles whose data is no longer used.
  void ProcessUnloads();
  // One pass: the unloads, then entries oldest first (those appended meanwhile included) until
  // the queue is done or, with a budget of 0 or more, once `budgetMs` milliseconds have passed
  // after an entry (so a pass finalises at least one entry).
  void Finalize(double budgetMs);
  // The unloads, then every entry is failed: records discarded, handles set failed and released,
  // bundles' pending requests dropped and the bundles released.
  void Shutdown();

  // ---- Diagnostics ----
  size_t CountEntries();    // entries not cleared by a cancellation
  // The next two read the owning thread's lists: call them on that thread.
  size_t CountUnloads();    // handles waiting on the unload lists
  size_t CountDeferred();   // records whose handler has not allowed their destruction yet

 private:
  void RunUnloads();
  void FinalizeEntry(const Entry& entry);
  void DisposeRecord(ResourceData* record);  // destroys and frees, or defers

  std::mutex entryLock_;
  CDynArray<Entry, 128> entries_;
  // Owning thread only.
  PtrArray<ResourceHandle, 32> working_;
  std::mutex unloadLock_;
  PtrArray<ResourceHandle, 32> incoming_;
  // Owning thread only.
  PtrArray<ResourceData, 64> deferred_;
  std::atomic<bool> passRunning_{false};
};

}  // namespace qv
