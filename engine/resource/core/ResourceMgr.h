// CResourceMgr: the one resource manager of the process (GetResourceMgr). It owns the request
// queue served by the loader thread "ResourceLoader", the two finalisation queues, the handles it
// locked on callers' behalf, and the pinned object.
//
// Contract
// - Requests {bundle or handle, stream or null} hold a reference on their bundle or handle and own
//   their stream; they are served one at a time, oldest first. The pending count covers requests
//   queued or being served: it drops only once a request has been fully processed.
// - The loader reads each file (the request's stream, else the file manager's OpenFile of the
//   name) with the handler of the name's extension and appends the record to the handler's
//   finalisation queue. While it serves a handle it holds a lock of its own on it, so the owner's
//   last unlock cannot withdraw the load half way; an owner who unlocks completely meanwhile gets
//   the record destroyed at finalisation instead of attached.
// - FinalizePendingResources(queue, budget) runs one pass of that queue (CFinalizeQueue): queue 0
//   on the main thread (the client frame, within "Net.MaxFinalizeTime" milliseconds), queue 1 on
//   the render thread without limit. A negative budget means no limit.
// - ServeNextRequest is the loader thread's step; with no loader running, a caller may drive
//   loading from its own thread with it (tests do, deterministically).
// - Shutdown stops the loader, fails every request and entry (waiting handles end Loaded|Failed),
//   unlocks the automatically locked handles and leaves the queues empty. StartLoader may start the
//   loader again afterwards.
//
// Threads and locks
// - Request operations, cancellations, GetPendingCount and the auto-lock list: any thread.
// - StartLoader, Shutdown, ReloadMatching, the pinned object, the accept flag and the hooks: the
//   main thread.
// - Lock order: the handle table lock or the auto-lock list's lock, then a stripe lock, then the
//   queue lock or a finalisation queue's locks. The loader takes no lock while it reads a file,
//   and takes a handle's stripe lock only after leaving the queue lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/core/memory/GrowableArray.h"
#include "engine/core/thread/Thread.h"
#include "engine/resource/core/FinalizeQueue.h"
#include "engine/resource/core/ResourceMgrInterface.h"
#include "engine/resource/core/ResourceType.h"

namespace qv {

class IBundleEvents;
class IResourceBundle;
class IStreamIn;
class ResourceHandle;

// Per-thread set-up and tear-down of the loader thread, for resource kinds whose loading builds
// objects of a library that needs per-thread state. Nothing is needed today: the default does
// nothing.
struct LoaderThreadHooks {
  void (*enter)() = nullptr;
  void (*leave)() = nullptr;
};

class CResourceMgr {
 public:
  static constexpr const char* kLoaderThreadName = "ResourceLoader";
  static constexpr size_t kLoaderStackSize = 128 * 1024;

  // wakeEvent: the event the loader sleeps on; null makes a plain one (tests pass their own).
  explicit CResourceMgr(std::unique_ptr<CEvent> wakeEvent = nullptr);
  ~CResourceMgr();
  CResourceMgr(const CResourceMgr&) = delete;
  CResourceMgr& operator=(const CResourceMgr&) = delete;

  // ---- Requests ----
  // Takes a reference on the handle and appends {handle, stream}. False when the request could
  // not be stored: the stream is released and nothing is taken.
  bool QueueRequest(ResourceHandle* handle, IStreamIn* stream);
  // The bundle gains a pending request, becomes loading and is referenced by the request.
  void QueueBundleRequest(IResourceBundle* bundle);
  // Tells the bundle manager, then QueueBundleRequest.
  void RequestBundleLoad(IResourceBundle* bundle);
  // Withdraws the handle's first queued request, or else its entry in finalisation queue 0 or 1.
  // False when it has neither. The caller holds a reference on the handle.
  bool CancelRequest(ResourceHandle* handle);
  // Withdraws every queued request of the bundle.
  void CancelBundleRequests(IResourceBundle* bundle);
  // The bundle manager's OnBundleClosed, the bundle's requests, then its first entry of each
  // finalisation queue.
  void ForgetBundle(IResourceBundle* bundle);
  // Appends the bundle's completion to finalisation queue 0.
  void QueueBundleCompletion(IResourceBundle* bundle);
  int32_t GetPendingCount();

