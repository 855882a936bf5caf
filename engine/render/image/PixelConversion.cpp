/*
 * Converts single levels and whole texture images between pixel formats. ConvertImageLevel picks
 * the route: a row copy for equal formats, ConvertPixels between uncompressed ones, and otherwise
 * a decode or a compression with A8R8G8B8 as the middle format, held in a temporary level when
 * neither end has it. ConvertTextureImage builds a second image, runs ConvertImageLevel on each of
 * its levels and swaps the result in at the end, so a failure leaves the caller's image as it was.
 */
#include <cstring>
#include <memory>
#include <new>

#include "engine/render/image/ImageConversion.h"
#include "engine/render/image/PackedPixel.h"

namespace qv {

namespace {

// A temporary A8R8G8B8 level.
struct ArgbLevel {
  std::unique_ptr<uint8_t[]> pixels;
  uint32_t rowBytes = 0;

  // Uses non-throwing new, so a failed allocation comes back as false and callers must test it
  // before touching pixels; the trailing () zeroes the level.
  bool Make(uint32_t width, uint32_t height) {
    rowBytes = width * 4;
    pixels.reset(new (std::nothrow) uint8_t[static_cast<size_t>(rowBytes) * height]());
    return pixels != nullptr;
  }
};

bool Decode(uint32_t width, uint32_t height, const TexturePixelFormat& format, const void* blocks, uint32_t rowBytes,
            void* argb, uint32_t argbRowBytes) {
  if (format.kind == PixelFormatKind::kDxn) {
    DecodeDxnLevel(width, height, blocks, rowBytes, argb, argbRowBytes);
    return true;
  }
  return DecodeDxtLevel(width, height, format, blocks, rowBytes, argb, argbRowBytes);
}

void ReportNoMemory(ImageErrorCallback onError, void* context) {
  if (onError != nullptr) onError(context, "", "Conversion failed: out of memory.");
}

}  // namespace

void ConvertPixels(uint32_t width, uint32_t height, const TexturePixelFormat& sourceFormat, const void* source,
                   uint32_t sourceRowBytes, const TexturePixelFormat& targetFormat, void* target,
                   uint32_t targetRowBytes) {
  // Per channel: s and d are the full-scale values of the source and target channel.
  uint64_t s[4], d[4];
  for (int c = 0; c < 4; ++c) {
    s[c] = sourceFormat.masks[c] >> sourceFormat.shifts[c];
    d[c] = targetFormat.masks[c] >> targetFormat.shifts[c];
  }
  const uint32_t sourceBytes = sourceFormat.bytesPerPixel;
  const uint32_t targetBytes = targetFormat.bytesPerPixel;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* in = static_cast<const uint8_t*>(source) + static_cast<size_t>(y) * sourceRowBytes;
    uint8_t* out = static_cast<uint8_t*>(target) + static_cast<size_t>(y) * targetRowBytes;
    for (uint32_t x = 0; x < width; ++x, in += sourceBytes, out += targetBytes) {
      const uint32_t pixel = ReadPackedPixel(in, sourceBytes);
      uint64_t result = 0;
      for (int c = 0; c < 4; ++c) {
        // A channel missing from the source has a full scale of 0; skipping it avoids dividing by
        // zero and leaves its target bits 0, so a source without alpha comes out with alpha 0.
        if (s[c] == 0) continue;
        const uint64_t value = (pixel & sourceFormat.masks[c]) >> sourceFormat.shifts[c];
        // Adding half of s before the division rounds to nearest: a 5-bit 16 going to 8 bits is
        // (16 * 255 + 15) / 31 = 132, where plain division gives 131. A channel the target lacks
        // has d = 0, which leaves s / 2 divided by s, again 0. The 64-bit product keeps wide
        // channels from wrapping.
        result += ((value * d[c] + s[c] / 2) / s[c]) << targetFormat.shifts[c];
      }
      WritePackedPixel(out, targetBytes, static_cast<uint32_t>(result));
    }
  }
}

