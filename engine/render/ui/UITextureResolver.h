// The UI kit renderer's view of engine textures: a UIEngineTexture record (engine/ui/UIEngineTexture.h)
// resolves to the CTexture's device texture, with a hold on the "tex" resource (a lock and a use
// on its data) that keeps it loaded until the kit texture lets it go. Any thread.
#pragma once

#include "kits/ui/render/KitRenderer.h"

namespace qv {

class CUITextureResolver final : public uikit::ITextureResolver {
 public:
  bool Resolve(void* engineTexture, uikit::SResolvedTexture& out) override;
};

}  // namespace qv
