// The request list, the hand-over to the worker and the worker loop.

#include <cstring>
#include <limits>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/string/Strings.h"
#include "engine/resource/storage/StorageRequests.h"

namespace qv {

// Queues storage requests and runs them one at a time on a single worker thread. A submitted
// request waits in requests_ until Update copies the oldest queued one into current_, raises busy_
// and signals the worker; a later Update moves the outcome back into the list, where GetResult
// reads it until the request is freed. busy_, guarded by lock_, decides who may touch current_:
// the worker while it is true, the updating thread otherwise. No queued request starts without an
// Update call.
void StorageRequest::FreeContents() {
  MemFree(data);
  data = nullptr;
  std::vector<StorageEnumEntry>().swap(entries);
}

// The worker is joined here, before the events, lock and list it uses are destroyed.
StorageRequestListMgr::~StorageRequestListMgr() { StorageRequestListMgr::Shutdown(); }

bool StorageRequestListMgr::StartWorker() {
  if (thread_.IsRunning()) return true;
  stopEvent_.Reset();
  // The design asks for a 64 KB stack; CThread raises every stack to its own minimum.
  return thread_.Start(&WorkerMain, this, "StorageRequest", 2, 64 * 1024);
}

void StorageRequestListMgr::Shutdown() {
  // The stop is raised before the wake-up, so a worker woken by workEvent_ is sure to see it. An
  // operation already running is completed first, and Join waits for it.
  stopEvent_.Set();
  workEvent_.Set();
  if (thread_.IsRunning()) thread_.Join();
  workEvent_.Reset();
  stopEvent_.Reset();
  {
    std::lock_guard<std::mutex> hold(lock_);
    // A worker that saw the stop before taking its hand-over leaves busy_ true; current_ then
    // still owns that request's buffer, which is freed below.
    busy_ = false;
  }
  for (StorageRequest& request : requests_) request.FreeContents();
  requests_.clear();
  current_.FreeContents();
  current_ = StorageRequest{};
}

int StorageRequestListMgr::WorkerMain(void* self) {
  static_cast<StorageRequestListMgr*>(self)->RunWorker();
  return 0;
}

void StorageRequestListMgr::RunWorker() {
  for (;;) {
    if (workEvent_.Wait(CEvent::kInfinite) != CEvent::kSignalled) return;
    // Reset before busy_ is read: a hand-over raises busy_ first and signals afterwards, so one
    // arriving later signals again and is not lost.
    workEvent_.Reset();
    if (stopEvent_.IsSignalled()) return;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!busy_) continue;  // a stray wake-up: nothing was handed over
    }
    // Stands as the result when the operation is None or has no function set.
    current_.result = kStorageFailed;
    StorageOperationFn operation = nullptr;
    switch (current_.operation) {
      case StorageOperation::Write: operation = operations_.write; break;
      case StorageOperation::Read: operation = operations_.read; break;
      case StorageOperation::Enumerate: operation = operations_.enumerate; break;
      case StorageOperation::Delete: operation = operations_.remove; break;
      case StorageOperation::None: break;
    }
    if (operation != nullptr) current_.result = operation(current_, operations_.user);
    if (current_.operation == StorageOperation::Write) {
      // Whatever the operation left there, a write's result never carries a buffer.
      MemFree(current_.data);
      current_.data = nullptr;
    }
    // Written before busy_ drops: releasing the lock is what makes the result and state visible to
    // Update.
    current_.state = StorageState::Finished;
    std::lock_guard<std::mutex> hold(lock_);
    busy_ = false;
  }
}

StorageRequest& StorageRequestListMgr::Submit(StorageOperation operation, const char* name,
                                              const StorageDescriptor& descriptor) {
  StorageRequest& request = requests_.emplace_back();
  StrCopy(request.name, name != nullptr ? name : "", sizeof(request.name));
  request.descriptor = descriptor;
  // Both texts reach file paths: make sure they end inside their fields.
  request.descriptor.folder[kStorageNameSize - 1] = '\0';
  request.descriptor.fileName[kStorageNameSize - 1] = '\0';
  request.operation = operation;
  request.state = StorageState::Queued;
  // Ids run from 1 up to 4294967295, after which the counter restarts so that the next one is 1.
  request.id = ++lastId_;
  if (lastId_ == std::numeric_limits<uint32_t>::max()) lastId_ = 0;  // 0 never names a request
  // A failed start is ignored here because StartNextQueued tries again.
  StartWorker();
  return request;
}

uint32_t StorageRequestListMgr::SubmitWrite(const void* data, uint32_t length, const char* name,
                                            const StorageDescriptor& descriptor) {
  StorageRequest& request = Submit(StorageOperation::Write, name, descriptor);
  // A null pointer is accepted only with length 0, which still stores the four zero bytes.
  const bool usable = (data != nullptr || length == 0) && length <= kStorageMaxReadBytes;
  request.data = usable ? static_cast<uint8_t*>(MemAlloc(size_t{length} + 4)) : nullptr;
  if (request.data == nullptr) {
    // Nothing to write: the request finishes at once as failed and never reaches the worker.
    request.state = StorageState::Finished;
    request.result = kStorageFailed;
    return request.id;
  }
  if (length > 0) std::memcpy(request.data, data, length);
  std::memset(request.data + length, 0, 4);
  // The stored length counts the trailing zeros: 10 bytes of data give 14, and GetResult reports
  // 14 as well.
  request.length = length + 4;
  return request.id;
}

