// Mip generation: every mip from the one above by a box filter over A8R8G8B8 texels, each byte
// (channel) averaged on its own. A side of 1 takes one tap instead of two, so a 1-wide source
// averages a column pair, a 1-high source a row pair, and volume mips average two slices unless
// the source mip has only one.
#include "engine/render/image/ImageConversion.h"
#include "engine/render/image/TextureImage.h"

namespace qv {

namespace {

struct LevelView {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t rowBytes = 0;
  uint8_t* data = nullptr;
};

bool GetView(const CTextureImage& image, uint32_t face, uint32_t mip, LevelView* view) {
  void* data = nullptr;
  if (!image.GetLevel(face, mip, &view->width, &view->height, &view->rowBytes, &data)) return false;
  view->data = static_cast<uint8_t*>(data);
  return true;
}

// `second` is the next source slice of a volume, or null.
void FilterLevel(const LevelView& source, const LevelView* second, const LevelView& target) {
  const uint32_t tapsX = source.width > 1 ? 2 : 1;
  const uint32_t tapsY = source.height > 1 ? 2 : 1;
  const uint32_t tapsZ = second != nullptr ? 2 : 1;
  const uint32_t taps = tapsX * tapsY * tapsZ;
  const uint32_t shift = taps == 8 ? 3 : taps == 4 ? 2 : taps == 2 ? 1 : 0;
  const LevelView* slices[2] = {&source, second};
  for (uint32_t y = 0; y < target.height; ++y) {
    uint8_t* out = target.data + static_cast<size_t>(y) * target.rowBytes;
    for (uint32_t x = 0; x < target.width; ++x) {
      for (uint32_t channel = 0; channel < 4; ++channel) {
        uint32_t sum = 0;
        for (uint32_t z = 0; z < tapsZ; ++z) {
          const LevelView& slice = *slices[z];
          for (uint32_t dy = 0; dy < tapsY; ++dy) {
            const uint8_t* row = slice.data + static_cast<size_t>(2 * y + dy) * slice.rowBytes;
            for (uint32_t dx = 0; dx < tapsX; ++dx) sum += row[static_cast<size_t>(2 * x + dx) * 4 + channel];
          }
        }
        out[static_cast<size_t>(x) * 4 + channel] = static_cast<uint8_t>(sum >> shift);
      }
    }
  }
}

bool FilterChain2D(CTextureImage& image, uint32_t faces, uint32_t mips) {
  for (uint32_t face = 0; face < faces; ++face) {
    for (uint32_t mip = 1; mip < mips; ++mip) {
      LevelView source, target;
      if (!GetView(image, face, mip - 1, &source) || !GetView(image, face, mip, &target)) return false;
      FilterLevel(source, nullptr, target);
    }
  }
  return true;
}

bool FilterChainVolume(CTextureImage& image, uint32_t mips) {
  for (uint32_t mip = 1; mip < mips; ++mip) {
    uint32_t sourceSlices = 0, targetSlices = 0;
    if (!image.GetMipExtents(mip - 1, nullptr, nullptr, &sourceSlices) ||
        !image.GetMipExtents(mip, nullptr, nullptr, &targetSlices)) {
      return false;
    }
    for (uint32_t k = 0; k < targetSlices; ++k) {
      LevelView source, second, target;
      if (!GetView(image, sourceSlices == 1 ? 0 : 2 * k, mip - 1, &source) || !GetView(image, k, mip, &target)) {
        return false;
      }
      if (sourceSlices == 1) {
        FilterLevel(source, nullptr, target);
      } else {
        if (!GetView(image, 2 * k + 1, mip - 1, &second)) return false;
        FilterLevel(source, &second, target);
      }
    }
  }
  return true;
}

}  // namespace

bool GenerateMipmaps(CTextureImage& image) {
  if (image.GetKind() == TextureImageKind::kEmpty) return false;
  const TexturePixelFormat format = image.GetFormat();
  if (!ConvertTextureImage(image, GetDefaultPixelFormat())) return false;
  uint32_t faces = 0, mips = 0;
  image.GetExtents(nullptr, nullptr, &faces, &mips);
  const bool filtered =
      image.GetKind() == TextureImageKind::kVolume ? FilterChainVolume(image, mips) : FilterChain2D(image, faces, mips);
  if (!filtered) return false;
  return ConvertTextureImage(image, format);
}

}  // namespace qv
