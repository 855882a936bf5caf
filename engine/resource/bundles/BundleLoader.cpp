#include "engine/resource/bundles/BundleLoader.h"

#include "engine/resource/bundles/BundleCollection.h"
#include "engine/resource/bundles/ResourceBundle.h"
#include "engine/resource/core/ResourceLoader.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

// The bundle whose members are being started (main thread only).
CResourceBundle* g_parent = nullptr;

class CBundleLoader final : public IResourceLoader {
 public:
  void* Load(const char* name) override {
    if (g_parent != nullptr && g_parent->IsSelfOrAncestor(name)) {
      GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                   "bundles: \"%s\" names \"%s\", which contains it: the member is skipped\n",
                                   g_parent->GetName(), name);
      return nullptr;
    }
    CResourceBundle* bundle = GetBundleCollection().FindOrCreate(name, false);
    if (bundle == nullptr) return nullptr;
    if (g_parent != nullptr) bundle->InheritAncestors(*g_parent);
    bundle->Open();
    return bundle;
  }
  void Release(void* item) override {
    auto* bundle = static_cast<CResourceBundle*>(item);
    bundle->Close();
    bundle->Release();
  }
  bool IsLoaded(void* item) override { return static_cast<CResourceBundle*>(item)->IsComplete(); }
  bool IsReady(void* item) override {
    auto* bundle = static_cast<CResourceBundle*>(item);
    if (bundle->GetPendingRequests() > 0) return false;
    return bundle->GetState() == IResourceBundle::kFailed || bundle->IsComplete();
  }
  bool GetSize(void* item, uint32_t* size) override {
    uint32_t members = 0, loaded = 0, bytes = 0;
    static_cast<CResourceBundle*>(item)->GetCounts(&members, &loaded, &bytes);
    if (size != nullptr) *size = bytes;
    return true;
  }
};

}  // namespace

IResourceLoader* GetBundleLoader() {
  static CBundleLoader loader;
  return &loader;
}

BundleLoaderParentScope::BundleLoaderParentScope(CResourceBundle& parent) : previous_(g_parent) { g_parent = &parent; }

BundleLoaderParentScope::~BundleLoaderParentScope() { g_parent = previous_; }

}  // namespace qv