uint32_t StorageRequestListMgr::SubmitRead(const char* name, const StorageDescriptor& descriptor,
                                           uint32_t requestedSize) {
  StorageRequest& request = Submit(StorageOperation::Read, name, descriptor);
  request.length = requestedSize;
  return request.id;
}

uint32_t StorageRequestListMgr::SubmitEnumerate(const char* nameFilter, const StorageDescriptor& descriptor) {
  return Submit(StorageOperation::Enumerate, nameFilter, descriptor).id;
}

uint32_t StorageRequestListMgr::SubmitDelete(const char* name, const StorageDescriptor& descriptor) {
  return Submit(StorageOperation::Delete, name, descriptor).id;
}

StorageRequest* StorageRequestListMgr::Find(uint32_t id) {
  for (StorageRequest& request : requests_) {
    if (request.id == id) return &request;
  }
  return nullptr;
}

const StorageRequest* StorageRequestListMgr::Find(uint32_t id) const {
  return const_cast<StorageRequestListMgr*>(this)->Find(id);
}

// Hands the worker's outcome to the list entry with the same id; Update calls it only while busy_
// is false.
void StorageRequestListMgr::TakeFinishedResult() {
  if (current_.state != StorageState::Finished) return;
  StorageRequest* request = Find(current_.id);
  if (request == nullptr) {
    current_.FreeContents();  // freed while it ran
  } else {
    request->state = StorageState::Finished;
    request->result = current_.result;
    request->data = current_.data;
    request->length = current_.length;
    request->entries = std::move(current_.entries);
    // The buffer now belongs to the list entry alone, so freeing that entry releases it once. With
    // autoFree that happens on the next line, and request must not be used afterwards.
    current_.data = nullptr;
    if (request->autoFree) FreeRequest(request->id);
  }
  current_ = StorageRequest{};
}

// Takes the first queued entry in submission order and starts at most one per call, since current_
// holds a single request.
void StorageRequestListMgr::StartNextQueued() {
  for (StorageRequest& request : requests_) {
    if (request.state != StorageState::Queued) continue;
    if (!StartWorker()) return;  // stays queued; the next Update tries again
    request.state = StorageState::Running;
    current_ = StorageRequest{};
    current_.data = request.data;
    // Ownership moves to current_, so FreeRequest on a running request cannot free the buffer
    // under the worker.
    request.data = nullptr;
    current_.length = request.length;
    current_.operation = request.operation;
    current_.state = StorageState::Running;
    std::memcpy(current_.name, request.name, sizeof(current_.name));
    current_.descriptor = request.descriptor;
    current_.id = request.id;
    {
      std::lock_guard<std::mutex> hold(lock_);
      busy_ = true;
    }
    workEvent_.Set();
    return;
  }
}

bool StorageRequestListMgr::Update() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (busy_) return true;
  }
  // The finished result must leave current_ before the next request overwrites it.
  TakeFinishedResult();
  StartNextQueued();
  std::lock_guard<std::mutex> hold(lock_);
  // A quick operation may already have cleared busy_ again; its result is then collected by the
  // next Update.
  return busy_;
}

// An unknown or freed id answers failed, an unfinished one pending, both with operation None. Read
// data is lent and dies with the request, while entries are copied; a delete gives only its result
// and descriptor.
void StorageRequestListMgr::GetResult(uint32_t id, StorageRequestResult& out) const {
  out = StorageRequestResult{};
  const StorageRequest* request = Find(id);
  if (request == nullptr) {
    out.result = kStorageFailed;
    return;
  }
  if (request->state != StorageState::Finished) {
    out.result = kStoragePending;
    return;
  }
  out.result = request->result;
  out.operation = request->operation;
  out.descriptor = request->descriptor;
  if (request->operation == StorageOperation::Write) {
    out.length = request->length;
  } else if (request->operation == StorageOperation::Read) {
    out.data = request->data;
    out.length = request->length;
  } else if (request->operation == StorageOperation::Enumerate) {
    out.entries = request->entries;
  }
}

// Freeing a running request removes just its list entry; the worker carries on, and
// TakeFinishedResult drops the outcome when it finds no match.
void StorageRequestListMgr::FreeRequest(uint32_t id) {
  for (auto it = requests_.begin(); it != requests_.end(); ++it) {
    if (it->id != id) continue;
    it->FreeContents();
    requests_.erase(it);
    return;
  }
}

void StorageRequestListMgr::SetAutoFree(uint32_t id) {
  StorageRequest* request = Find(id);
  if (request == nullptr) return;
  // A request that already has its result would otherwise never be freed.
  if (request->state == StorageState::Finished) {
    FreeRequest(id);
    return;
  }
  // The flag sits on the list entry, not on current_, so it can be set while the worker runs.
  request->autoFree = true;
}

bool StorageRequestListMgr::IsBusy() const {
  std::lock_guard<std::mutex> hold(lock_);
  // Finished requests nobody has freed count too, so this stays true until the list is empty.
  return busy_ || !requests_.empty();
}

}  // namespace qv
