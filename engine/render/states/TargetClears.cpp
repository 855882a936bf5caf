/*
 * Both clears end in one device Clear call; the cascade clear first works out its square and moves
 * the viewport there, leaving it set afterwards.
 */
#include "engine/render/states/TargetClears.h"

#include <limits>

#include "engine/render/device/RenderDevice.h"
#include "engine/render/targets/TargetBinding.h"

namespace qv {

bool ClearTarget(uint32_t flags, uint32_t color, const CRenderTargetSet& set, const devicekit::Rect* rect) {
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  if (device == nullptr) return false;
  const uint32_t masked = flags & (set.HasBoundDepthSurface() ? 7u : 1u);
  // The device refuses a clear of nothing; there is nothing to do.
  if (masked == 0) return true;
  return devicekit::Succeeded(device->Clear(rect != nullptr ? 1 : 0, rect, masked, color, 1.0f, 0));
}

bool ClearShadowCascade(const CRenderTargetSet& set, uint32_t n) {
  // The sum is done in 64 bits so a large n fails the range check instead of wrapping. With n = 2
  // and size 1024 the square runs from x 2048 to 3072.
  const uint64_t size = set.GetShadowMapSize();
  const uint64_t left = uint64_t{n} * size;
  if (left + size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
  const PixelRect pixels{static_cast<int32_t>(left), 0, static_cast<int32_t>(left + size),
                         static_cast<int32_t>(size)};
  if (!SetDeviceViewport(pixels)) return false;
  const devicekit::Rect rect{pixels.left, pixels.top, pixels.right, pixels.bottom};
  // Without a bound depth surface both flags are masked off, and the answer is true with nothing
  // cleared.
  return ClearTarget(devicekit::clear::kZBuffer | devicekit::clear::kStencil, 0xFFFFFFFFu, set, &rect);
}

}  // namespace qv
