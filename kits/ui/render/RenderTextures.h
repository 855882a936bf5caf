// The renderer's kit textures: a device texture (and what keeps its engine resource loaded) held
// by a counted record that is given up on the rendering thread through the layer's release queue,
// and the texture manager that makes them. CreateTexture and the textures' references: any thread.
#pragma once

#include <memory>
#include <mutex>

#include "kits/ui/render/KitRenderer.h"

namespace uikit {

// What a kit texture holds; released last on the rendering thread.
class CTextureHold final : public CRefCounted {
 public:
  CTextureHold(devicekit::IBaseTexture* texture, TRef<CRefCounted> keepAlive)
      : texture_(texture), keepAlive_(std::move(keepAlive)) {}
  devicekit::IBaseTexture* Texture() const { return texture_; }

 private:
  ~CTextureHold() override {
    if (texture_ != nullptr) texture_->Release();
  }
  devicekit::IBaseTexture* texture_;  // one reference
  TRef<CRefCounted> keepAlive_;
};

// The layer's release queue as textures see it: textures may outlive their layer, which cuts the
// link when it goes (their holds are then released where they die).
class CReleaseLink {
 public:
  explicit CReleaseLink(IReleaseQueue* queue) : queue_(queue) {}
  void Cut() {
    std::lock_guard lock(mutex_);
    queue_ = nullptr;
  }
  // Takes over one reference of `object`.
  void Give(CRefCounted* object);

 private:
  std::mutex mutex_;
  IReleaseQueue* queue_;
};

class CRenderTexture final : public ITexture {
 public:
  CRenderTexture(uint32_t width, uint32_t height, TRef<CTextureHold> hold, std::shared_ptr<CReleaseLink> link)
      : width_(width), height_(height), hold_(std::move(hold)), link_(std::move(link)) {}
  uint32_t Width() const override { return width_; }
  uint32_t Height() const override { return height_; }
  // Null when the engine texture did not resolve.
  devicekit::IBaseTexture* DeviceTexture() const { return hold_ ? hold_->Texture() : nullptr; }

 private:
  ~CRenderTexture() override { link_->Give(hold_.Detach()); }
  uint32_t width_;
  uint32_t height_;
  TRef<CTextureHold> hold_;
  std::shared_ptr<CReleaseLink> link_;
};

// The device texture a kit texture draws with: null for textures of other managers and for ones
// that did not resolve.
devicekit::IBaseTexture* DeviceTextureOf(const ITexture* texture);

class CLayerTextureManager final : public ITextureManager {
 public:
  CLayerTextureManager(std::shared_ptr<CReleaseLink> link) : link_(std::move(link)) {}
  void Attach(devicekit::IDevice* device, ITextureResolver* resolver) {
    std::lock_guard lock(mutex_);
    device_ = device;
    resolver_ = resolver;
  }
  // With `data` (width x height A8R8G8B8 pixels, rows top first): a managed texture of them;
  // without: the engine texture through the resolver.
  TRef<ITexture> CreateTexture(void* engineTexture, const void* data, uint32_t width, uint32_t height,
                               IImage& image) override;

 private:
  std::mutex mutex_;
  devicekit::IDevice* device_ = nullptr;
  ITextureResolver* resolver_ = nullptr;
  std::shared_ptr<CReleaseLink> link_;
};

}  // namespace uikit
