// ResourceHandle: the counted, named record of one resource in the process-wide handle table,
// and ResourceHandleRef, the holder of one reference. Holders lock a handle to have its data
// loaded (on the loader thread) and finalised (on the thread that owns its kind), unlock it to let
// the data be unloaded, and take a use on the data while they read it.
//
// State (flags) and lock count, as the operations below change them:
//   created: no data, flags 0.
//   first lock without data: LoadRequested, a load request is queued.
//   loaded and finalised: Loaded (data attached, size set), or Loaded|Failed without data.
//   last unlock: with data, UnloadQueued (the unload pass detaches and destroys the data once no
//   use is left; a new lock before the pass cancels it); without data, Loaded and Failed are
//   cleared and a pending request is withdrawn.
//   last reference gone: the handle leaves the table.
// A failed handle stays failed while it is locked; a full unlock and a new lock retry the load.
//
// Threads and locks
// - Any thread may use a handle it holds a reference on. The data pointer, lock count, flags and
//   data size change only under the handle's stripe lock (one of 32, by name hash); the flags and
//   the data size may be read without it.
// - Lock order: the table lock, a stripe lock, then the resource manager's locks. The reference
//   count is atomic; it drops from 1 to 0 only under the table lock, which removes the handle in
//   the same step, so a lookup can never hand out a handle that is being freed.
// - Release is never called while the caller holds a stripe lock (it may take the table lock).
#pragma once

#include <atomic>
#include <cstdint>

namespace qv {

class IStreamIn;
struct ResourceData;
class ResourceHandleTable;

// Link of a handle in its bucket's ring (the table's business).
struct ResourceBucketLink {
  ResourceBucketLink* next = this;
  ResourceBucketLink* prev = this;
};

class ResourceHandle : private ResourceBucketLink {
 public:
  // Flag values.
  static constexpr uint16_t kLoadRequested = 1;  // a load is queued or in progress
  static constexpr uint16_t kUnloadQueued = 2;   // the data waits on its queue's unload list
  static constexpr uint16_t kLoaded = 4;         // the load finished, with or without data
  static constexpr uint16_t kFailed = 8;         // the load finished without data

  ResourceHandle(const ResourceHandle&) = delete;
  ResourceHandle& operator=(const ResourceHandle&) = delete;

  // ---- References ----
  void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  // The last release unlinks the handle from the table and frees it.
  void Release();

  // ---- Locks ----
  // Takes a reference and a lock. True when the caller must queue a load: the lock count was 0
  // and neither data nor a pending load exists (LoadRequested is then set). A first lock with data
  // attached cancels a queued unload.
  bool Lock();
  // Lock, and the load request when Lock asks for one.
  void LockAndQueue();
  // Forces a load from `stream` (which the request owns from now on, also on failure): takes a
  // reference and a lock, queues an unload of the attached data and a load request.
  void LockForLoad(IStreamIn* stream);
  // Gives back a lock and its reference. The last lock queues the unload of attached data, or
  // without data clears Loaded and Failed; either way a pending load is withdrawn. An unlock of a
  // handle that holds no lock does nothing.
  void Unlock();
  // Queues an unload of the attached data; when the handle is locked and no load is pending,
  // queues a new load.
  void Reload();
  // With data attached: a use on it (release with ReleaseData) and the data object. Otherwise
  // RequestLoad and null.
  void* AcquireData();
  // Ends a use taken with AcquireData; nothing without data or without a use.
  void ReleaseData();
  // When the resource manager accepts requests and nobody holds a lock, the manager locks and
  // queues the handle on the caller's behalf until CResourceMgr::UnlockQueued.
  void RequestLoad();

  // ---- Data (the resource manager's side) ----
  // Attaches a loaded record (null: the load failed). Succeeds only while a load is pending and
  // no data is attached; a record refused because the previous data is still attached clears
  // LoadRequested and UnloadQueued, so the handle keeps that data. False when refused; the caller
  // still owns the record.
  bool SetData(ResourceData* record);
  // The unload pass: true when it is done with this handle. `out` receives the detached record
  // (or null when no unload was queued); false while the data is still in use.
  bool TakeDataForUnload(ResourceData*& out);

  // ---- Queries ----
  bool IsLoaded() const { return (GetFlags() & kLoaded) != 0; }
  uint16_t GetFlags() const { return flags_.load(std::memory_order_acquire); }
  uint32_t GetDataSize() const { return dataSize_.load(std::memory_order_relaxed); }
  const char* GetName() const { return name_; }
  uint32_t GetNameHash() const { return hash_; }
  int32_t GetRefCount() const { return refs_.load(std::memory_order_relaxed); }
  uint32_t GetLockCount() const;
  // The attached data object without taking a use: only safe where no unload pass can run
  // meanwhile (the main thread, for kinds of the main finalisation queue).
  void* PeekData() const;

 private:
  friend class ResourceHandleTable;

  ResourceHandle(char* name, uint32_t hash) : hash_(hash), name_(name) {}
  ~ResourceHandle() = default;

  // These run under the stripe lock.
  bool LockLocked();
  void QueueUnloadLocked();
  // Queues a load request for a handle that has LoadRequested; when it cannot be stored the load
  // ends as failed (or, with data attached, the handle keeps that data).
  void QueueLoadLocked(IStreamIn* stream);
  void SetFlagsLocked(uint16_t flags) { flags_.store(flags, std::memory_order_release); }
  // The loader's own lock on a handle whose request it took: false (nothing taken) when the
  // request was withdrawn meanwhile.
  bool LockForLoader();
  // Locks a handle nobody holds a lock on, queueing its load when needed; false when it was
  // already locked.
  bool LockIfUnlocked();
  friend class CResourceMgr;

  ResourceData* data_ = nullptr;
  const uint32_t hash_;
  char* const name_;
  std::atomic<int32_t> refs_{1};
  uint32_t lockCount_ = 0;
  std::atomic<uint16_t> flags_{0};
  std::atomic<uint32_t> dataSize_{0};
};

// One reference on a handle (or none).
class ResourceHandleRef {
 public:
  ResourceHandleRef() = default;
  ~ResourceHandleRef() { Reset(); }
  ResourceHandleRef(const ResourceHandleRef&) = delete;
  ResourceHandleRef& operator=(const ResourceHandleRef&) = delete;
  ResourceHandleRef(ResourceHandleRef&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  ResourceHandleRef& operator=(ResourceHandleRef&& other) noexcept;

  // Nothing when the handle is the one held; otherwise references it and releases the old one.
  void Assign(ResourceHandle* handle);
  // Holds a reference the caller already took (the old one is released).
  void Adopt(ResourceHandle* handle);
  // Releases and clears.
  void Reset();
  // Hands the reference to the caller and clears.
  ResourceHandle* Detach();

  ResourceHandle* Get() const { return handle_; }
  ResourceHandle* operator->() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  ResourceHandle* handle_ = nullptr;
};

}  // namespace qv
