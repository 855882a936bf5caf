// "IResourceMgr.Default": the resource manager's operations as the engine and the game module see
// them.

#include "engine/core/stream/Stream.h"
#include "engine/core/string/Strings.h"
#include "engine/resource/core/HandleTable.h"
#include "engine/resource/core/ResourceBundleInterface.h"
#include "engine/resource/core/ResourceLoader.h"
#include "engine/resource/core/ResourceMgr.h"
#include "engine/resource/core/ResourceMgrInterface.h"
#include "engine/resource/core/ResourceTypeRegistry.h"

namespace qv {

namespace {

// Holds no resource state of its own: apart from the name redirect, each call goes to the
// process-wide manager and registries or to the handle or bundle passed in.
class CZTResourceMgr final : public IResourceMgr {
 public:
  const char* GetClassName() const override { return "CZTResourceMgr"; }

  void Start() override { GetResourceMgr().StartLoader(); }

  bool RegisterResourceType(const char* typeName, CResourceType* type) override {
    // The registry takes its own reference, so the caller still has to release the one it came
    // with. A refused handler does not stop the loader step below, and only the handler's result
    // is answered.
    const bool added = GetResourceTypeRegistry().Add(typeName, type, kFinalizeQueueMain);
    GetResourceLoaderRegistry().Add(typeName, GetDefaultResourceLoader());  // a present loader stays
    return added;
  }

  bool UnregisterResourceType(const char* typeName) override { return GetResourceTypeRegistry().Remove(typeName); }

  void ReloadResources(const char* extension, const char* namePrefix) override {
    // The two extensions are filtered only here; a direct call of the manager's ReloadMatching
    // does not skip them.
    if (StrICompare(extension, "anim") == 0 || StrICompare(extension, "gamedb") == 0) return;
    GetResourceMgr().ReloadMatching(extension, namePrefix);
  }

  int SetAcceptRequests(bool accept) override {
    GetResourceMgr().SetAcceptRequests(accept);
    return kResourceResultOk;
  }

  int UnlockQueued() override {
    GetResourceMgr().UnlockQueued();
    return kResourceResultOk;
  }

  // The negative budget lifts the time limit. Entries of the render queue stay where they are.
  void FinalizeAll() override { GetResourceMgr().FinalizePendingResources(kFinalizeQueueMain, -1.0); }

  int GetPendingCount(int32_t* count) override {
    if (count == nullptr) return kResourceResultBadArgument;
    *count = GetResourceMgr().GetPendingCount();
    return kResourceResultOk;
  }

  ResourceHandle* LoadResource(const char* name) override {
    ResourceHandleRef lookup;
    if (!GetResourceHandle(name, lookup)) return nullptr;
    // Detach keeps the lookup's destructor from dropping the reference, which now belongs to the
    // caller together with the lock taken next.
    ResourceHandle* handle = lookup.Detach();  // the caller's reference
    handle->LockAndQueue();
    return handle;
  }

  ResourceHandle* LoadResourceFromStream(const char* name, IStreamIn* stream) override {
    ResourceHandleRef lookup;
    // The stream is tested first, so a null one never leads to a handle being made. Ownership of
    // the stream passes with the call, hence its release on failure too.
    if (stream == nullptr || !GetResourceHandle(name, lookup)) {
      if (stream != nullptr) stream->Release();
      return nullptr;
    }
    ResourceHandle* handle = lookup.Detach();
    handle->LockForLoad(stream);
    return handle;
  }

  void UnlockResource(ResourceHandle*& handle) override {
    ResourceHandle* held = handle;
    if (held == nullptr) return;
    // Cleared before anything is given back, so a second call with the same variable does nothing.
    // The unlock must precede the release, because that reference may be the last thing keeping
    // the handle alive.
    handle = nullptr;
    held->Unlock();
    held->Release();
  }

  void* AcquireData(ResourceHandle* handle) override { return handle != nullptr ? handle->AcquireData() : nullptr; }

  void ReleaseData(ResourceHandle* handle) override {
    if (handle != nullptr) handle->ReleaseData();
  }

  void* GetResourceData(const char* name) override {
    ResourceHandleRef lookup;
    if (!GetResourceHandle(name, lookup)) return nullptr;
    // Peeking takes no use, so there is nothing to give back through ReleaseData. On a miss the
    // caller gets null now and has to ask again after the load has been finalised.
    if (void* data = lookup->PeekData()) return data;
    lookup->RequestLoad();
    return nullptr;
  }

