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
    CResourceBundle* bundle = GetBundleCollection().FindOrCreate(name, false);
    if (bundle == nullptr) return nullptr;
    // A member that is the parent, or holds it through its own members, would close a cycle:
    // the bundles would keep each other open and their counts would recurse without end. The
    // check runs against the members installed so far; the member's own members are checked
    // the same way when it completes.
    if (g_parent != nullptr && bundle->Reaches(*g_parent)) {
      GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                   "bundles: \"%s\" names \"%s\", which contains it: the member is skipped\n",
                                   g_parent->GetName(), name);
      bundle->Release();
      return nullptr;
    }
    bundle->Open();
    return bundle;  // with the find's reference and the open's, both given back by Release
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
