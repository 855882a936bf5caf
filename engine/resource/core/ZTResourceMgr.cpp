// "IResourceMgr.Default": the resource manager's operations as the engine and the game module see
// them.

#include "engine/core/stream/Stream.h"
#include "engine/core/string/Strings.h"
#include "engine/resource/core/HandleTable.h"
#include "engine/resource/core/ResourceLoader.h"
#include "engine/resource/core/ResourceMgr.h"
#include "engine/resource/core/ResourceMgrInterface.h"
#include "engine/resource/core/ResourceTypeRegistry.h"

namespace qv {

namespace {

class CZTResourceMgr final : public IResourceMgr {
 public:
  const char* GetClassName() const override { return "CZTResourceMgr"; }

  void Start() override { GetResourceMgr().StartLoader(); }

  bool RegisterResourceType(const char* typeName, CResourceType* type) override {
    const bool added = GetResourceTypeRegistry().Add(typeName, type, kFinalizeQueueMain);
    GetResourceLoaderRegistry().Add(typeName, GetDefaultResourceLoader());  // a present loader stays
    return added;
  }

  bool UnregisterResourceType(const char* typeName) override { return GetResourceTypeRegistry().Remove(typeName); }

  void ReloadResources(const char* extension, const char* namePrefix) override {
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

  void FinalizeAll() override { GetResourceMgr().FinalizePendingResources(kFinalizeQueueMain, -1.0); }

  int GetPendingCount(int32_t* count) override {
    if (count == nullptr) return kResourceResultBadArgument;
    *count = GetResourceMgr().GetPendingCount();
    return kResourceResultOk;
  }

  ResourceHandle* LoadResource(const char* name) override {
    ResourceHandleRef lookup;
    if (!GetResourceHandle(name, lookup)) return nullptr;
    ResourceHandle* handle = lookup.Detach();  // the caller's reference
    handle->LockAndQueue();
    return handle;
  }

  ResourceHandle* LoadResourceFromStream(const char* name, IStreamIn* stream) override {
    ResourceHandleRef lookup;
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
    if (void* data = lookup->PeekData()) return data;
    lookup->RequestLoad();
    return nullptr;
  }

  bool IsLoadRequested(const char* name) override {
    ResourceHandleRef lookup;
    return FindResourceHandleByName(name, lookup) && (lookup->GetFlags() & ResourceHandle::kLoadRequested) != 0;
  }

  // Bundles are not built yet: every bundle operation answers as it does for a null bundle.
  IResourceBundle* OpenBundle(const char*) override { return nullptr; }
  int CloseBundle(IResourceBundle*) override { return kResourceResultBadArgument; }
  int GetBundleStatus(IResourceBundle*) override { return 0; }
  int GetBundleContents(IResourceBundle*, uint32_t* members, uint32_t* loaded, uint32_t* bytes) override {
    if (members != nullptr) *members = 0;
    if (loaded != nullptr) *loaded = 0;
    if (bytes != nullptr) *bytes = 0;
    return kResourceResultBadArgument;
  }
  const char* GetBundleName(IResourceBundle*) override { return ""; }
  const char* GetBundlePath(IResourceBundle*) override { return ""; }
  uint32_t GetBundleItemCount(IResourceBundle*) override { return 0; }
  const char* GetBundleItemName(IResourceBundle*, uint32_t) override { return ""; }
  uint32_t GetBundleItemSize(IResourceBundle*, uint32_t) override { return 0; }

  int SetPinnedObject(IRefCounted* object) override {
    if (object == nullptr) return kResourceResultBadArgument;
    GetResourceMgr().SetPinnedObject(object);
    return kResourceResultOk;
  }

  int ClearPinnedObject(IRefCounted* object) override {
    if (object == nullptr) return kResourceResultBadArgument;
    if (GetResourceMgr().GetPinnedObject() != object) return kResourceResultWrongObject;
    GetResourceMgr().ClearPinnedObject();
    return kResourceResultOk;
  }

  void SetNameRedirect(ResourceNameRedirect redirect) override { redirect_ = redirect; }

  int ResolveName(const char* source, char* destination, size_t size) override {
    if (redirect_ != nullptr) return redirect_(source, destination, size);
    StrCopy(destination, source, size);
    return 0;
  }

 private:
  ResourceNameRedirect redirect_ = nullptr;
};

}  // namespace

}  // namespace qv

QV_REGISTER_INTERFACE(qv::CZTResourceMgr, qv::kResourceMgrInterfaceName);
