/*
 * Keeps the queue of load requests that feeds the loader thread, and the locks the manager holds
 * for callers. A request owns a reference on its handle or bundle, plus its stream if it has one;
 * whoever takes it out of the queue must give these back. Entries before requestHead_ are already
 * served and own nothing. The auto-lock list's lock is taken before a stripe lock, and a stripe
 * lock before the queue lock. Shutdown stops the loader first, then fails what is left, drops the
 * callers' locks and closes the finalisation queues.
 */
#include "engine/resource/core/ResourceMgr.h"

#include <cstdlib>
#include <utility>

#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/string/Strings.h"
#include "engine/resource/core/HandleTable.h"
#include "engine/resource/core/ResourceBundleInterface.h"
#include "engine/resource/core/ResourceHandle.h"
#include "engine/resource/core/ResourceLocks.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "engine/resource/files/FileMgr.h"

namespace qv {

namespace {

// Until a bundle manager installs its hooks: nobody to tell, and no collection to hand bundles
// to, so they are released at once.
class CNoBundleEvents final : public IBundleEvents {
 public:
  void NotifyListeners(IResourceBundle*) override {}
  void OnBundleClosed(IResourceBundle*) override {}
  void QueueRelease(IResourceBundle* bundle) override { bundle->Release(); }
};

CNoBundleEvents g_noBundleEvents;

// An absent or non-numeric value counts as off: "1" gives true, while "0" and "yes" both parse to
// 0 and give false.
bool RunsUnderToolControl() {
  static TInterfaceHolder<ICommandLineArgs> commandLine("ICommandLineArgs.Default");
  if (!commandLine) return false;
  const char* value = commandLine->GetValue("RunningUnderToolControl");
  return value != nullptr && std::strtoll(value, nullptr, 10) != 0;
}

// Folds ASCII letters only; a text shorter than the prefix fails at its terminator, before
// anything past it is read.
bool StartsWithIgnoringCase(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (*text == '\0' || fold(*text) != fold(*prefix)) return false;
  }
  return true;
}

}  // namespace

CResourceMgr::CResourceMgr(std::unique_ptr<CEvent> wakeEvent) : wake_(std::move(wakeEvent)) {
  if (wake_ == nullptr) wake_ = std::make_unique<CEvent>();
  // What handles and records live in must outlive the manager at exit.
  TouchResourceHandleTable();
  ResourceStripeLock(0);
  TouchResourceDataPool();
  GetResourceTypeRegistry();
  GetFileMgr();  // the loader reads through it until the manager's destructor joins the loader
  requests_.Reserve(128);
}

CResourceMgr::~CResourceMgr() {
  Shutdown();
  ClearPinnedObject();
}

IBundleEvents& CResourceMgr::Events() const { return events_ != nullptr ? *events_ : g_noBundleEvents; }

// The pointer is borrowed and must stay valid while installed; null brings back the built-in
// hooks.
void CResourceMgr::SetBundleEvents(IBundleEvents* events) { events_ = events; }

// ---- Requests ----

bool CResourceMgr::QueueRequest(ResourceHandle* handle, IStreamIn* stream) {
  {
    std::lock_guard<std::mutex> guard(queueLock_);
    if (!requests_.PushBack(Request{nullptr, handle, stream})) {
      if (stream != nullptr) stream->Release();
      return false;
    }
    // Taken before the queue lock is left; otherwise the loader could serve the request and
    // release this reference before it exists.
    handle->AddRef();
    ++pending_;
  }
  wake_->Set();
  return true;
}

void CResourceMgr::QueueBundleRequest(IResourceBundle* bundle) {
  if (bundle == nullptr) return;
  // Count and state are set before the request becomes visible, because the loader may serve it at
  // once and its failure path only changes a bundle that is in kLoading.
  bundle->AddPendingRequest();
  bundle->SetState(IResourceBundle::kLoading);
  bool queued;
  {
    std::lock_guard<std::mutex> guard(queueLock_);
    queued = requests_.PushBack(Request{bundle, nullptr, nullptr});
    if (queued) {
      bundle->AddRef();
      ++pending_;
    }
  }
  if (!queued) {
    bundle->SetState(IResourceBundle::kFailed);
    bundle->DropPendingRequest();
    return;
  }
  wake_->Set();
}

