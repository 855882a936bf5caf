// Textures for draw-primitive tests: a device texture the test holds, and the counted texture
// object the game hands the draw primitives (a dynamic texture's face) around one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "kits/device/Device.h"
#include "tests/render/params/TextureSourceFakes.h"

namespace qv::test {

// A square A8R8G8B8 device texture held for the test; `texels` (edge x edge, rows top first,
// 0xAARRGGBB) fill it when given.
class DeviceTextureHolder {
 public:
  explicit DeviceTextureHolder(devicekit::IDevice* device, uint32_t edge = 4, const uint32_t* texels = nullptr) {
    EXPECT_EQ(device->CreateTexture(edge, edge, 1, 0, devicekit::Format::A8R8G8B8, devicekit::Pool::Managed,
                                    &texture_),
              devicekit::kOk);
    if (texture_ == nullptr || texels == nullptr) return;
    devicekit::LockedRect locked;
    EXPECT_EQ(texture_->LockRect(0, &locked, nullptr, 0), devicekit::kOk);
    for (uint32_t y = 0; y < edge; ++y) {
      std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch, texels + y * edge,
                  edge * sizeof(uint32_t));
    }
    texture_->UnlockRect(0);
  }
  ~DeviceTextureHolder() {
    if (texture_ != nullptr) texture_->Release();
  }
  DeviceTextureHolder(const DeviceTextureHolder&) = delete;
  DeviceTextureHolder& operator=(const DeviceTextureHolder&) = delete;
  devicekit::ITexture* Get() const { return texture_; }

 private:
  devicekit::ITexture* texture_ = nullptr;
};

// A counted texture object as the game hands the draw primitives one (a dynamic texture).
class FakeInterfaceTexture final : public TFakeCounted<IDynamicTexture> {
 public:
  explicit FakeInterfaceTexture(IDeviceTexture* texture) : texture_(texture) {}
  IDeviceTexture* GetCurrentTexture() override { return texture_; }

 private:
  IDeviceTexture* texture_;
};

}  // namespace qv::test
