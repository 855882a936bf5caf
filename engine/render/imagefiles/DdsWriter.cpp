// DDS files of the tools: read-back pixels become an A8R8G8B8 texture image of one level, whose
// little-endian pixels are exactly the bytes B, G, R, A; images the tools built go out as they are.
#include <cstring>

#include "engine/render/image/TextureImage.h"
#include "engine/render/imagefiles/ImageWriters.h"

namespace qv {

bool WriteDds(CFileStreamAdapter& out, const BgraPixels& pixels) {
  if (!out.IsOpen()) return false;
  CTextureImage image;
  if (!image.Create2D(GetDefaultPixelFormat(), pixels.width, pixels.height, 1)) return false;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t rowBytes = 0;
  void* data = nullptr;
  if (!image.GetLevel(0, 0, &width, &height, &rowBytes, &data)) return false;
  for (uint32_t y = 0; y < height; ++y) {
    std::memcpy(static_cast<uint8_t*>(data) + static_cast<uint64_t>(y) * rowBytes, pixels.Row(y), rowBytes);
  }
  return SaveTextureImageDds(image, out.Stream()) && !out.Failed();
}

bool SaveImageToFile(CTextureImage& image, bool makeMips, const char* fileName) {
  if (image.GetKind() == TextureImageKind::kEmpty) return false;
  if (makeMips && !GenerateMipmaps(image)) return false;
  std::unique_ptr<CFileStreamAdapter> out = CFileStreamAdapter::OpenUserFile(fileName);
  if (out == nullptr) return false;
  if (!SaveTextureImageDds(image, out->Stream())) out->Abandon();
  return out->Close();
}

}  // namespace qv
