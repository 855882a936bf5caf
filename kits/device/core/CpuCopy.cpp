/*
 * Copies pixels between surfaces and texture levels in CPU memory. CpuStretchRect and CpuCopyRect
 * check formats, rectangles and block alignment, then share CopyBlocks for copies that keep size
 * and format; only CpuStretchRect can also scale or change the format. CpuCopyLevels works on
 * whole textures, pairs up levels of matching size and marks each one it writes as changed. The
 * checks come before the first write, so a refused call leaves the destination as it was.
 */
#include "kits/device/core/CpuCopy.h"

#include <cstring>

#include "kits/device/core/FormatInfo.h"

namespace devicekit {

namespace {

bool Overlap(const Rect& a, const Rect& b) { return !IsEmptyRect(IntersectRects(a, b)); }

// An edge passes on a multiple of the block size or on the surface's own border. With blocks of 4
// on a surface 10 wide, a right edge of 8 or 10 passes and 9 fails. Left and top have the limit 0,
// so they pass only on multiples.
bool OnBlocks(const Rect& rect, uint32_t block, uint32_t width, uint32_t height) {
  auto edge = [block](int32_t value, uint32_t limit) {
    return static_cast<uint32_t>(value) % block == 0 || static_cast<uint32_t>(value) == limit;
  };
  return edge(rect.left, 0) && edge(rect.top, 0) && edge(rect.right, width) && edge(rect.bottom, height);
}

// Copies whole rows of blocks of a rectangle already checked against both surfaces.
void CopyBlocks(const SurfaceRegion& source, const Rect& from, const SurfaceRegion& destination,
                const Rect& to, const FormatInfo& info) {
  const uint32_t block = info.blockSize;
  // Rounds up so that a partial block at the border is copied whole: width 10 with blocks of 4
  // gives (10 + 3) / 4 = 3 blocks, or 24 bytes at 8 bytes per block.
  const size_t rowBytes = static_cast<size_t>((RectWidth(from) + block - 1) / block) * info.bytesPerBlock;
  const uint32_t rows = (RectHeight(from) + block - 1) / block;
  for (uint32_t row = 0; row < rows; ++row) {
    // Pitch steps over a row of blocks, not of pixels: top 8 with blocks of 4 and row 1 reads
    // block row 3.
    const uint8_t* in = source.bits + (static_cast<size_t>(from.top) / block + row) * source.pitch +
                        static_cast<size_t>(from.left) / block * info.bytesPerBlock;
    uint8_t* out = destination.bits + (static_cast<size_t>(to.top) / block + row) * destination.pitch +
                   static_cast<size_t>(to.left) / block * info.bytesPerBlock;
    std::memmove(out, in, rowBytes);
  }
}

}  // namespace

// Equal formats pass here even when they are depth or compressed; CpuStretchRect adds the tighter
// rules for those itself.
bool CanStretchFormats(Format source, Format destination) {
  if (source == destination) return true;
  const bool sourceRgb = source == Format::A8R8G8B8 || source == Format::X8R8G8B8;
  const bool destinationRgb = destination == Format::A8R8G8B8 || destination == Format::X8R8G8B8;
  return sourceRgb && destinationRgb;
}

HResult CpuStretchRect(const SurfaceRegion& source, const Rect* sourceRect, const SurfaceRegion& destination,
                       const Rect* destinationRect, TextureFilter filter) {
  if (filter != TextureFilter::None && filter != TextureFilter::Point && filter != TextureFilter::Linear) {
    return kErrInvalidCall;
  }
  if (source.bits == nullptr || destination.bits == nullptr) return kErrInvalidCall;
  const FormatInfo* info = FindFormatInfo(source.format);
  if (info == nullptr || !CanStretchFormats(source.format, destination.format)) return kErrInvalidCall;
  const Rect from = sourceRect != nullptr ? *sourceRect : FullRect(source.width, source.height);
  const Rect to =
      destinationRect != nullptr ? *destinationRect : FullRect(destination.width, destination.height);
  if (!IsRectInside(from, source.width, source.height) ||
      !IsRectInside(to, destination.width, destination.height)) {
    return kErrInvalidCall;
  }
  // Disjoint rectangles of one surface are allowed. Overlapping ones are refused, because the
  // scaling loop would read pixels it had already overwritten.
  if (source.bits == destination.bits && Overlap(from, to)) return kErrInvalidCall;
  const bool sameSize = RectWidth(from) == RectWidth(to) && RectHeight(from) == RectHeight(to);
  // Depth surfaces are copied only as a whole: passing a rectangle is refused even if it covers
  // the full surface.
  if (info->depth) {
    if (sourceRect != nullptr || destinationRect != nullptr || !sameSize) return kErrInvalidCall;
  }
  // Demanding equal sizes sends compressed data to CopyBlocks, as its two formats are already
  // known to be equal, so it never reaches the per-pixel loop below.
  if (info->compressed) {
    if (!sameSize || !OnBlocks(from, info->blockSize, source.width, source.height) ||
        !OnBlocks(to, info->blockSize, destination.width, destination.height)) {
      return kErrInvalidCall;
    }
  }
  if (sameSize && source.format == destination.format) {
    CopyBlocks(source, from, destination, to, *info);
    return kOk;
  }
  // Nearest scaling (also the one format change, to or from X8R8G8B8, which takes 4 bytes).
  const uint32_t bytes = info->bytesPerBlock;
  // True only for A8R8G8B8 to X8R8G8B8, where the source's alpha must not remain in the unused
  // byte.
  const bool opaque = destination.format == Format::X8R8G8B8 && source.format != destination.format;
  const uint64_t fromWidth = RectWidth(from);
  const uint64_t fromHeight = RectHeight(from);
  const uint64_t toWidth = RectWidth(to);
  const uint64_t toHeight = RectHeight(to);
  for (uint64_t y = 0; y < toHeight; ++y) {
    // Samples at pixel centres: shrinking 4 rows to 2 reads rows 1 and 3, and enlarging 2 to 4
    // reads 0, 0, 1, 1. The quotient stays below fromHeight, so the read stays inside the source
    // rectangle.
    const uint64_t sy = static_cast<uint64_t>(from.top) + ((2 * y + 1) * fromHeight) / (2 * toHeight);
    const uint8_t* inRow = source.bits + sy * source.pitch;
    uint8_t* out = destination.bits + (static_cast<uint64_t>(to.top) + y) * destination.pitch +
                   static_cast<uint64_t>(to.left) * bytes;
    for (uint64_t x = 0; x < toWidth; ++x, out += bytes) {
      const uint64_t sx = static_cast<uint64_t>(from.left) + ((2 * x + 1) * fromWidth) / (2 * toWidth);
      std::memcpy(out, inRow + sx * bytes, bytes);
      if (opaque) out[3] = 0xFF;
    }
  }
  return kOk;
}

HResult CpuCopyRect(const SurfaceRegion& source, const Rect* sourceRect, const SurfaceRegion& destination,
                    const Point* destinationPoint) {
  if (source.bits == nullptr || destination.bits == nullptr || source.format != destination.format) {
    return kErrInvalidCall;
  }
  const FormatInfo* info = FindFormatInfo(source.format);
  if (info == nullptr) return kErrInvalidCall;
  const Rect from = sourceRect != nullptr ? *sourceRect : FullRect(source.width, source.height);
  if (!IsRectInside(from, source.width, source.height)) return kErrInvalidCall;
  const Point at = destinationPoint != nullptr ? *destinationPoint : Point{};
  if (at.x < 0 || at.y < 0) return kErrInvalidCall;
  // The far edges are narrowed to 32 bits before they are checked. The same sums are tested in 64
  // bits just below, and `to` is not used until they have passed.
  const Rect to{at.x, at.y, static_cast<int32_t>(static_cast<int64_t>(at.x) + RectWidth(from)),
                static_cast<int32_t>(static_cast<int64_t>(at.y) + RectHeight(from))};
  if (static_cast<int64_t>(at.x) + RectWidth(from) > destination.width ||
      static_cast<int64_t>(at.y) + RectHeight(from) > destination.height) {
    return kErrInvalidCall;
  }
  if (info->compressed && (!OnBlocks(from, info->blockSize, source.width, source.height) ||
                           !OnBlocks(to, info->blockSize, destination.width, destination.height))) {
    return kErrInvalidCall;
  }
  CopyBlocks(source, from, destination, to, *info);
  return kOk;
}

HResult CpuCopyLevels(TextureMemory& source, TextureMemory& destination) {
  if (&source == &destination || source.Shape() != destination.Shape() ||
      source.GetFormat() != destination.GetFormat() || destination.LevelCount() == 0) {
    return kErrInvalidCall;
  }
  const LevelLayout& top = destination.Layout(0);
  uint32_t first = 0;
  // Finds the source level as big as the destination's top level. With a source of 256, 128, 64,
  // 32 and a destination starting at 64, first becomes 2.
  while (first < source.LevelCount() &&
         !(source.Layout(first).width == top.width && source.Layout(first).height == top.height &&
           source.Layout(first).depth == top.depth)) {
    ++first;
  }
  // In that example two source levels remain, so a destination with three levels is refused.
  if (first == source.LevelCount() || source.LevelCount() - first < destination.LevelCount()) {
    return kErrInvalidCall;
  }
  for (uint32_t face = 0; face < destination.FaceCount(); ++face) {
    for (uint32_t level = 0; level < destination.LevelCount(); ++level) {
      // The byte count is the destination's, so the copy depends on the shape, format and size
      // matches made above.
      std::memcpy(destination.Bits(face, level), source.Bits(face, first + level),
                  destination.Layout(level).size);
      destination.MarkChanged(face, level);
    }
  }
  return kOk;
}

}  // namespace devicekit
