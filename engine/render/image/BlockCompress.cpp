// Compression to the block formats through libsquish, one block at a time on the calling thread
// (its whole-image call spreads over OpenMP threads, which slows small levels and competes with
// the engine's job threads).
#include <squish.h>

#include <cstring>

#include "engine/render/image/ImageConversion.h"

namespace qv {

bool CompressImageLevel(uint32_t width, uint32_t height, const void* argb, uint32_t argbRowBytes,
                        const TexturePixelFormat& targetFormat, void* blocks, uint32_t blockRowBytes,
                        ImageErrorCallback onError, void* context) {
  int flags = 0;
  switch (targetFormat.kind) {
    case PixelFormatKind::kDxt1:
      flags = squish::kDxt1;
      break;
    case PixelFormatKind::kDxt3:
      flags = squish::kDxt3;
      break;
    case PixelFormatKind::kDxt5:
      flags = squish::kDxt5;
      break;
    case PixelFormatKind::kDxn:
      flags = squish::kBc5;
      break;
    case PixelFormatKind::kUncompressed:
      return false;
  }
  if (width % 4 != 0 || height % 4 != 0) {
    if (onError != nullptr) onError(context, "", kCompressSideMessage);
    return false;
  }
  // libsquish's DXT1 makes texels below alpha 128 transparent; the engine's DXT1 textures are
  // opaque, so every texel goes in with alpha 255.
  const bool opaque = targetFormat.kind == PixelFormatKind::kDxt1;
  const uint32_t blockBytes = targetFormat.BlockBytes();
  const auto* source = static_cast<const uint8_t*>(argb);
  auto* target = static_cast<uint8_t*>(blocks);
  for (uint32_t by = 0; by < height; by += 4) {
    uint8_t* block = target + static_cast<size_t>(by / 4) * blockRowBytes;
    for (uint32_t bx = 0; bx < width; bx += 4, block += blockBytes) {
      // libsquish reads R, G, B, A bytes; A8R8G8B8 memory holds B, G, R, A.
      squish::u8 rgba[16 * 4];
      for (uint32_t y = 0; y < 4; ++y) {
        const uint8_t* row = source + static_cast<size_t>(by + y) * argbRowBytes + static_cast<size_t>(bx) * 4;
        for (uint32_t x = 0; x < 4; ++x) {
          squish::u8* texel = rgba + 4 * (y * 4 + x);
          texel[0] = row[4 * x + 2];
          texel[1] = row[4 * x + 1];
          texel[2] = row[4 * x + 0];
          texel[3] = opaque ? 255 : row[4 * x + 3];
        }
      }
      squish::Compress(rgba, block, flags);
    }
  }
  return true;
}

}  // namespace qv
