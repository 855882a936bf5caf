// What the image creator hands the renderer's user-interface texture manager as the engine
// texture (uikit::ITextureManager::CreateTexture): the loaded "tex" resource and its texture. The
// record lives only during the call; a texture manager that keeps the texture takes its own hold
// on the resource (so it stays loaded while the kit texture lives). Main thread.
#pragma once

namespace qv {

class CTexture;
class ResourceHandle;

struct UIEngineTexture {
  ResourceHandle* resource = nullptr;
  CTexture* texture = nullptr;
};

}  // namespace qv