void CResourceMgr::RequestBundleLoad(IResourceBundle* bundle) {
  if (bundle == nullptr) return;
  Events().NotifyListeners(bundle);
  QueueBundleRequest(bundle);
}

bool CResourceMgr::CancelRequest(ResourceHandle* handle) {
  if (handle == nullptr) return false;
  Request removed{};
  bool found = false;
  {
    std::lock_guard<std::mutex> guard(queueLock_);
    // Starts at requestHead_, since a served entry for the same handle may still sit in front of
    // it.
    for (size_t i = requestHead_; i < requests_.Count(); ++i) {
      if (requests_[i].handle == handle) {
        removed = requests_[i];
        requests_.RemoveRange(i, 1);
        --pending_;
        found = true;
        break;
      }
    }
  }
  if (found) {
    if (removed.stream != nullptr) removed.stream->Release();
    handle->Release();  // never the last: the caller holds one
    return true;
  }
  // No request was waiting, so the load may already have reached finalisation; the search stops at
  // the first queue that gives up an entry.
  return queues_[kFinalizeQueueMain].RemoveEntry(handle) || queues_[kFinalizeQueueRender].RemoveEntry(handle);
}

void CResourceMgr::CancelBundleRequests(IResourceBundle* bundle) {
  if (bundle == nullptr) return;
  CDynArray<Request, 128> removed;
  {
    std::lock_guard<std::mutex> guard(queueLock_);
    size_t kept = 0;
    // Compacts in place while dropping the served front. With requestHead_ 2 and entries A B C X
    // D, withdrawing X moves C and D to slots 0 and 1, then the count becomes 2 and the head 0.
    // The write index never passes the read index. A request that cannot be stored in the removed
    // list stays queued with its references.
    for (size_t i = requestHead_; i < requests_.Count(); ++i) {
      const Request request = requests_[i];
      if (request.bundle == bundle && removed.PushBack(request)) {
        --pending_;
      } else {
        requests_[kept++] = request;
      }
    }
    requests_.Resize(kept);
    requestHead_ = 0;
  }
  // Runs after the queue lock is left, giving back for each withdrawn request the pending mark and
  // the reference that QueueBundleRequest took.
  for (const Request& request : removed) {
    if (request.stream != nullptr) request.stream->Release();
    bundle->DropPendingRequest();
    bundle->Release();
  }
}

void CResourceMgr::ForgetBundle(IResourceBundle* bundle) {
  if (bundle == nullptr) return;
  Events().OnBundleClosed(bundle);
  CancelBundleRequests(bundle);
  for (CFinalizeQueue& queue : queues_) queue.RemoveBundleEntry(bundle);
}

void CResourceMgr::QueueBundleCompletion(IResourceBundle* bundle) {
  if (bundle != nullptr) queues_[kFinalizeQueueMain].AddEntry(nullptr, bundle, nullptr);
}

int32_t CResourceMgr::GetPendingCount() {
  std::lock_guard<std::mutex> guard(queueLock_);
  // Includes the request being served, as the loader subtracts it only afterwards. Zero does not
  // mean finalised: loaded records may still wait in a finalisation queue.
  return pending_;
}

// ---- Finalisation ----

CFinalizeQueue* CResourceMgr::GetFinalizeQueue(int queue) {
  return queue >= 0 && queue < kFinalizeQueueCount ? &queues_[queue] : nullptr;
}

void CResourceMgr::FinalizePendingResources(int queue, double budgetMs) {
  if (CFinalizeQueue* target = GetFinalizeQueue(queue)) target->Finalize(budgetMs);
}

