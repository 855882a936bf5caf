// BMP: a 14-byte file header, a 40-byte information header (BI_RGB, 32 bits per pixel), then the
// rows bottom-up. 32-bit rows need no padding, and B, G, R, A is the format's own byte order.
#include <cstdint>

#include "engine/render/imagefiles/ImageWriters.h"

namespace qv {

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr int32_t kPixelsPerMetre = 2835;  // 72 dots per inch
constexpr uint64_t kMaxFileBytes = 0xffffffffu;

}  // namespace

bool WriteBmp(CFileStreamAdapter& out, const BgraPixels& pixels) {
  const uint64_t rowBytes = static_cast<uint64_t>(pixels.width) * 4;
  const uint64_t imageBytes = rowBytes * pixels.height;
  const uint64_t fileBytes = kFileHeaderBytes + kInfoHeaderBytes + imageBytes;
  if (fileBytes > kMaxFileBytes || pixels.width > 0x7fffffffu || pixels.height > 0x7fffffffu) return false;

  out.WriteByte('B').WriteByte('M');
  out.WriteUInt32(static_cast<uint32_t>(fileBytes));
  out.WriteUInt16(0).WriteUInt16(0);
  out.WriteUInt32(kFileHeaderBytes + kInfoHeaderBytes);

  out.WriteUInt32(kInfoHeaderBytes);
  out.WriteInt32(static_cast<int32_t>(pixels.width));
  out.WriteInt32(static_cast<int32_t>(pixels.height));  // positive: bottom-up rows
  out.WriteUInt16(1);                                   // planes
  out.WriteUInt16(32);                                  // bits per pixel
  out.WriteUInt32(0);                                   // BI_RGB
  out.WriteUInt32(static_cast<uint32_t>(imageBytes));
  out.WriteInt32(kPixelsPerMetre).WriteInt32(kPixelsPerMetre);
  out.WriteUInt32(0).WriteUInt32(0);  // palette colours used, important

  for (uint32_t y = pixels.height; y-- > 0;) {
    if (!out.WriteBytesChecked(pixels.Row(y), rowBytes)) return false;
  }
  return !out.Failed();
}

}  // namespace qv
