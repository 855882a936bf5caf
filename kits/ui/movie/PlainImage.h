#pragma once
// An image of a given size that holds whatever texture it is given and passes notifications to
// its observer: what IKit::CreateImage hands out, and what image creators usually return. Main
// thread.
#include "kits/ui/UIKit.h"

namespace uikit::movie {

class CPlainImage final : public IImage {
 public:
  CPlainImage(uint32_t width, uint32_t height) : width_(width), height_(height) {}
  uint32_t Width() const override { return width_; }
  uint32_t Height() const override { return height_; }
  void SetTexture(TRef<ITexture> texture) override { texture_ = std::move(texture); }
  ITexture* GetTexture() const override { return texture_.Get(); }
  void SetObserver(IImageObserver* observer) override { observer_ = observer; }
  void Notify(uint32_t code) override {
    if (observer_ != nullptr) observer_->OnImageNotify(*this, code);
  }

 private:
  uint32_t width_;
  uint32_t height_;
  TRef<ITexture> texture_;
  IImageObserver* observer_ = nullptr;
};

}  // namespace uikit::movie
