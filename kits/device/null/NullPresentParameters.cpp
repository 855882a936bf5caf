// Present parameters: what the device fills in and what it refuses.
#include <SDL.h>

#include <algorithm>

#include "kits/device/core/PixelEncoding.h"
#include "kits/device/null/NullAdapters.h"
#include "kits/device/null/NullDeviceObject.h"

namespace devicekit::null {

namespace {

// Back buffers larger than this are refused (the null device keeps them in memory).
constexpr uint32_t kMaxBackBufferExtent = 16384;

bool IsPresentInterval(uint32_t interval, bool windowed) {
  if (interval == presentinterval::kDefault || interval == presentinterval::kOne ||
      interval == presentinterval::kImmediate) {
    return true;
  }
  // Two, three and four vertical blanks: full screen only.
  return !windowed && (interval == 0x2 || interval == 0x4 || interval == 0x8);
}

}  // namespace

HResult ResolvePresentParameters(const NullAdapter& adapter, void* focusWindow,
                                 PresentParameters* parameters) {
  if (parameters == nullptr) return kErrInvalidCall;
  PresentParameters p = *parameters;
  const bool windowed = p.windowed != 0;
  if (p.swapEffect != swapeffect::kDiscard && p.swapEffect != swapeffect::kFlip &&
      p.swapEffect != swapeffect::kCopy) {
    return kErrInvalidCall;
  }
  if (p.backBufferCount == 0) p.backBufferCount = 1;
  if (p.backBufferCount > 3 || (p.swapEffect == swapeffect::kCopy && p.backBufferCount > 1))
    return kErrInvalidCall;
  if (p.multiSampleType != 0 || p.multiSampleQuality != 0) return kErrInvalidCall;
  if (p.backBufferFormat == Format::Unknown && windowed) p.backBufferFormat = adapter.desktop.format;
  if (!IsBackBufferFormat(p.backBufferFormat)) return kErrInvalidCall;
  if (p.backBufferWidth == 0 || p.backBufferHeight == 0) {
    // Windowed, a zero extent takes the window's; there is none without a window, nor in full screen.
    void* window = p.deviceWindow != nullptr ? p.deviceWindow : focusWindow;
    if (!windowed || window == nullptr) return kErrInvalidCall;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(window), &width, &height);
    if (p.backBufferWidth == 0) p.backBufferWidth = width > 0 ? static_cast<uint32_t>(width) : 0;
    if (p.backBufferHeight == 0) p.backBufferHeight = height > 0 ? static_cast<uint32_t>(height) : 0;
    if (p.backBufferWidth == 0 || p.backBufferHeight == 0) return kErrInvalidCall;
  }
  if (p.backBufferWidth > kMaxBackBufferExtent || p.backBufferHeight > kMaxBackBufferExtent)
    return kErrInvalidCall;
  if (windowed) {
    if (p.fullScreenRefreshRate != 0) return kErrInvalidCall;
  } else {
    // Full screen takes one of the adapter's modes (any refresh rate of it when 0), or the
    // desktop's own, which every display can show even when the scripted list leaves it out.
    auto matches = [&](const DisplayMode& mode) {
      return mode.width == p.backBufferWidth && mode.height == p.backBufferHeight &&
             (p.fullScreenRefreshRate == 0 || mode.refreshRate == p.fullScreenRefreshRate);
    };
    const bool found =
        matches(adapter.desktop) || std::any_of(adapter.modes.begin(), adapter.modes.end(), matches);
    if (!found) return kErrInvalidCall;
  }
  if (!IsPresentInterval(p.presentationInterval, windowed)) return kErrInvalidCall;
  if (p.enableAutoDepthStencil != 0 && !IsClearableDepthFormat(p.autoDepthStencilFormat))
    return kErrInvalidCall;
  *parameters = p;
  return kOk;
}

}  // namespace devicekit::null