  bool IsLoadRequested(const char* name) override {
    ResourceHandleRef lookup;
    // Uses the find function rather than the get function so that asking leaves the handle table
    // unchanged. The flags are read only once a handle was found.
    return FindResourceHandleByName(name, lookup) && (lookup->GetFlags() & ResourceHandle::kLoadRequested) != 0;
  }

  IResourceBundle* OpenBundle(const char* name) override {
    if (name == nullptr || *name == '\0') return nullptr;
    return GetResourceMgr().GetBundleEvents().OpenBundle(name);
  }

  int CloseBundle(IResourceBundle* bundle) override {
    if (bundle == nullptr) return kResourceResultBadArgument;
    // Close comes first, while the caller's reference still keeps the bundle alive.
    bundle->Close();
    bundle->Release();  // the reference OpenBundle handed out
    return kResourceResultOk;
  }

  int GetBundleStatus(IResourceBundle* bundle) override {
    if (bundle == nullptr) return kBundleStatusUnloaded;
    // Pending requests outrank the state: a bundle already in kLoaded, or in kFailed, with one
    // request left answers 1, and 2, 3 or 4 only when the count is back to 0.
    if (bundle->GetPendingRequests() > 0) return kBundleStatusLoading;
    switch (bundle->GetState()) {
      case IResourceBundle::kFailed:
        return kBundleStatusFailed;
      case IResourceBundle::kLoading:
        return kBundleStatusLoading;
      case IResourceBundle::kLoaded:
        return bundle->IsComplete() ? kBundleStatusComplete : kBundleStatusLoaded;
      default:
        return kBundleStatusUnloaded;
    }
  }

  int GetBundleContents(IResourceBundle* bundle, uint32_t* members, uint32_t* loaded, uint32_t* bytes) override {
    // Each out pointer is optional. A null bundle still writes 0 to those given, besides answering
    // 60.
    uint32_t m = 0, l = 0, b = 0;
    const bool ok = bundle != nullptr && bundle->GetCounts(&m, &l, &b);
    if (members != nullptr) *members = m;
    if (loaded != nullptr) *loaded = l;
    if (bytes != nullptr) *bytes = b;
    return ok ? kResourceResultOk : kResourceResultBadArgument;
  }

  const char* GetBundleName(IResourceBundle* bundle) override { return bundle != nullptr ? bundle->GetName() : ""; }
  const char* GetBundlePath(IResourceBundle* bundle) override { return bundle != nullptr ? bundle->GetLabel() : ""; }

  uint32_t GetBundleItemCount(IResourceBundle* bundle) override {
    uint32_t members = 0, loaded = 0, bytes = 0;
    return bundle != nullptr && bundle->GetCounts(&members, &loaded, &bytes) ? members : 0;
  }

  const char* GetBundleItemName(IResourceBundle* bundle, uint32_t index) override {
    return bundle != nullptr ? bundle->GetItemName(index) : "";
  }

  uint32_t GetBundleItemSize(IResourceBundle* bundle, uint32_t index) override {
    return bundle != nullptr ? bundle->GetItemSize(index) : 0;
  }

  int SetPinnedObject(IRefCounted* object) override {
    if (object == nullptr) return kResourceResultBadArgument;
    GetResourceMgr().SetPinnedObject(object);
    return kResourceResultOk;
  }

  int ClearPinnedObject(IRefCounted* object) override {
    if (object == nullptr) return kResourceResultBadArgument;
    // The comparison keeps one caller from dropping an object that another has pinned since. Check
    // and clear are separate steps, which is sound only because both stay on the main thread.
    if (GetResourceMgr().GetPinnedObject() != object) return kResourceResultWrongObject;
    GetResourceMgr().ClearPinnedObject();
    return kResourceResultOk;
  }

  void SetNameRedirect(ResourceNameRedirect redirect) override { redirect_ = redirect; }

  int ResolveName(const char* source, char* destination, size_t size) override {
    // An installed redirect takes over completely: it fills the destination itself, and no copy is
    // made if it fails.
    if (redirect_ != nullptr) return redirect_(source, destination, size);
    StrCopy(destination, source, size);
    return 0;
  }

 private:
  // A plain pointer without a lock, so it must be set and read on the main thread only.
  ResourceNameRedirect redirect_ = nullptr;
};

}  // namespace

}  // namespace qv

QV_REGISTER_INTERFACE(qv::CZTResourceMgr, qv::kResourceMgrInterfaceName);
