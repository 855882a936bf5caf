#include "engine/render/headless/HeadlessUITextures.h"

#include "engine/ui/UIEngineTexture.h"

namespace qv {

namespace {

class CHeadlessUITexture final : public uikit::ITexture {
 public:
  CHeadlessUITexture(uint32_t width, uint32_t height) : width_(width), height_(height) {}
  uint32_t Width() const override { return width_; }
  uint32_t Height() const override { return height_; }

 private:
  uint32_t width_;
  uint32_t height_;
};

}  // namespace

uikit::TRef<uikit::ITexture> CHeadlessUITextureManager::CreateTexture(void* engineTexture,
                                                                      const void* /*data*/, uint32_t width,
                                                                      uint32_t height,
                                                                      uikit::IImage& /*image*/) {
  // The image creator hands a record that lives only during the call: keep the texture it names.
  const auto* record = static_cast<const UIEngineTexture*>(engineTexture);
  textures_.push_back(HeadlessUITextureRecord{record != nullptr ? record->texture : nullptr, width, height});
  return uikit::MakeRef<CHeadlessUITexture>(width, height);
}

}  // namespace qv
