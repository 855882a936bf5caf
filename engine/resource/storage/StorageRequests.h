// Storage requests: the game saves and loads player data (settings, profiles, replays) without
// blocking a frame. It submits numbered requests (write, read, enumerate, delete); one worker
// thread, "StorageRequest", carries them out one at a time against the user folder through the
// file manager, which prefers the online platform's cloud files when there are any.
//
// Contract
// - StorageRequestListMgr owns the requests and the worker. Requests are numbered from 1, run in
//   submission order, one at a time, and go queued (1) -> running (2) -> finished (3). Update hands
//   a finished result back to its request and only then starts the next queued one, so each
//   Update that finds the worker idle starts at most one request.
// - GetResult: unknown id: result 2; not finished: 0; finished: the result code, operation and
//   descriptor, the data of a read (owned by the request until FreeRequest), a copy of the
//   entries of an enumerate. A write's data is freed on the worker once written: its result never
//   carries a data pointer.
// - A request flagged with SetAutoFree is freed as soon as its result arrives; one freed while
//   it runs simply drops its result.
// - The worker starts on the first submission (or StartWorker), never during static
//   initialisation. Shutdown stops and joins it and frees every request; a later submission
//   starts it again.
// - Win32_StorageRequestMgr ("IFileStorageRequestMgr.Default", StorageRequestMgr.h) supplies the
//   four operations (StorageOperations.h): every request refuses names with a ".." component or
//   an absolute path in the folder, the file name or the enumerate filter (result 2); reads are
//   capped at kStorageMaxReadBytes; a write whose data or final close fails reports 2.
//
// Threads: everything here on the main thread; only the operations run on the worker, on the
// worker's own copy of the current request, so the request list is touched by the main thread
// only. The busy flag, under the lock, is the hand-over.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

#include "engine/core/thread/Thread.h"
#include "engine/resource/storage/FileStorageRequestMgr.h"

namespace qv {

inline constexpr uint32_t kStorageMaxReadBytes = 256u << 20;

enum class StorageState : int32_t { None = 0, Queued = 1, Running = 2, Finished = 3 };

struct StorageRequest {
  uint8_t* data = nullptr;  // MemAlloc; the bytes to write or the bytes read
  uint32_t length = 0;      // write: data length + 4; read: requested size, then the size read
  StorageOperation operation = StorageOperation::None;
  StorageState state = StorageState::None;
  char name[kStorageNameSize] = {};
  StorageDescriptor descriptor{};
  int32_t result = 5;  // none yet
  std::vector<StorageEnumEntry> entries;
  uint32_t id = 0;
  bool autoFree = false;

  // Frees the data and the entries.
  void FreeContents();
};

// An operation runs on the worker over its copy of the request and answers the result code.
using StorageOperationFn = int32_t (*)(StorageRequest& request, void* user);

struct StorageOperations {
  StorageOperationFn write = nullptr;
  StorageOperationFn read = nullptr;
  StorageOperationFn enumerate = nullptr;
  StorageOperationFn remove = nullptr;
  void* user = nullptr;
};

class StorageRequestListMgr {
 public:
  StorageRequestListMgr() = default;
  virtual ~StorageRequestListMgr();
  StorageRequestListMgr(const StorageRequestListMgr&) = delete;
  StorageRequestListMgr& operator=(const StorageRequestListMgr&) = delete;

  virtual const char* GetClassName() const { return "StorageRequestListMgr"; }
  virtual void Shutdown();

  // Before the first submission.
  void SetOperations(const StorageOperations& operations) { operations_ = operations; }
  // True when the worker runs (now or already).
  bool StartWorker();
  bool IsWorkerRunning() const { return thread_.IsRunning(); }

  uint32_t SubmitWrite(const void* data, uint32_t length, const char* name, const StorageDescriptor& descriptor);
  uint32_t SubmitRead(const char* name, const StorageDescriptor& descriptor, uint32_t requestedSize);
  uint32_t SubmitEnumerate(const char* nameFilter, const StorageDescriptor& descriptor);
  uint32_t SubmitDelete(const char* name, const StorageDescriptor& descriptor);

  bool Update();
  void GetResult(uint32_t id, StorageRequestResult& out) const;
  void FreeRequest(uint32_t id);
  void SetAutoFree(uint32_t id);
  bool IsBusy() const;

 private:
  static int WorkerMain(void* self);
  void RunWorker();
  StorageRequest& Submit(StorageOperation operation, const char* name, const StorageDescriptor& descriptor);
  StorageRequest* Find(uint32_t id);
  const StorageRequest* Find(uint32_t id) const;
  void TakeFinishedResult();
  void StartNextQueued();

  std::list<StorageRequest> requests_;  // oldest first
  CThread thread_;
  mutable std::mutex lock_;
  CEvent workEvent_;
  CEvent stopEvent_;
  bool busy_ = false;  // under lock_
  StorageOperations operations_;
  StorageRequest current_;  // the worker's copy
  uint32_t lastId_ = 0;
};

}  // namespace qv
