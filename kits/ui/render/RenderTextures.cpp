/*
 * Makes drawable textures either by copying pixels into a new managed texture or by asking the
 * resolver for the engine's own. Both end in a counted hold inside a kit texture, whose destructor
 * hands the hold to the shared link. The link passes it to the release queue until it is cut, and
 * releases it on the spot afterwards.
 */
#include "kits/ui/render/RenderTextures.h"

#include <cstring>

namespace uikit {

void CReleaseLink::Give(CRefCounted* object) {
  if (object == nullptr) return;
  {
    // Add runs under the lock, so Cut cannot return while the queue is still in use here.
    std::lock_guard lock(mutex_);
    if (queue_ != nullptr) {
      queue_->Add(object);
      return;
    }
  }
  object->Release();
}

devicekit::IBaseTexture* DeviceTextureOf(const ITexture* texture) {
  const auto* ours = dynamic_cast<const CRenderTexture*>(texture);
  return ours != nullptr ? ours->DeviceTexture() : nullptr;
}

namespace {

// A managed A8R8G8B8 texture of the pixels; null when the device makes none.
devicekit::ITexture* MakePixelTexture(devicekit::IDevice& device, const void* data, uint32_t width,
                                      uint32_t height) {
  devicekit::ITexture* texture = nullptr;
  if (devicekit::Failed(device.CreateTexture(width, height, 1, 0, devicekit::Format::A8R8G8B8,
                                             devicekit::Pool::Managed, &texture)) ||
      texture == nullptr) {
    return nullptr;
  }
  devicekit::LockedRect locked;
  if (devicekit::Failed(texture->LockRect(0, &locked, nullptr, 0))) {
    texture->Release();
    return nullptr;
  }
  const auto* source = static_cast<const uint8_t*>(data);
  // Rows go one by one because the device's pitch may exceed the packed source row, which is 12
  // bytes for a width of 3.
  for (uint32_t row = 0; row < height; ++row) {
    std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(row) * locked.pitch,
                source + static_cast<size_t>(row) * width * 4, static_cast<size_t>(width) * 4);
  }
  texture->UnlockRect(0);
  return texture;
}

}  // namespace

TRef<ITexture> CLayerTextureManager::CreateTexture(void* engineTexture, const void* data, uint32_t width,
                                                   uint32_t height, IImage& /*image*/) {
  std::lock_guard lock(mutex_);
  TRef<CTextureHold> hold;
  if (data != nullptr && device_ != nullptr && width > 0 && height > 0) {
    if (devicekit::ITexture* texture = MakePixelTexture(*device_, data, width, height))
      hold = MakeRef<CTextureHold>(texture, nullptr);
  } else if (engineTexture != nullptr && resolver_ != nullptr) {
    SResolvedTexture resolved;
    if (resolver_->Resolve(engineTexture, resolved) && resolved.texture != nullptr) {
      // The hold's destructor releases one reference, so it needs one of its own.
      resolved.texture->AddRef();
      hold = MakeRef<CTextureHold>(resolved.texture, std::move(resolved.keepAlive));
    }
  }
  // A texture comes back even with an empty hold; it then draws as a solid quad.
  return MakeRef<CRenderTexture>(width, height, std::move(hold), link_);
}

}  // namespace uikit
