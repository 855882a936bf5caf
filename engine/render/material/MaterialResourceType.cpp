// The "mat" resource type, the engine materials' loader and the loaded-material lookup.
#include <new>

#include "engine/core/string/NameHash.h"
#include "engine/core/string/Strings.h"
#include "engine/render/material/Material.h"
#include "engine/resource/core/ResourceType.h"
#include "engine/resource/files/EngineResourcePath.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

void DestroyMaterial(void* data) { delete static_cast<CMaterialBinding*>(data); }

class CMaterialResourceType final : public CResourceType {
 public:
  // Loader thread: the file into a material that is not linked anywhere yet.
  void* Load(IStreamIn& stream) override {
    auto* material = new (std::nothrow) CMaterialBinding();
    if (material == nullptr) return nullptr;
    const char* why = nullptr;
    if (!material->Read(stream, &why)) {
      GetConsoleRepository().Print(kConsoleColourWarning, 0, "[render] a material was refused: %s\n",
                                   why != nullptr ? why : "unreadable");
      delete material;
      return nullptr;
    }
    return material;
  }
  // Render thread: keyed, linked, bound when its effect is loaded, pending overrides adopted.
  void* Finalize(void* data, const char* name) override {
    static_cast<CMaterialBinding*>(data)->OnLoaded(name);
    return data;
  }
  void Discard(void* data) override { DestroyMaterial(data); }
  void Destroy(void* data) override { DestroyMaterial(data); }
  uint32_t GetSize(void* data) override {
    const auto* material = static_cast<const CMaterialBinding*>(data);
    return material != nullptr ? material->GetTableByteSize() + static_cast<uint32_t>(sizeof(CMaterialBinding)) : 0;
  }
};

}  // namespace

CResourceType* CreateMaterialResourceType() { return new CMaterialResourceType(); }

bool LoadEngineMaterial(const char* fileName, ResourceHandleRef& slot) {
  char path[kMaxPathSize];
  if (FormatEngineResourcePath(kEngineResourceMaterials, fileName, path, sizeof(path)) < 0) {
    // A cut path would name another file.
    slot.Reset();
    return false;
  }
  CMaterialRegistry& registry = GetMaterialRegistry();
  registry.Pin(ComputeNameHash(path));
  return registry.FindResource(path, slot);
}

CMaterialBinding* GetLoadedMaterial(ResourceHandle* resource) {
  if (resource == nullptr || !resource->IsLoaded() || !HasExtension(resource->GetName(), kMaterialTypeName)) {
    return nullptr;
  }
  return static_cast<CMaterialBinding*>(resource->PeekData());
}

}  // namespace qv
