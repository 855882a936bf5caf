/*
 * Clears colour and depth-stencil surfaces in CPU memory and fills single rectangles with a
 * colour. CpuClear runs CheckClear before it writes anything, so a call refused there leaves the
 * surfaces as they were. It then asks ClearRectangles for the clipped areas of each surface and
 * writes them pixel by pixel.
 */
#include "kits/device/core/CpuClear.h"

#include <cmath>
#include <cstring>

#include "kits/device/core/FormatInfo.h"
#include "kits/device/core/PixelEncoding.h"

namespace devicekit {

namespace {

constexpr uint32_t kKnownClearFlags = clear::kTarget | clear::kZBuffer | clear::kStencil;

bool IsBound(const SurfaceRegion& region) { return region.bits != nullptr; }

// Does no clipping: the rectangle must already lie inside the surface, which ClearRectangles or
// the check in CpuColorFill has to ensure.
void FillRect(const SurfaceRegion& surface, const Rect& rect, const uint8_t* pixel, uint32_t bytes) {
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    uint8_t* out =
        surface.bits + static_cast<size_t>(y) * surface.pitch + static_cast<size_t>(rect.left) * bytes;
    for (int32_t x = rect.left; x < rect.right; ++x, out += bytes) std::memcpy(out, pixel, bytes);
  }
}

}  // namespace

HResult CheckClear(const ClearTargets& targets, uint32_t flags, float z) {
  if ((flags & ~kKnownClearFlags) != 0) return kErrInvalidCall;
  if ((flags & clear::kTarget) != 0) {
    // Slot 0 must be bound even if a later slot is; the later slots may be empty.
    if (!IsBound(targets.colors[0])) return kErrInvalidCall;
    uint8_t pixel[kMaxPixelBytes];
    for (const SurfaceRegion& target : targets.colors) {
      // A trial encoding into a scratch pixel. Only the answer counts: it shows that each bound
      // format can be written before the first target is touched.
      if (IsBound(target) && !EncodeColor(target.format, 0, pixel)) return kErrInvalidCall;
    }
  }
  if ((flags & (clear::kZBuffer | clear::kStencil)) != 0) {
    const SurfaceRegion& depth = targets.depthStencil;
    if (!IsBound(depth) || !IsClearableDepthFormat(depth.format)) return kErrInvalidCall;
    const FormatInfo* info = FindFormatInfo(depth.format);
    if ((flags & clear::kStencil) != 0 && (info == nullptr || !info->stencil)) return kErrInvalidCall;
    // The negated range test also refuses NaN, for which both comparisons are false; testing z < 0
    // || z > 1 would let it pass.
    if ((flags & clear::kZBuffer) != 0 && !(z >= 0.0f && z <= 1.0f)) return kErrInvalidCall;
  }
  return kOk;
}

std::vector<Rect> ClearRectangles(const Viewport& viewport, const Rect* scissor, uint32_t width,
                                  uint32_t height, uint32_t count, const Rect* rects) {
  Rect bound = IntersectRects(ViewportRect(viewport), FullRect(width, height));
  // For example, a viewport spanning x 0..100 on a surface 64 wide, with a scissor spanning
  // 32..200, leaves 32..64.
  if (scissor != nullptr) bound = IntersectRects(bound, *scissor);
  std::vector<Rect> result;
  if (IsEmptyRect(bound)) return result;
  if (count == 0 || rects == nullptr) {
    result.push_back(bound);
    return result;
  }
  result.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    // Overlapping rectangles are not merged; their shared pixels are simply written again with the
    // same value. If nothing remains after the cut, the list is empty and CpuClear still answers
    // kOk.
    const Rect cut = IntersectRects(rects[i], bound);
    if (!IsEmptyRect(cut)) result.push_back(cut);
  }
  return result;
}

HResult CpuClear(const ClearTargets& targets, const Viewport& viewport, const Rect* scissor, uint32_t count,
                 const Rect* rects, uint32_t flags, uint32_t color, float z, uint32_t stencil) {
  const HResult check = CheckClear(targets, flags, z);
  if (Failed(check)) return check;
  if ((flags & clear::kTarget) != 0) {
    for (const SurfaceRegion& target : targets.colors) {
      if (!IsBound(target)) continue;
      uint8_t pixel[kMaxPixelBytes];
      EncodeColor(target.format, color, pixel);
      const uint32_t bytes = FindFormatInfo(target.format)->bytesPerBlock;
      // Computed again for each target, since the cut depends on that target's own width and
      // height.
      for (const Rect& rect : ClearRectangles(viewport, scissor, target.width, target.height, count, rects)) {
        FillRect(target, rect, pixel, bytes);
      }
    }
  }
  const bool depth = (flags & clear::kZBuffer) != 0;
  const bool stencilToo = (flags & clear::kStencil) != 0;
  if (depth || stencilToo) {
    const SurfaceRegion& surface = targets.depthStencil;
    const uint32_t bytes = FindFormatInfo(surface.format)->bytesPerBlock;
    for (const Rect& rect : ClearRectangles(viewport, scissor, surface.width, surface.height, count, rects)) {
      for (int32_t y = rect.top; y < rect.bottom; ++y) {
        uint8_t* out =
            surface.bits + static_cast<size_t>(y) * surface.pitch + static_cast<size_t>(rect.left) * bytes;
        for (int32_t x = rect.left; x < rect.right; ++x, out += bytes) {
          // The two switches are passed separately because a call may clear depth, stencil or
          // both.
          WriteDepthStencil(surface.format, out, depth, z, stencilToo, stencil);
        }
      }
    }
  }
  return kOk;
}

HResult CpuColorFill(const SurfaceRegion& surface, const Rect* rect, uint32_t color) {
  const Rect area = rect != nullptr ? *rect : FullRect(surface.width, surface.height);
  // Unlike in a Clear, the rectangle is not cut to fit: a right edge of 65 on a surface 64 wide
  // fails the whole call.
  if (surface.bits == nullptr || !IsRectInside(area, surface.width, surface.height)) return kErrInvalidCall;
  uint8_t pixel[kMaxPixelBytes];
  if (!EncodeColor(surface.format, color, pixel)) return kErrInvalidCall;
  FillRect(surface, area, pixel, FindFormatInfo(surface.format)->bytesPerBlock);
  return kOk;
}

}  // namespace devicekit