// ---- Callers' locks ----

void CResourceMgr::SetAcceptRequests(bool accept) {
  // Under tool control requests stay accepted even when the caller passes false.
  accept_.store(accept || RunsUnderToolControl(), std::memory_order_relaxed);
}

void CResourceMgr::AutoLock(ResourceHandle* handle) {
  if (handle == nullptr) return;
  std::lock_guard<std::mutex> guard(autoLockLock_);
  // Locked only when nobody holds a lock: checked and taken in one step under the stripe lock.
  if (!handle->LockIfUnlocked()) return;
  // The lock carries its own reference, which Unlock gives back; this second one belongs to the
  // list and keeps the handle valid until the Release that follows.
  handle->AddRef();
  if (!autoLocked_.PushBack(handle)) {
    handle->Unlock();
    handle->Release();
  }
}

void CResourceMgr::UnlockQueued() {
  PtrArray<ResourceHandle, 32> locked;
  {
    std::lock_guard<std::mutex> guard(autoLockLock_);
    // Emptied by a swap so that no handle is unlocked under the list's lock; handles added
    // meanwhile land in the fresh list and wait for the next call.
    std::swap(locked, autoLocked_);
  }
  for (ResourceHandle* handle : locked) {
    handle->Unlock();
    handle->Release();
  }
}

size_t CResourceMgr::CountAutoLocked() {
  std::lock_guard<std::mutex> guard(autoLockLock_);
  return autoLocked_.Count();
}

void CResourceMgr::ReloadMatching(const char* extension, const char* prefix) {
  struct Match {
    const char* extension;
    const char* prefix;
  } match{extension != nullptr ? extension : "", prefix != nullptr ? prefix : ""};
  ForEachResourceHandle(
      [](ResourceHandle* handle, void* user) {
        const auto* m = static_cast<const Match*>(user);
        if (HasExtension(handle->GetName(), m->extension) && StartsWithIgnoringCase(handle->GetName(), m->prefix)) {
          handle->Reload();
        }
      },
      &match);
}

void CResourceMgr::Shutdown() {
  if (thread_.IsRunning()) {
    // Set before the wake event: a loader woken first could find neither a stop nor a request, go
    // back to waiting and leave Join blocked for good.
    stop_.Set();
    wake_->Set();
    thread_.Join();
  }
  CDynArray<Request, 128> left;
  size_t first = 0;
  {
    std::lock_guard<std::mutex> guard(queueLock_);
    left = std::move(requests_);
    // Entries before this index were served and their references given back, so releasing them
    // again would free objects still in use.
    first = std::exchange(requestHead_, 0);
    requests_.Reserve(128);
    pending_ = 0;
  }
  for (size_t i = first; i < left.Count(); ++i) {
    const Request& request = left[i];
    if (request.stream != nullptr) request.stream->Release();
    if (request.handle != nullptr) {
      // Ends the pending load as failed while the request's reference still keeps the handle
      // alive.
      request.handle->SetData(nullptr);
      request.handle->Release();
    }
    if (request.bundle != nullptr) {
      request.bundle->DropPendingRequest();
      request.bundle->Release();
    }
  }
  // Comes before the queues shut down, because a last unlock can still queue an unload on them.
  UnlockQueued();
  for (CFinalizeQueue& queue : queues_) queue.Shutdown();
}

// ---- Pinned object ----

void CResourceMgr::SetPinnedObject(IRefCounted* object) {
  if (object == pinned_) return;
  // The new object is referenced and stored before the old one is released, so code run by that
  // release already sees the new pin.
  if (object != nullptr) object->AddRef();
  IRefCounted* old = std::exchange(pinned_, object);
  if (old != nullptr) old->Release();
}

void CResourceMgr::ClearPinnedObject() { SetPinnedObject(nullptr); }

CResourceMgr& GetResourceMgr() {
  static CResourceMgr manager;
  return manager;
}

}  // namespace qv
