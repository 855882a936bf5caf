// The "wldclnt" handler: load on the loader thread, then on the render thread finalise hands the
// data to the render world under its world id and free takes it back, unlinking every scene
// object from its sections before the arenas go.
#include <algorithm>

#include "engine/render/world/RenderWorld.h"
#include "engine/render/worldclient/WorldClientData.h"
#include "engine/render/worldclient/WorldClientStore.h"
#include "engine/resource/core/ResourceType.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

class CWorldClientResourceType final : public CResourceType {
 public:
  void* Load(IStreamIn& stream) override {
    const char* why = nullptr;
    CWorldClientData* data = WorldClientStore::Read(stream, &why);
    if (data == nullptr) {
      GetConsoleRepository().Print(kConsoleColourWarning, 0, "[render] a %s file was refused: %s\n",
                                   kWorldClientTypeName, why != nullptr ? why : "unreadable");
    }
    return data;
  }

  void* Finalize(void* loaded, const char* name) override {
    auto* data = static_cast<CWorldClientData*>(loaded);
    WorldClientStore::Resolve(*data, name);
    GetRenderWorld().SetWorldData(data->GetWorldId(), data);
    return data;
  }

  void Discard(void* loaded) override { WorldClientStore::Destroy(static_cast<CWorldClientData*>(loaded)); }

  void Destroy(void* finalised) override {
    auto* data = static_cast<CWorldClientData*>(finalised);
    if (data == nullptr) return;
    // The world that took the data, not the current context's: its pool's nodes are what the
    // sections' lists hold. Data no world holds is in no active set and has no link.
    if (CRenderWorld* world = data->GetHolder()) {
      world->ClearWorldData(data->GetWorldId(), data);
      world->UnlinkDataObjects(*data);
    }
    WorldClientStore::Destroy(data);
  }

  uint32_t GetSize(void* finalised) override {
    const auto* data = static_cast<const CWorldClientData*>(finalised);
    if (data == nullptr) return 0;
    return static_cast<uint32_t>(
        std::min<uint64_t>(data->GetArenaBytes() + sizeof(CWorldClientData), 0xFFFFFFFFu));
  }
};

}  // namespace

CResourceType* CreateWorldClientResourceType() { return new CWorldClientResourceType(); }

}  // namespace qv
