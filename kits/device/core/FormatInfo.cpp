/*
 * Answers memory-layout questions from one constant table of formats. FindFormatInfo looks up the
 * row, FormatRowPitch and FormatRowCount turn an edge in pixels into bytes per row and number of
 * rows, and FormatLevelSize multiplies the two. Treating an uncompressed pixel as a 1x1 block lets
 * the same arithmetic serve compressed formats. A result of 0 reports an unknown format or a size
 * too large, and it carries through from pitch to level size.
 */
#include "kits/device/core/FormatInfo.h"

namespace devicekit {

namespace {

// Values are positional: format, bytes per block, block edge, depth, stencil, compressed, alpha,
// name. Reordering the fields of FormatInfo would silently change what the flags mean. Compressed
// rows count bytes per 4x4 block, so Dxt1 with 8 bytes takes half a byte per pixel.
constexpr FormatInfo kFormats[] = {
    {Format::R8G8B8, 3, 1, false, false, false, false, "R8G8B8"},
    {Format::A8R8G8B8, 4, 1, false, false, false, true, "A8R8G8B8"},
    {Format::X8R8G8B8, 4, 1, false, false, false, false, "X8R8G8B8"},
    {Format::R5G6B5, 2, 1, false, false, false, false, "R5G6B5"},
    {Format::X1R5G5B5, 2, 1, false, false, false, false, "X1R5G5B5"},
    {Format::A1R5G5B5, 2, 1, false, false, false, true, "A1R5G5B5"},
    {Format::A4R4G4B4, 2, 1, false, false, false, true, "A4R4G4B4"},
    {Format::R3G3B2, 1, 1, false, false, false, false, "R3G3B2"},
    {Format::A8, 1, 1, false, false, false, true, "A8"},
    {Format::A8R3G3B2, 2, 1, false, false, false, true, "A8R3G3B2"},
    {Format::X4R4G4B4, 2, 1, false, false, false, false, "X4R4G4B4"},
    {Format::A2B10G10R10, 4, 1, false, false, false, true, "A2B10G10R10"},
    {Format::A8B8G8R8, 4, 1, false, false, false, true, "A8B8G8R8"},
    {Format::X8B8G8R8, 4, 1, false, false, false, false, "X8B8G8R8"},
    {Format::G16R16, 4, 1, false, false, false, false, "G16R16"},
    {Format::A2R10G10B10, 4, 1, false, false, false, true, "A2R10G10B10"},
    {Format::A16B16G16R16, 8, 1, false, false, false, true, "A16B16G16R16"},
    {Format::A8P8, 2, 1, false, false, false, true, "A8P8"},
    {Format::P8, 1, 1, false, false, false, false, "P8"},
    {Format::L8, 1, 1, false, false, false, false, "L8"},
    {Format::A8L8, 2, 1, false, false, false, true, "A8L8"},
    {Format::A4L4, 1, 1, false, false, false, true, "A4L4"},
    {Format::V8U8, 2, 1, false, false, false, false, "V8U8"},
    {Format::L6V5U5, 2, 1, false, false, false, false, "L6V5U5"},
    {Format::X8L8V8U8, 4, 1, false, false, false, false, "X8L8V8U8"},
    {Format::Q8W8V8U8, 4, 1, false, false, false, false, "Q8W8V8U8"},
    {Format::V16U16, 4, 1, false, false, false, false, "V16U16"},
    {Format::A2W10V10U10, 4, 1, false, false, false, true, "A2W10V10U10"},
    {Format::D16Lockable, 2, 1, true, false, false, false, "D16_LOCKABLE"},
    {Format::D32, 4, 1, true, false, false, false, "D32"},
    {Format::D15S1, 2, 1, true, true, false, false, "D15S1"},
    {Format::D24S8, 4, 1, true, true, false, false, "D24S8"},
    {Format::D24X8, 4, 1, true, false, false, false, "D24X8"},
    {Format::D24X4S4, 4, 1, true, true, false, false, "D24X4S4"},
    {Format::D16, 2, 1, true, false, false, false, "D16"},
    {Format::L16, 2, 1, false, false, false, false, "L16"},
    {Format::D32FLockable, 4, 1, true, false, false, false, "D32F_LOCKABLE"},
    {Format::D24FS8, 4, 1, true, true, false, false, "D24FS8"},
    {Format::Index16, 2, 1, false, false, false, false, "INDEX16"},
    {Format::Index32, 4, 1, false, false, false, false, "INDEX32"},
    {Format::Q16W16V16U16, 8, 1, false, false, false, false, "Q16W16V16U16"},
    {Format::R16F, 2, 1, false, false, false, false, "R16F"},
    {Format::G16R16F, 4, 1, false, false, false, false, "G16R16F"},
    {Format::A16B16G16R16F, 8, 1, false, false, false, true, "A16B16G16R16F"},
    {Format::R32F, 4, 1, false, false, false, false, "R32F"},
    {Format::G32R32F, 8, 1, false, false, false, false, "G32R32F"},
    {Format::A32B32G32R32F, 16, 1, false, false, false, true, "A32B32G32R32F"},
    {Format::Dxt1, 8, 4, false, false, true, true, "DXT1"},
    {Format::Dxt2, 16, 4, false, false, true, true, "DXT2"},
    {Format::Dxt3, 16, 4, false, false, true, true, "DXT3"},
    {Format::Dxt4, 16, 4, false, false, true, true, "DXT4"},
    {Format::Dxt5, 16, 4, false, false, true, true, "DXT5"},
    {Format::Ati2, 16, 4, false, false, true, false, "ATI2"},
};

}  // namespace

// A linear search; the pointer refers to the constant table, so it stays valid and must not be
// freed. Format::Unknown has no row and gives null.
const FormatInfo* FindFormatInfo(Format format) {
  for (const FormatInfo& info : kFormats) {
    if (info.format == format) return &info;
  }
  return nullptr;
}

uint32_t FormatRowPitch(Format format, uint32_t width) {
  const FormatInfo* info = FindFormatInfo(format);
  if (info == nullptr) return 0;
  // Rounds up to whole blocks: a Dxt1 row 10 pixels wide is (10 + 3) / 4 = 3 blocks, or 24 bytes.
  // Widening first keeps the addition from wrapping for widths near the 32-bit limit. Rows get no
  // padding, so 5 pixels of R8G8B8 take 15 bytes.
  const uint64_t blocks = (static_cast<uint64_t>(width) + info->blockSize - 1) / info->blockSize;
  const uint64_t pitch = blocks * info->bytesPerBlock;
  // The limit keeps a pitch within a signed 32-bit integer. A8R8G8B8 at width 0x20000000 would
  // need 0x80000000 bytes and gives 0.
  return pitch > 0x7FFFFFFFu ? 0 : static_cast<uint32_t>(pitch);
}

uint32_t FormatRowCount(Format format, uint32_t height) {
  const FormatInfo* info = FindFormatInfo(format);
  if (info == nullptr) return 0;
  // A compressed level 6 pixels high has (6 + 3) / 4 = 2 rows of blocks, and one 1 pixel high
  // still has a full row. The result never exceeds `height`, so the cast loses nothing.
  return static_cast<uint32_t>((static_cast<uint64_t>(height) + info->blockSize - 1) / info->blockSize);
}

uint64_t FormatLevelSize(Format format, uint32_t width, uint32_t height) {
  // Dxt5 at 256 x 256 has a pitch of 64 * 16 = 1024 and 64 rows, giving 65536 bytes. The product
  // of two 32-bit values fits in 64 bits, so the check below sees the true size.
  const uint64_t size = static_cast<uint64_t>(FormatRowPitch(format, width)) * FormatRowCount(format, height);
  return size > 0xFFFFFFFFull ? 0 : size;
}

uint32_t FullMipCount(uint32_t width, uint32_t height, uint32_t depth) {
  uint32_t largest = width > height ? width : height;
  if (depth > largest) largest = depth;
  uint32_t levels = 1;
  while (largest > 1) {
    // Halving rounds down, as MipExtent does: 5, 2, 1 makes three levels. Edges of 0 or 1 skip the
    // loop and give one level.
    largest >>= 1;
    ++levels;
  }
  return levels;
}

}  // namespace devicekit
