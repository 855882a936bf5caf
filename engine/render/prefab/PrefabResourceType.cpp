// The "inst" resource type and the loaded-prefab lookup.
#include "engine/core/string/Strings.h"
#include "engine/render/prefab/Prefab.h"
#include "engine/resource/core/ResourceType.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

// A null name puts two empty strings into the format, so the text reads "a prefab was refused"
// without a stray space. A null reason prints as "unreadable", which covers a loader that fails
// without setting why.
void Warn(const char* what, const char* name, const char* why) {
  GetConsoleRepository().Print(kConsoleColourWarning, 0, "[render] a prefab%s%s was refused at %s: %s\n",
                               name != nullptr ? " " : "", name != nullptr ? name : "", what,
                               why != nullptr ? why : "unreadable");
}

class CPrefabResourceType final : public CResourceType {
 public:
  void* Load(IStreamIn& stream) override {
    const char* why = nullptr;
    CPrefabData* prefab = CPrefabData::Load(stream, &why);
    // The stream brings no name to this stage, so only the finalise warning can say which prefab
    // was refused.
    if (prefab == nullptr) Warn("load", nullptr, why);
    return prefab;
  }
  void* Finalize(void* data, const char* name) override {
    const char* why = nullptr;
    CPrefabData* prefab = CPrefabData::Finalize(static_cast<CPrefabData*>(data), name, &why);
    if (prefab == nullptr) Warn("finalise", name, why);
    return prefab;
  }
  void Discard(void* data) override { CPrefabData::Free(static_cast<CPrefabData*>(data)); }
  void Destroy(void* data) override { CPrefabData::Free(static_cast<CPrefabData*>(data)); }
  uint32_t GetSize(void* data) override {
    return data != nullptr ? static_cast<const CPrefabData*>(data)->GetDataSize() : 0;
  }
};

}  // namespace

CResourceType* CreatePrefabResourceType() { return new CPrefabResourceType(); }

// The handle must be non-null before it is asked anything, and its name must carry the prefab
// extension before the untyped data is cast. An unloaded prefab and a loaded resource of another
// type both give null, so callers cannot tell them apart.
CPrefabData* GetLoadedPrefab(ResourceHandle* handle) {
  if (handle == nullptr || !handle->IsLoaded() || !HasExtension(handle->GetName(), kPrefabTypeName))
    return nullptr;
  return static_cast<CPrefabData*>(handle->PeekData());
}

}  // namespace qv
