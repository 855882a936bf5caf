// What the resource manager needs of a bundle and of the bundle manager: the smallest faces
// through which it queues a bundle's load, reads it on the loader thread, completes it on the main
// thread and withdraws its requests. The bundle class derives from IResourceBundle; the bundle
// code installs its IBundleEvents with CResourceMgr::SetBundleEvents.
//
// Threads: Load runs on the loader thread; Complete on the main thread (finalisation queue 0).
// References and pending-request counts change from any thread (interlocked); the last release of
// a bundle must happen on the main thread, which is why the loader hands bundles to
// IBundleEvents::QueueRelease instead of releasing them.
#pragma once

#include <cstdint>

namespace qv {

class IStreamIn;

class IResourceBundle {
 public:
  // States.
  static constexpr int kUnloaded = 0;
  static constexpr int kFailed = 1;
  static constexpr int kLoading = 2;
  static constexpr int kLoaded = 3;

  virtual void AddRef() = 0;
  virtual void Release() = 0;
  virtual const char* GetName() const = 0;

  // Requests and finalisation entries that still refer to the bundle.
  virtual void AddPendingRequest() = 0;
  virtual void DropPendingRequest() = 0;
  virtual int32_t GetPendingRequests() const = 0;

  virtual int GetState() = 0;
  virtual void SetState(int state) = 0;

  // Reads the bundle file (loader thread); false when it failed or was abandoned.
  virtual bool Load(IStreamIn& stream) = 0;
  // The main thread's part once the file has been read (from finalisation queue 0).
  virtual void Complete() = 0;

 protected:
  ~IResourceBundle() = default;
};

// The bundle manager's hooks and the bundle collection's release list.
class IBundleEvents {
 public:
  // A load of the bundle is about to be requested.
  virtual void NotifyListeners(IResourceBundle* bundle) = 0;
  // The bundle is being closed (its requests and entries are withdrawn next).
  virtual void OnBundleClosed(IResourceBundle* bundle) = 0;
  // Takes over one reference, to be released on the main thread.
  virtual void QueueRelease(IResourceBundle* bundle) = 0;

 protected:
  ~IBundleEvents() = default;
};

}  // namespace qv