bool ConvertImageLevel(uint32_t width, uint32_t height, const TexturePixelFormat& sourceFormat, const void* source,
                       uint32_t sourceRowBytes, const TexturePixelFormat& targetFormat, void* target,
                       uint32_t targetRowBytes, ImageErrorCallback onError, void* context) {
  const TexturePixelFormat& argb = GetDefaultPixelFormat();
  if (sourceFormat == targetFormat) {
    // Same layout: each row as it stands (both rows hold the same bytes when they are packed).
    const uint64_t rowBytes = sourceFormat.RowBytes(width);
    // Block formats keep one stored row per four texel rows, rounded up: a height of 5 copies 2
    // rows, a height of 2 copies 1.
    const uint32_t rows = sourceFormat.IsBlockFormat() ? (height + 3) / 4 : height;
    for (uint32_t y = 0; y < rows; ++y) {
      std::memmove(static_cast<uint8_t*>(target) + static_cast<size_t>(y) * targetRowBytes,
                   static_cast<const uint8_t*>(source) + static_cast<size_t>(y) * sourceRowBytes,
                   static_cast<size_t>(rowBytes));
    }
    return true;
  }
  if (!sourceFormat.IsBlockFormat() && !targetFormat.IsBlockFormat()) {
    ConvertPixels(width, height, sourceFormat, source, sourceRowBytes, targetFormat, target, targetRowBytes);
    return true;
  }
  if (!sourceFormat.IsBlockFormat()) {
    if (sourceFormat == argb) {
      return CompressImageLevel(width, height, source, sourceRowBytes, targetFormat, target, targetRowBytes, onError,
                                context);
    }
    ArgbLevel temporary;
    if (!temporary.Make(width, height)) {
      ReportNoMemory(onError, context);
      return false;
    }
    ConvertPixels(width, height, sourceFormat, source, sourceRowBytes, argb, temporary.pixels.get(),
                  temporary.rowBytes);
    return CompressImageLevel(width, height, temporary.pixels.get(), temporary.rowBytes, targetFormat, target,
                              targetRowBytes, onError, context);
  }
  if (targetFormat == argb) {
    return Decode(width, height, sourceFormat, source, sourceRowBytes, target, targetRowBytes);
  }
  // What is left is a block source with a target other than A8R8G8B8. It is decoded to a temporary
  // first, even between two block formats, so DXT5 to DXT1 is decoded and compressed again.
  ArgbLevel temporary;
  if (!temporary.Make(width, height)) {
    ReportNoMemory(onError, context);
    return false;
  }
  if (!Decode(width, height, sourceFormat, source, sourceRowBytes, temporary.pixels.get(), temporary.rowBytes)) {
    return false;
  }
  if (!targetFormat.IsBlockFormat()) {
    ConvertPixels(width, height, argb, temporary.pixels.get(), temporary.rowBytes, targetFormat, target,
                  targetRowBytes);
    return true;
  }
  return CompressImageLevel(width, height, temporary.pixels.get(), temporary.rowBytes, targetFormat, target,
                            targetRowBytes, onError, context);
}

bool ConvertTextureImage(CTextureImage& image, const TexturePixelFormat& format, ImageErrorCallback onError,
                         void* context) {
  if (image.GetFormat() == format) return true;
  if (image.GetKind() == TextureImageKind::kEmpty) return false;
  uint32_t width = 0, height = 0, faces = 0, mips = 0;
  image.GetExtents(&width, &height, &faces, &mips);
  // The converted image has the same kind, top size and chain.
  CTextureImage converted;
  bool created = false;
  switch (image.GetKind()) {
    case TextureImageKind::k2D:
      created = converted.Create2D(format, width, height, mips);
      break;
    case TextureImageKind::kCube:
      created = converted.CreateCube(format, width, mips);
      break;
    case TextureImageKind::kVolume:
      // For a volume, GetExtents reports the slice count of mip 0 as faces, which is the depth
      // Create3D wants.
      created = converted.Create3D(format, width, height, faces, mips);
      break;
    case TextureImageKind::kEmpty:
      break;
  }
  if (!created) {
    ReportNoMemory(onError, context);
    return false;
  }
  // A block format's chain stops at 4 texels, so the new image may keep fewer mips (its creation
  // cuts the count as for any larger request): each of its levels comes from the same face and
  // mip of the source.
  for (uint32_t i = 0; i < converted.GetLevelCount(); ++i) {
    const TextureImageLevel& level = converted.GetLevels()[i];
    uint32_t sourceRow = 0, targetRow = 0;
    void* source = nullptr;
    void* target = nullptr;
    // Looked up by face and mip, since indices differ once the chain is cut: a 16 x 16 cube has 5
    // mips per face in A8R8G8B8 but 3 in DXT1, so face 1, mip 0 is record 5 in the source and
    // record 3 in the new image.
    if (!image.GetLevel(level.face, level.mip, nullptr, nullptr, &sourceRow, &source)) return false;
    converted.GetLevelByIndex(i, nullptr, nullptr, &targetRow, &target);
    if (!ConvertImageLevel(level.width, level.height, image.GetFormat(), source, sourceRow, format, target, targetRow,
                           onError, context)) {
      return false;
    }
  }
  // After the swap, converted holds the old buffers and frees them on return, so level pointers
  // taken from the image before the call are left dangling.
  image.Swap(converted);
  return true;
}

}  // namespace qv
