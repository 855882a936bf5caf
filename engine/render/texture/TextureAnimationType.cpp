/*
 * Connects texture animations to the resource system through a handler that loads, sizes and frees
 * them. The resource data travels as a void pointer made from the ILoadedTextureAnimation base,
 * and the handler's methods convert it back before touching the object.
 */
#include "engine/render/texture/TextureAnimationType.h"

#include <string>

#include "engine/render/texture/TextureAnimation.h"
#include "engine/resource/core/ResourceType.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

// Load, Finalize and Destroy hand the animation around as an ILoadedTextureAnimation*, the form a
// shader parameter reads from the handle; these are the two conversions.
void* AsData(CTextureAnimation* animation) { return static_cast<ILoadedTextureAnimation*>(animation); }
// Goes back through the base type, because a void pointer must be cast to the type it was made
// from before the downcast can adjust it. Null stays null.
CTextureAnimation* FromData(void* data) {
  return static_cast<CTextureAnimation*>(static_cast<ILoadedTextureAnimation*>(data));
}

void DestroyAnimation(void* data) {
  CTextureAnimation* animation = FromData(data);
  if (animation == nullptr) return;
  animation->Unload();
  delete animation;
}

// Keeps no state of its own; what it knows of an animation is in the data pointer passed in.
class CTextureAnimationType final : public CResourceType {
 public:
  void* Load(IStreamIn& stream) override {
    auto* animation = new CTextureAnimation();
    std::string why;
    if (!animation->Read(stream, &why)) {
      GetConsoleRepository().Print(kConsoleColourWarning, 0, "[render] a texture animation was refused: %s\n",
                                   why.c_str());
      // The refused object has not been handed out yet, so it is freed here.
      delete animation;
      return nullptr;
    }
    return AsData(animation);
  }
  // Nothing has to be made on the device: the frames are separate resources, requested when a draw
  // first needs them.
  void* Finalize(void* data, const char* /*name*/) override { return data; }
  void Discard(void* data) override { DestroyAnimation(data); }
  void Destroy(void* data) override { DestroyAnimation(data); }
  uint32_t GetSize(void* data) override {
    // Three frames give 4 x 3 + 16 = 28; null data counts as 0.
    const CTextureAnimation* animation = FromData(data);
    return animation != nullptr ? animation->GetResourceSize() : 0;
  }
};

}  // namespace

CResourceType* CreateTextureAnimationResourceType() { return new CTextureAnimationType(); }

}  // namespace qv
