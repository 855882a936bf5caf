// "IResourceMgr.Default": the resource manager as the engine client, the engine server and the
// game module reach it through the interface registry. Handles and bundles pass through it as
// opaque pointers; the game module includes only this header (and ResourceType.h, complete in
// itself, when it registers handlers of its own), so it links nothing of the manager.
//
// The operations keep their slot order after IBaseInterface's destructor and class name; the
// implementation (CZTResourceMgr, "CZTResourceMgr") forwards each to the resource manager, the
// handle operations or the bundle.
//
// Results: 0 success, 1 when the object given is not the expected one, 60 for a null argument or
// a wrong state.
//
// Threads: every operation may be called from the main thread; the handle operations (load,
// unlock, acquire, release, GetPendingCount) also from other threads. The name redirect and the
// pinned object are set and read by the main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/registry/InterfaceRegistry.h"

namespace qv {

class CResourceType;
class IResourceBundle;
class IStreamIn;
class ResourceHandle;

inline constexpr char kResourceMgrInterfaceName[] = "IResourceMgr.Default";

inline constexpr int kResourceResultOk = 0;
inline constexpr int kResourceResultWrongObject = 1;
inline constexpr int kResourceResultBadArgument = 60;

// GetBundleStatus answers.
inline constexpr int kBundleStatusUnloaded = 0;
inline constexpr int kBundleStatusLoading = 1;   // loading, or requests still pending
inline constexpr int kBundleStatusLoaded = 2;    // read, members outstanding
inline constexpr int kBundleStatusComplete = 3;
inline constexpr int kBundleStatusFailed = 4;

// A counted object of the caller's that the manager keeps alive (the pinned object).
class IRefCounted {
 public:
  virtual ~IRefCounted() = default;
  virtual void AddRef() = 0;
  virtual void Release() = 0;
};

// Rewrites a resource name into destination (of `size` characters); the result is the callback's.
using ResourceNameRedirect = int (*)(const char* source, char* destination, size_t size);

class IResourceMgr : public IBaseInterface {
 public:
  // Starts the loader thread (nothing when it runs).
  virtual void Start() = 0;
  // Registers the handler for the kind (finalised on the main thread) and, unless the extension
  // already has a loader, the generic loader for it. Answers the type registration's result.
  virtual bool RegisterResourceType(const char* typeName, CResourceType* type) = 0;
  virtual bool UnregisterResourceType(const char* typeName) = 0;
  // Reloads the resources of the extension whose names begin with the prefix; nothing for
  // "anim" and "gamedb".
  virtual void ReloadResources(const char* extension, const char* namePrefix) = 0;
  // 0.
  virtual int SetAcceptRequests(bool accept) = 0;
  // Gives back the locks taken for GetResourceData and AcquireData callers; 0.
  virtual int UnlockQueued() = 0;
  // Finalises everything waiting on the main thread's queue, without time limit.
  virtual void FinalizeAll() = 0;
  // The requests queued or being served; 0, or 60 for a null out pointer.
  virtual int GetPendingCount(int32_t* count) = 0;
  // The handle of the name with one reference and one lock (its load queued when needed); null
  // when no handle can be made. Give both back with UnlockResource.
  virtual ResourceHandle* LoadResource(const char* name) = 0;
  // The same, loading the resource again from `stream` (owned by the request from now on, also
  // when null is answered): the attached data is unloaded once the new data is there.
  virtual ResourceHandle* LoadResourceFromStream(const char* name, IStreamIn* stream) = 0;
  // Gives back what LoadResource handed out and clears the caller's pointer.
  virtual void UnlockResource(ResourceHandle*& handle) = 0;
  // The data with a use taken (give it back with ReleaseData), or null while not loaded.
  virtual void* AcquireData(ResourceHandle* handle) = 0;
  virtual void ReleaseData(ResourceHandle* handle) = 0;
  // The data of the named resource WITHOUT a use or a lock: its data may be unloaded by the next
  // finalisation pass of its queue. Only for the main thread and for kinds finalised there
  // (queue 0), and only until the next client frame. Null while not loaded; the load is then
  // requested when the manager accepts requests.
  virtual void* GetResourceData(const char* name) = 0;
  // The handle exists and waits for a load; never creates a handle.
  virtual bool IsLoadRequested(const char* name) = 0;
  virtual IResourceBundle* OpenBundle(const char* name) = 0;
  virtual int CloseBundle(IResourceBundle* bundle) = 0;
  // 0 unloaded or null, 1 loading or requests pending, 2 loaded with members outstanding,
  // 3 complete, 4 failed.
  virtual int GetBundleStatus(IResourceBundle* bundle) = 0;
  virtual int GetBundleContents(IResourceBundle* bundle, uint32_t* members, uint32_t* loaded, uint32_t* bytes) = 0;
  virtual const char* GetBundleName(IResourceBundle* bundle) = 0;
  virtual const char* GetBundlePath(IResourceBundle* bundle) = 0;
  virtual uint32_t GetBundleItemCount(IResourceBundle* bundle) = 0;
  // "" and 0 for an index at or past the item count.
  virtual const char* GetBundleItemName(IResourceBundle* bundle, uint32_t index) = 0;
  virtual uint32_t GetBundleItemSize(IResourceBundle* bundle, uint32_t index) = 0;
  // Keeps one reference on the object (replacing the previous one); 60 for null.
  virtual int SetPinnedObject(IRefCounted* object) = 0;
  // 60 for null, 1 when it is not the pinned object (which stays), else the reference is dropped.
  virtual int ClearPinnedObject(IRefCounted* object) = 0;
  // Null removes it.
  virtual void SetNameRedirect(ResourceNameRedirect redirect) = 0;
  // The redirect's result; without one the name is copied (cut to the size) and 0 answered.
  virtual int ResolveName(const char* source, char* destination, size_t size) = 0;
};

}  // namespace qv
