#include "engine/render/ui/UITextureResolver.h"

#include "engine/render/texture/Texture.h"
#include "engine/resource/core/ResourceHandle.h"
#include "engine/ui/UIEngineTexture.h"

namespace qv {

namespace {

// A lock on the resource (no unload is queued while it is held) and a use on its data (a reload
// cannot destroy the texture under the kit).
class CResourceHold final : public uikit::CRefCounted {
 public:
  explicit CResourceHold(ResourceHandle& resource) : resource_(resource) {}
  bool Take() {
    resource_.Lock();
    if (resource_.AcquireData() != nullptr) return true;
    resource_.Unlock();
    return false;
  }
  bool taken = false;

 private:
  ~CResourceHold() override {
    if (taken) {
      resource_.ReleaseData();
      resource_.Unlock();
    }
  }
  ResourceHandle& resource_;
};

}  // namespace

bool CUITextureResolver::Resolve(void* engineTexture, uikit::SResolvedTexture& out) {
  const auto* record = static_cast<const UIEngineTexture*>(engineTexture);
  if (record == nullptr || record->texture == nullptr) return false;
  devicekit::IBaseTexture* texture = record->texture->GetDeviceTexture();
  if (texture == nullptr) return false;
  if (record->resource != nullptr) {
    auto hold = uikit::MakeRef<CResourceHold>(*record->resource);
    hold->taken = hold->Take();
    if (!hold->taken) return false;  // the data went meanwhile
    out.keepAlive = std::move(hold);
  }
  out.texture = texture;
  return true;
}

}  // namespace qv
