// Drawing the scene's built effects on the GL device (llvmpipe, EGL surfaceless) for pixel checks:
// an effect loaded from the content build folder, global constants written as the renderer writes
// them, and textures of one value everywhere standing in for the targets a pass reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "tests/render/targets/GlRenderDevice.h"

namespace qv::test {

// The bytes of a file below the content build folder ("shaders/engine/X.fxo").
inline std::vector<uint8_t> ReadBuiltFile(const char* file) {
  std::vector<uint8_t> bytes;
  FILE* in = std::fopen((std::string(QV_SCENE_CONTENT_DIR) + "/" + file).c_str(), "rb");
  if (in == nullptr) return bytes;
  uint8_t buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(in);
  return bytes;
}

inline void SetConstantFloats(CGlobalShaderConstant& constant, std::initializer_list<float> values) {
  std::memcpy(constant.GetValue(), values.begin(), values.size() * sizeof(float));
  constant.Commit(static_cast<uint32_t>(values.size() * sizeof(float)));
}

inline void SetConstantTexture(CGlobalShaderConstant& constant, devicekit::IBaseTexture* texture) {
  std::memcpy(constant.GetValue(), &texture, sizeof texture);
  constant.Commit(sizeof texture);
}

class BuiltEffectGlTest : public GlRenderDeviceTest {
 protected:
  void TearDown() override {
    if (device != nullptr) {
      for (CGlobalShaderConstant* constant : cleared) SetConstantTexture(*constant, nullptr);
    }
    if (effect != nullptr) DestroyShaderEffect(effect);
    for (devicekit::ITexture* texture : textures) texture->Release();
    GlRenderDeviceTest::TearDown();
  }

  CShaderEffect* Load(const char* file) {
    const std::vector<uint8_t> bytes = ReadBuiltFile(file);
    effect = CreateShaderEffect(bytes.data(), static_cast<uint32_t>(bytes.size()), file);
    return effect;
  }

  // Sets a texture constant, to be cleared again when the test ends.
  void SetTexture(CGlobalShaderConstant& constant, devicekit::IBaseTexture* texture) {
    SetConstantTexture(constant, texture);
    cleared.push_back(&constant);
  }

  // A width x height texture of 4-byte texels, each from `texel` (x, y).
  template <typename Texel>
  devicekit::ITexture* Made(devicekit::Format format, uint32_t width, uint32_t height, Texel texel) {
    devicekit::ITexture* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(width, height, 1, 0, format, devicekit::Pool::Managed, &texture),
              devicekit::kOk);
    if (texture == nullptr) return nullptr;
    textures.push_back(texture);
    devicekit::LockedRect locked;
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), devicekit::kOk);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const auto value = texel(x, y);
        static_assert(sizeof value == 4);
        std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4, &value, 4);
      }
    }
    texture->UnlockRect(0);
    return texture;
  }
  template <typename Value>
  devicekit::ITexture* Filled(devicekit::Format format, uint32_t size, Value value) {
    return Made(format, size, size, [value](uint32_t, uint32_t) { return value; });
  }

  // One full-screen quad through the translucent rigid technique of that mesh type.
  void DrawTechnique(uint32_t meshType) {
    uint32_t passes = 0;
    ASSERT_TRUE(effect->Begin(0, kPassGroupTranslucent, &passes, meshType));
    ASSERT_EQ(passes, 1u);
    ASSERT_TRUE(effect->BeginPass(0));
    effect->CommitChanges();
    DrawFullScreen();
    effect->EndPass();
    effect->End();
  }

  CShaderEffect* effect = nullptr;
  std::vector<devicekit::ITexture*> textures;
  std::vector<CGlobalShaderConstant*> cleared;
};

}  // namespace qv::test
