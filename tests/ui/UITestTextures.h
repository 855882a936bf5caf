// A texture made the way a "tex" resource makes one (CreateTextureFromImage) on the renderer's
// device over the null back-end, for the UI's file opener and image creator: the device is made
// for the holder's life and released with it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/image/TextureImage.h"
#include "engine/render/texture/Texture.h"
#include "engine/render/thread/RendererRequest.h"
#include "tests/render/thread/FakeClientValues.h"

namespace qv::test {

class NullDeviceTexture {
 public:
  NullDeviceTexture(uint32_t width, uint32_t height) {
    SetRendererClientValues(&values_);
    UseNullDeviceBackend(devicekit::null::NullScript());
    RendererRequest request;
    request.settings.width = 64;
    request.settings.height = 64;
    DeviceSettings result;
    EXPECT_TRUE(GetRenderDevice().Create(request, true, result));
    CTextureImage image;
    EXPECT_TRUE(image.Create2D(GetDefaultPixelFormat(), width, height, 1));
    texture_ = CreateTextureFromImage(image, 0);
    EXPECT_NE(texture_, nullptr);
  }
  ~NullDeviceTexture() {
    DestroyTexture(texture_);
    GetRenderDevice().Release();
    UseDeviceBackend(DeviceBackendKind::kAutomatic);
    SetRendererClientValues(nullptr);
  }
  NullDeviceTexture(const NullDeviceTexture&) = delete;
  NullDeviceTexture& operator=(const NullDeviceTexture&) = delete;

  CTexture* Get() const { return texture_; }
  // What a "tex" resource's finalisation answers.
  void* AsResourceData() const { return static_cast<ILoadedTexture*>(texture_); }

 private:
  FakeClientValues values_;
  CTexture* texture_ = nullptr;
};

}  // namespace qv::test