  // ---- Loading (loader thread, or the thread that reads a bundle) ----
  // Reads the handle's data with the handler of its name and appends it to the handler's queue;
  // false (and the handle loaded and failed) without a handler, a record, or data.
  bool LoadResource(ResourceHandle* handle, IStreamIn& stream);
  // Serves the oldest request; false when there was none.
  bool ServeNextRequest();

  // ---- Finalisation ----
  // Queue 0 or 1 (others are ignored); a negative budget means no limit.
  void FinalizePendingResources(int queue, double budgetMs);
  // Null for an index other than 0 or 1.
  CFinalizeQueue* GetFinalizeQueue(int queue);

  // ---- Thread and callers' locks ----
  // Starts the loader thread unless it runs; false when it cannot be started.
  bool StartLoader();
  bool IsLoaderRunning() const { return thread_.IsRunning(); }
  // The exit code of the loader thread that ended last (0 before, 1 after a failed wait).
  int GetLoaderExitCode() const { return thread_.GetExitCode(); }
  // True when `accept` is set or the engine runs under tool control.
  void SetAcceptRequests(bool accept);
  bool IsAcceptingRequests() const { return accept_.load(std::memory_order_relaxed); }
  // Locks and queues the handle for a caller who has none, unless somebody holds a lock on it;
  // the lock is kept until UnlockQueued.
  void AutoLock(ResourceHandle* handle);
  void UnlockQueued();
  size_t CountAutoLocked();
  // Reloads every handle whose name has the extension and begins with the prefix (ASCII case
  // ignored in both).
  void ReloadMatching(const char* extension, const char* prefix);
  void Shutdown();

  // ---- Pinned object ----
  // Keeps one reference (replacing the previous object's).
  void SetPinnedObject(IRefCounted* object);
  // Drops the reference.
  void ClearPinnedObject();
  IRefCounted* GetPinnedObject() const { return pinned_; }

  // ---- Hooks ----
  // Null restores the defaults (no bundle manager: its notifications do nothing and bundles are
  // released at once).
  void SetBundleEvents(IBundleEvents* events);
  // The installed hooks, or the defaults.
  IBundleEvents& GetBundleEvents() const { return Events(); }
  // Takes effect for the next loader thread started.
  void SetLoaderThreadHooks(const LoaderThreadHooks& hooks) { hooks_ = hooks; }

 private:
  struct Request {
    IResourceBundle* bundle;
    ResourceHandle* handle;
    IStreamIn* stream;
  };

  static int LoaderProcedure(void* self);
  int RunLoader();
  IBundleEvents& Events() const;
  void ServeHandle(const Request& request);
  void ServeBundle(const Request& request);
  void FinishRequest();

  // Requests from requestHead_ on wait; the loader takes the front by advancing the head, so a
  // long queue is not shifted once per request.
  CDynArray<Request, 128> requests_;
  size_t requestHead_ = 0;
  CThread thread_;
  int32_t pending_ = 0;
  std::mutex queueLock_;
  std::unique_ptr<CEvent> wake_;
  CEvent stop_;
  CFinalizeQueue queues_[kFinalizeQueueCount];
  IRefCounted* pinned_ = nullptr;
  std::mutex autoLockLock_;
  PtrArray<ResourceHandle, 32> autoLocked_;
  std::atomic<bool> accept_{false};
  IBundleEvents* events_ = nullptr;
  LoaderThreadHooks hooks_;
};

// The process's manager, built on first use and destroyed at exit (after a Shutdown).
CResourceMgr& GetResourceMgr();

}  // namespace qv
