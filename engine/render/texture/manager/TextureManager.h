// CZTTextureMgr: the renderer's texture service for the engine and the game module, registered
// as "IRenderTextureMgr.Default" with the class name "CZTTextureMgr" by this folder's library
// (link it whole). The operations are those of IRenderTextureMgr
// (engine/render/renderer/RenderServices.h); dynamic textures are CDynamicTexture
// (engine/render/texture/DynamicTexture.h). Stateless, so it is ready whatever the order of
// start-up initialisers. Threads: any.
#pragma once

#include "engine/render/renderer/RenderServices.h"

namespace qv {

class CZTTextureMgr final : public IRenderTextureMgr {
 public:
  const char* GetClassName() const override { return "CZTTextureMgr"; }
  void FindTexture(CTextureRef** out, const char* name) override;
  void CreateDynamicTextureFromImage(IRenderDynamicTexture** out, CTextureImage* image, bool takeOwnership) override;
  void CreateDynamicTexture(IRenderDynamicTexture** out, uint32_t width, uint32_t height,
                            const TexturePixelFormat& format, uint32_t bufferCount, bool blur) override;
  CTextureImage* CreateImage() override;
  void DestroyImage(CTextureImage* image) override;
  void GetDynamicTextureCounts(uint64_t* commits, uint64_t* uploads) override;
};

// The registered object.
CZTTextureMgr& GetTextureMgr();

}  // namespace qv
