// The loader thread and the loading it does: one request at a time, oldest first.

#include "engine/core/stream/Stream.h"
#include "engine/resource/core/ResourceBundleInterface.h"
#include "engine/resource/core/ResourceData.h"
#include "engine/resource/core/ResourceHandle.h"
#include "engine/resource/core/ResourceMgr.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "engine/resource/files/FileMgr.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

// A bundle whose file could not be read fails, unless it was closed meanwhile (then it stays
// unloaded).
void FailBundle(IResourceBundle* bundle) {
  if (bundle->GetState() == IResourceBundle::kLoading) bundle->SetState(IResourceBundle::kFailed);
}

}  // namespace

bool CResourceMgr::StartLoader() {
  if (thread_.IsRunning()) return true;
  {
    std::lock_guard<std::mutex> guard(queueLock_);
    if (requests_.Capacity() < 128) requests_.Reserve(128);
  }
  stop_.Reset();
  wake_->Reset();
  if (!thread_.Start(&CResourceMgr::LoaderProcedure, this, kLoaderThreadName, 0, kLoaderStackSize)) return false;
  // Requests queued before the loader existed must not wait for the next one.
  if (GetPendingCount() > 0) wake_->Set();
  return true;
}

int CResourceMgr::LoaderProcedure(void* self) { return static_cast<CResourceMgr*>(self)->RunLoader(); }

int CResourceMgr::RunLoader() {
  const LoaderThreadHooks hooks = hooks_;
  if (hooks.enter != nullptr) hooks.enter();
  int exitCode = 0;
  for (bool stopping = false; !stopping;) {
    if (wake_->Wait(CEvent::kInfinite) != CEvent::kSignalled) {
      GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                   "resources: the loader thread could not wait for work and stops; "
                                   "queued loads fail at shutdown\n");
      exitCode = 1;
      break;
    }
    wake_->Reset();
    for (;;) {
      if (stop_.IsSignalled()) {
        stopping = true;
        break;
      }
      if (!ServeNextRequest()) break;
    }
  }
  if (hooks.leave != nullptr) hooks.leave();
  return exitCode;
}

namespace {
// Served requests are dropped from the front of the array once this many have gathered and they
// are at least half of it, so the dropping costs a constant per request.
constexpr size_t kCompactRequestsAfter = 256;
}  // namespace

bool CResourceMgr::ServeNextRequest() {
  Request request;
  {
    std::lock_guard<std::mutex> guard(queueLock_);
    if (requestHead_ >= requests_.Count()) return false;
    request = requests_[requestHead_++];  // the copy keeps the request's references
    if (requestHead_ == requests_.Count()) {
      requests_.Resize(0);
      requestHead_ = 0;
    } else if (requestHead_ >= kCompactRequestsAfter && requestHead_ * 2 >= requests_.Count()) {
      requests_.RemoveRange(0, requestHead_);
      requestHead_ = 0;
    }
  }
  if (request.handle != nullptr) {
    ServeHandle(request);
  } else {
    ServeBundle(request);
  }
  FinishRequest();
  return true;
}

void CResourceMgr::ServeHandle(const Request& request) {
  ResourceHandle* handle = request.handle;
  // The loader's own lock, taken after the queue lock is left (the stripe lock comes first in
  // the lock order). A request its owner withdrew in between is dropped.
  if (!handle->LockForLoader()) {
    if (request.stream != nullptr) request.stream->Release();
    handle->Release();
    return;
  }
  IStreamIn* stream = request.stream != nullptr ? request.stream : GetFileMgr().OpenFile(handle->GetName(), nullptr);
  if (stream != nullptr) {
    LoadResource(handle, *stream);
    stream->Release();
  } else {
    handle->SetData(nullptr);
  }
  handle->Unlock();
  handle->Release();
}

void CResourceMgr::ServeBundle(const Request& request) {
  IResourceBundle* bundle = request.bundle;
  IStreamIn* stream = request.stream != nullptr ? request.stream : GetFileMgr().OpenFile(bundle->GetName(), nullptr);
  if (stream != nullptr) {
    if (!bundle->Load(*stream)) FailBundle(bundle);
    stream->Release();
  } else {
    FailBundle(bundle);
  }
  bundle->DropPendingRequest();
  Events().QueueRelease(bundle);  // its last release must happen on the main thread
}

void CResourceMgr::FinishRequest() {
  std::lock_guard<std::mutex> guard(queueLock_);
  if (pending_ > 0) --pending_;
}

bool CResourceMgr::LoadResource(ResourceHandle* handle, IStreamIn& stream) {
  if (handle == nullptr) return false;
  ResourceTypeRef type;
  ResourceData* record = nullptr;
  if (GetResourceTypeRegistry().FindForName(handle->GetName(), type)) record = ResourceData::Create(type.Get());
  if (record == nullptr) {
    handle->SetData(nullptr);
    return false;
  }
  if (!record->Load(stream)) {
    ResourceData::Free(record);
    handle->SetData(nullptr);
    return false;
  }
  CFinalizeQueue* queue = GetFinalizeQueue(record->GetFinalizeQueue());
  if (queue == nullptr || !queue->AddEntry(record, nullptr, handle)) {
    record->Discard();
    ResourceData::Free(record);
    handle->SetData(nullptr);
    return false;
  }
  return true;
}

}  // namespace qv
