/*
 * Loads plain resources by using the named handle itself as the loader's item: Load returns it
 * locked and referenced, IsLoaded reports whether its data is there, and each successful Load
 * needs one Release to give both back.
 */
#include "engine/resource/core/HandleTable.h"
#include "engine/resource/core/ResourceLoader.h"

namespace qv {

namespace {

class CDefaultResourceLoader final : public IResourceLoader {
 public:
  void* Load(const char* name) override {
    ResourceHandleRef lookup;
    if (!GetResourceHandle(name, lookup)) return nullptr;
    // The item carries the lookup's reference (now the caller's) and the lock's.
    ResourceHandle* handle = lookup.Detach();
    handle->LockAndQueue();
    return handle;
  }
  void Release(void* item) override {
    if (item == nullptr) return;
    auto* handle = static_cast<ResourceHandle*>(item);
    // Unlocked first, while the item's reference still keeps the handle alive; the release that
    // follows may destroy it.
    handle->Unlock();
    handle->Release();
  }
  bool IsLoaded(void* item) override { return item != nullptr && static_cast<ResourceHandle*>(item)->IsLoaded(); }
  bool GetSize(void* item, uint32_t* size) override {
    if (size != nullptr) *size = item != nullptr ? static_cast<ResourceHandle*>(item)->GetDataSize() : 0;
    return true;
  }
};

}  // namespace

IResourceLoader* GetDefaultResourceLoader() {
  static CDefaultResourceLoader loader;
  return &loader;
}

}  // namespace qv
