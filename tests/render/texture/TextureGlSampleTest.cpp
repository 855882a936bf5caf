// Each format a texture uploads in, sampled in a shader on the GL device (llvmpipe), reads as the
// CPU decode of the same image: the image in the format is made from one A8R8G8B8 pattern (block
// formats compressed), uploaded through CreateTextureFromImage, fetched texel by texel into an
// A8R8G8B8 target, and compared with the image converted back to A8R8G8B8 on the CPU.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/render/image/TextureImage.h"
#include "engine/render/texture/Texture.h"
#include "tests/render/targets/GlRenderDevice.h"

namespace qv {
namespace {

using test::GlRenderDeviceTest;

constexpr uint32_t kSide = 16;

// Gradients in every channel, alpha across the whole range (DXT1's clear texels included).
void FillPattern(CTextureImage& image) {
  uint32_t width = 0, height = 0, rowBytes = 0;
  void* data = nullptr;
  ASSERT_TRUE(image.GetLevel(0, 0, &width, &height, &rowBytes, &data));
  for (uint32_t y = 0; y < height; ++y) {
    auto* row = static_cast<uint8_t*>(data) + static_cast<size_t>(y) * rowBytes;
    for (uint32_t x = 0; x < width; ++x) {
      row[4 * x + 0] = static_cast<uint8_t>(x * 16 + 8);               // blue
      row[4 * x + 1] = static_cast<uint8_t>(y * 16 + 4);               // green
      row[4 * x + 2] = static_cast<uint8_t>(255 - (x + y) * 8);        // red
      row[4 * x + 3] = static_cast<uint8_t>((x * 37 + y * 11) % 256);  // alpha
    }
  }
}

// The pattern in `format`; false when the conversion fails.
bool MakeImage(const TexturePixelFormat& format, CTextureImage& image) {
  if (!image.Create2D(GetDefaultPixelFormat(), kSide, kSide, 1)) return false;
  FillPattern(image);
  return ConvertTextureImage(image, format);
}

class TextureGlSample : public GlRenderDeviceTest {
 protected:
  void SetUp() override {
    GlRenderDeviceTest::SetUp();
    if (IsSkipped() || device == nullptr) return;
    fetch = MakeProgram(kFetchFragment, true);
    ASSERT_NE(fetch, nullptr);
  }
  void TearDown() override {
    if (fetch != nullptr) fetch->Release();
    GlRenderDeviceTest::TearDown();
  }

  // Every texel of the texture's top level as 0xAARRGGBB, fetched in a shader.
  std::vector<uint32_t> Fetch(IDeviceTexture* texture) {
    devicekit::ITexture* target = nullptr;
    if (device->CreateTexture(kSide, kSide, 1, devicekit::usage::kRenderTarget, devicekit::Format::A8R8G8B8,
                              devicekit::Pool::Default, &target) != devicekit::kOk) {
      ADD_FAILURE() << "no target";
      return {};
    }
    devicekit::ISurface* surface = nullptr;
    target->GetSurfaceLevel(0, &surface);
    device->SetRenderTarget(0, surface);
    device->SetShaderProgram(fetch);
    device->SetTexture(0, texture);
    device->SetSamplerState(0, devicekit::SamplerState::MinFilter,
                            static_cast<uint32_t>(devicekit::TextureFilter::Point));
    device->SetSamplerState(0, devicekit::SamplerState::MagFilter,
                            static_cast<uint32_t>(devicekit::TextureFilter::Point));
    device->SetSamplerState(0, devicekit::SamplerState::MipFilter,
                            static_cast<uint32_t>(devicekit::TextureFilter::None));
    DrawFullScreen();
    device->SetTexture(0, nullptr);
    device->SetRenderTarget(0, GetRenderDevice().GetDefaultBackBuffer());
    surface->Release();
    std::vector<uint32_t> pixels = ReadPixels(target);
    target->Release();
    return pixels;
  }

  devicekit::IShaderProgram* fetch = nullptr;

 private:
  // One texel per pixel of a target of the texture's size, sampled (point filter) at its centre
  // through the sampler the device sets up (a texel fetch would bypass the sampler's sRGB state);
  // the quarter texel keeps the index off the texel edge wherever the pixel centre falls.
  static constexpr const char* kFetchFragment = R"(
uniform sampler2D image;
in vec2 vUv;
out vec4 result;
void main() {
  vec2 size = vec2(textureSize(image, 0));
  result = textureLod(image, (floor(vUv * size + 0.25) + 0.5) / size, 0.0);
}
)";
};

TEST_F(TextureGlSample, EveryUploadedFormatReadsAsItsCpuDecode) {
  struct Case {
    const char* name;
    const TexturePixelFormat& format;
    bool alpha;  // without alpha, the device reads 1 where the CPU decode has 0
  };
  const Case cases[] = {
      {"A8R8G8B8", GetDefaultPixelFormat(), true},
      {"X8R8G8B8", GetX8R8G8B8PixelFormat(), false},
      {"R8G8B8", GetR8G8B8PixelFormat(), false},
      {"R5G6B5", GetR5G6B5PixelFormat(), false},
      {"X1R5G5B5", GetX1R5G5B5PixelFormat(), false},
      {"A1R5G5B5", GetA1R5G5B5PixelFormat(), true},
      {"A8", GetA8PixelFormat(), true},
      {"DXT1", GetDxt1PixelFormat(), true},
      {"DXT3", GetDxt3PixelFormat(), true},
      {"DXT5", GetDxt5PixelFormat(), true},
  };
  for (const Case& c : cases) {
    CTextureImage uploaded;
    ASSERT_TRUE(MakeImage(c.format, uploaded)) << c.name;
    CTexture* texture = CreateTextureFromImage(uploaded, 0);
    ASSERT_NE(texture, nullptr) << c.name;
    const std::vector<uint32_t> read = Fetch(texture->GetDeviceTexture());
    DestroyTexture(texture);
    ASSERT_EQ(read.size(), kSide * kSide) << c.name;

    ASSERT_TRUE(ConvertTextureImage(uploaded, GetDefaultPixelFormat())) << c.name;
    uint32_t width = 0, height = 0, rowBytes = 0;
    void* data = nullptr;
    ASSERT_TRUE(uploaded.GetLevel(0, 0, &width, &height, &rowBytes, &data));
    int worst = 0;
    uint32_t worstAt = 0;
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t x = 0; x < kSide; ++x) {
        const uint8_t* cpu = static_cast<const uint8_t*>(data) + y * rowBytes + 4 * x;
        const uint32_t gpu = read[y * kSide + x];
        const int expected[4] = {cpu[0], cpu[1], cpu[2], c.alpha ? cpu[3] : 255};
        for (int channel = 0; channel < 4; ++channel) {
          const int got = static_cast<int>((gpu >> (8 * channel)) & 0xFF);
          const int difference = std::abs(got - expected[channel]);
          if (difference > worst) {
            worst = difference;
            worstAt = y * kSide + x;
          }
        }
      }
    }
    // Unorm to float and back rounds on the GPU; the decoded values agree to within one step.
    EXPECT_LE(worst, 1) << c.name << ": texel " << worstAt % kSide << ", " << worstAt / kSide << " reads "
                        << std::hex << read[worstAt];
  }
}

}  // namespace
}  // namespace qv
