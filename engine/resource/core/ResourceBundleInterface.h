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

  // What the resource manager's interface reports of a bundle (main thread).
  // Gives back one open (and the reference it took).
  virtual void Close() = 0;
  // Loaded, and every embedded resource and member is ready.
  virtual bool IsComplete() = 0;
  // Loaded only (else all 0 and false): members with an item plus embedded resources, those of
  // them loaded, and the loaded ones' bytes.
  virtual bool GetCounts(uint32_t* members, uint32_t* loaded, uint32_t* bytes) = 0;
  // The label of the loaded file, "" while not loaded. Valid until the bundle unloads.
  virtual const char* GetLabel() = 0;
  // Items count the members with an item first, then the embedded resources: "" and 0 for an
  // index at or past the item count. A member's size is its loader's once it is loaded, else 0.
  virtual const char* GetItemName(uint32_t index) = 0;
  virtual uint32_t GetItemSize(uint32_t index) = 0;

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
  // The bundle of the name, opened once for the caller (who owns that open and one reference);
  // null without a bundle collection.
  virtual IResourceBundle* OpenBundle(const char* /*name*/) { return nullptr; }

 protected:
  ~IBundleEvents() = default;
};

}  // namespace qv
