// The solid textures and the noise volume: images in the default pixel format, uploaded.
#include "engine/render/image/PackedPixel.h"
#include "engine/render/image/TextureImage.h"
#include "engine/render/system/NoiseGenerator.h"
#include "engine/render/system/SystemResources.h"
#include "engine/render/texture/Texture.h"

namespace qv {

namespace {

// With a fixed seed the first draw is 42 x 214013 + 2531011 = 11519557, shifted right by 16 = 175,
// which scales to byte 1: the red of the first texel.
constexpr uint32_t kNoiseSeed = 42;
constexpr uint32_t kNoiseEdge = 16;

CTexture* Upload(const CTextureImage& image) { return CreateTextureFromImage(image, 0); }

}  // namespace

// Returns null when the image, its level memory or the upload fails; Init treats any null as a
// failed start.
CTexture* CSystemResources::CreateSolidTexture(uint32_t width, uint32_t height, uint32_t argb) {
  CTextureImage image;
  const TexturePixelFormat& format = GetDefaultPixelFormat();
  if (!image.Create2D(format, width, height, 1)) return nullptr;
  uint32_t levelWidth = 0, levelHeight = 0, rowBytes = 0;
  void* data = nullptr;
  if (!image.GetLevelByIndex(0, &levelWidth, &levelHeight, &rowBytes, &data) || data == nullptr)
    return nullptr;
  for (uint32_t y = 0; y < levelHeight; ++y) {
    // Rows are stepped by the image's own rowBytes, not by width x bytesPerPixel, so padding at
    // the end of a row does no harm.
    uint8_t* row = static_cast<uint8_t*>(data) + static_cast<size_t>(y) * rowBytes;
    for (uint32_t x = 0; x < levelWidth; ++x)
      WritePackedPixel(row + x * format.bytesPerPixel, format.bytesPerPixel, argb);
  }
  return Upload(image);
}

CTexture* CSystemResources::CreateNoiseVolume() {
  CTextureImage image;
  const TexturePixelFormat& format = GetDefaultPixelFormat();
  if (!image.Create3D(format, kNoiseEdge, kNoiseEdge, kNoiseEdge, 1)) return nullptr;
  uint32_t width = 0, height = 0, slices = 0, rowBytes = 0, sliceBytes = 0;
  void* data = nullptr;
  if (!image.GetVolumeLevel(0, &width, &height, &slices, &rowBytes, &sliceBytes, &data) || data == nullptr) {
    return nullptr;
  }
  CNoiseGenerator generator(kNoiseSeed);
  // The generator is sequential, so the nesting of the loops is part of the result: x runs
  // fastest, then y, then slice, with four draws a texel.
  for (uint32_t slice = 0; slice < slices; ++slice) {
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* row = static_cast<uint8_t*>(data) + static_cast<size_t>(slice) * sliceBytes +
                     static_cast<size_t>(y) * rowBytes;
      for (uint32_t x = 0; x < width; ++x) {
        // Each channel is drawn in its own statement. Inside one expression the order of the calls
        // would be unspecified, and the channels could trade values between compilers.
        const uint32_t red = CNoiseGenerator::ToByte(generator.Next());
        const uint32_t green = CNoiseGenerator::ToByte(generator.Next());
        const uint32_t blue = CNoiseGenerator::ToByte(generator.Next());
        const uint32_t alpha = CNoiseGenerator::ToByte(generator.Next());
        WritePackedPixel(row + x * format.bytesPerPixel, format.bytesPerPixel,
                         alpha << 24 | red << 16 | green << 8 | blue);
      }
    }
  }
  return Upload(image);
}

}  // namespace qv
