// Clear and ColorFill on CPU memory.
//
// A Clear is limited to the viewport and, while the scissor test is on, to the scissor
// rectangle; the write masks (colour write enable, stencil write mask, depth write enable) do not
// apply. Every bound render target is cleared.
#pragma once

#include <cstdint>
#include <vector>

#include "kits/device/DeviceTypes.h"
#include "kits/device/core/SurfaceRegion.h"

namespace devicekit {

inline constexpr uint32_t kMaxRenderTargets = 4;

// What a Clear writes into: the bound colour targets (regions with null bits are unbound) and
// the depth-stencil surface (null bits: none).
struct ClearTargets {
  SurfaceRegion colors[kMaxRenderTargets];
  SurfaceRegion depthStencil;
};

// The argument checks of Clear: kErrInvalidCall for unknown flag bits, kTarget without a render
// target, kZBuffer or kStencil without a depth surface, kStencil without a stencil channel, z
// outside 0..1 (or NaN) when depth is cleared, or a target or depth format the CPU cannot write.
HResult CheckClear(const ClearTargets& targets, uint32_t flags, float z);

// The rectangles a Clear touches on a width x height surface: each rectangle (the whole
// viewport when `rects` is null or `count` 0) cut to the viewport, the scissor rectangle (when
// not null) and the surface; empty results are dropped.
std::vector<Rect> ClearRectangles(const Viewport& viewport, const Rect* scissor, uint32_t width,
                                  uint32_t height, uint32_t count, const Rect* rects);

// CheckClear, then the clear itself.
HResult CpuClear(const ClearTargets& targets, const Viewport& viewport, const Rect* scissor, uint32_t count,
                 const Rect* rects, uint32_t flags, uint32_t color, float z, uint32_t stencil);

// Fills a rectangle of a surface (all of it for a null rect) with a colour. kErrInvalidCall for a
// rectangle that is empty or leaves the surface, or a format a colour cannot be written into.
HResult CpuColorFill(const SurfaceRegion& surface, const Rect* rect, uint32_t color);

}  // namespace devicekit
