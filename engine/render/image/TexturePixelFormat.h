// The pixel formats a system-memory texture image can hold: the four block formats (DXT1, DXT3,
// DXT5 and the two-channel DXN) and uncompressed formats described by their byte count and four
// channel bit masks. A descriptor made from masks derives, for each channel, the lowest bit and
// the number of bits that no earlier channel uses.
//
// Contract
// - Descriptors are plain values; the built-in ones are made once, on first request, and live
//   for the run (any thread).
// - Two descriptors are equal when they are of the same block kind, or both uncompressed with
//   equal bytes per pixel and equal masks.
// - GetD3DFormat names a descriptor by the device's format numbering (the first of the 19 known
//   formats it equals); DXN has none.
#pragma once

#include <cstdint>

#include "kits/device/DeviceTypes.h"

namespace qv {

enum class PixelFormatKind : uint16_t { kDxt1 = 0, kDxt3 = 1, kDxt5 = 2, kDxn = 3, kUncompressed = 4 };

struct TexturePixelFormat {
  PixelFormatKind kind = PixelFormatKind::kUncompressed;
  uint16_t bytesPerPixel = 0;  // uncompressed formats only
  uint32_t masks[4] = {};      // red, green, blue, alpha
  uint8_t shifts[4] = {};
  uint8_t bitCounts[4] = {};

  // An uncompressed descriptor; shifts and bit counts are derived from the masks.
  static TexturePixelFormat FromMasks(uint16_t bytes, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);
  // A block format (kDxt1 to kDxn); everything else 0.
  static TexturePixelFormat FromBlockKind(PixelFormatKind kind);

  bool IsBlockFormat() const { return kind != PixelFormatKind::kUncompressed; }
  bool HasAlpha() const;  // an alpha mask, or a block format that carries alpha (DXT1 to DXT5)
  // 8 (DXT1) or 16 (DXT3, DXT5, DXN); 0 for uncompressed formats.
  uint32_t BlockBytes() const;
  // Bytes of a row of a level `width` texels wide: width x bytes per pixel, or ceil(width / 4) x
  // block bytes.
  uint64_t RowBytes(uint32_t width) const;
  // Bytes of a level: height x row bytes, or row bytes x ceil(height / 4).
  uint64_t LevelBytes(uint32_t width, uint32_t height) const;

  friend bool operator==(const TexturePixelFormat& a, const TexturePixelFormat& b);
};

// The built-in descriptors.
const TexturePixelFormat& GetDefaultPixelFormat();  // A8R8G8B8
const TexturePixelFormat& GetX8R8G8B8PixelFormat();
const TexturePixelFormat& GetR8G8B8PixelFormat();
const TexturePixelFormat& GetR5G6B5PixelFormat();
const TexturePixelFormat& GetX1R5G5B5PixelFormat();
const TexturePixelFormat& GetA1R5G5B5PixelFormat();
const TexturePixelFormat& GetA8PixelFormat();
const TexturePixelFormat& GetDxt1PixelFormat();
const TexturePixelFormat& GetDxt3PixelFormat();
const TexturePixelFormat& GetDxt5PixelFormat();
const TexturePixelFormat& GetDxnPixelFormat();

// The device format of a descriptor; Format::Unknown when it has none (DXN, unknown masks).
devicekit::Format GetD3DFormat(const TexturePixelFormat& format);
// The descriptor of a device format; false when the format is none of the 19.
bool GetPixelFormatOf(devicekit::Format d3dFormat, TexturePixelFormat* format);

}  // namespace qv
