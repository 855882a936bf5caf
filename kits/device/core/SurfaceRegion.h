// A two-dimensional view of CPU pixel memory (one level of a texture, one cube face, one slice
// of a volume, or a stand-alone surface) and the rectangle arithmetic the CPU operations share.
#pragma once

#include <cstdint>

#include "kits/device/DeviceTypes.h"

namespace devicekit {

struct SurfaceRegion {
  uint8_t* bits = nullptr;
  uint32_t pitch = 0;  // bytes from one row to the next (rows of 4x4 blocks when compressed)
  uint32_t width = 0;  // in pixels
  uint32_t height = 0;
  Format format = Format::Unknown;
};

inline Rect FullRect(uint32_t width, uint32_t height) {
  return Rect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

inline bool IsEmptyRect(const Rect& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }

// Not empty, and inside a width x height surface.
inline bool IsRectInside(const Rect& rect, uint32_t width, uint32_t height) {
  return !IsEmptyRect(rect) && rect.left >= 0 && rect.top >= 0 &&
         static_cast<int64_t>(rect.right) <= static_cast<int64_t>(width) &&
         static_cast<int64_t>(rect.bottom) <= static_cast<int64_t>(height);
}

// The overlap of two rectangles (empty when they do not meet).
inline Rect IntersectRects(const Rect& a, const Rect& b) {
  Rect result;
  result.left = a.left > b.left ? a.left : b.left;
  result.top = a.top > b.top ? a.top : b.top;
  result.right = a.right < b.right ? a.right : b.right;
  result.bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
  return result;
}

inline uint32_t RectWidth(const Rect& rect) { return static_cast<uint32_t>(rect.right - rect.left); }
inline uint32_t RectHeight(const Rect& rect) { return static_cast<uint32_t>(rect.bottom - rect.top); }

// The rectangle a viewport covers (saturated at the int32 range).
inline Rect ViewportRect(const Viewport& viewport) {
  auto clamp = [](uint64_t value) { return static_cast<int32_t>(value > 0x7FFFFFFFu ? 0x7FFFFFFFu : value); };
  return Rect{clamp(viewport.x), clamp(viewport.y), clamp(uint64_t{viewport.x} + viewport.width),
              clamp(uint64_t{viewport.y} + viewport.height)};
}

}  // namespace devicekit
