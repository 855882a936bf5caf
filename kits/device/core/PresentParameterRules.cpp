#include "kits/device/core/PresentParameterRules.h"

#include <algorithm>

namespace devicekit {

namespace {

// Bigger back buffers are refused before any memory or GL is asked for.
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

bool IsDisplayFormat(Format format) {
  return format == Format::X8R8G8B8 || format == Format::R5G6B5 || format == Format::X1R5G5B5 ||
         format == Format::A2R10G10B10;
}

bool IsBackBufferFormat(Format format) {
  return format == Format::A8R8G8B8 || format == Format::X8R8G8B8 || format == Format::R5G6B5 ||
         format == Format::X1R5G5B5 || format == Format::A1R5G5B5 || format == Format::A2R10G10B10;
}

HResult ResolvePresentParameters(const PresentSurroundings& surroundings, PresentParameters* parameters) {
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
  if (p.backBufferFormat == Format::Unknown && windowed) p.backBufferFormat = surroundings.desktop.format;
  if (!IsBackBufferFormat(p.backBufferFormat)) return kErrInvalidCall;
  if (p.backBufferWidth == 0 || p.backBufferHeight == 0) {
    // Windowed, a zero extent takes the window's; there is none without a window, nor in full screen.
    if (!windowed) return kErrInvalidCall;
    if (p.backBufferWidth == 0 && surroundings.windowWidth > 0)
      p.backBufferWidth = static_cast<uint32_t>(surroundings.windowWidth);
    if (p.backBufferHeight == 0 && surroundings.windowHeight > 0)
      p.backBufferHeight = static_cast<uint32_t>(surroundings.windowHeight);
    if (p.backBufferWidth == 0 || p.backBufferHeight == 0) return kErrInvalidCall;
  }
  if (p.backBufferWidth > kMaxBackBufferExtent || p.backBufferHeight > kMaxBackBufferExtent)
    return kErrInvalidCall;
  if (windowed) {
    if (p.fullScreenRefreshRate != 0) return kErrInvalidCall;
  } else {
    // Full screen takes one of the adapter's modes (any refresh rate of it when 0), or the
    // desktop's own, which every display can show even when the mode list leaves it out.
    auto matches = [&](const DisplayMode& mode) {
      return mode.width == p.backBufferWidth && mode.height == p.backBufferHeight &&
             (p.fullScreenRefreshRate == 0 || mode.refreshRate == p.fullScreenRefreshRate);
    };
    const bool listed = surroundings.modes != nullptr &&
                        std::any_of(surroundings.modes->begin(), surroundings.modes->end(), matches);
    if (!matches(surroundings.desktop) && !listed) return kErrInvalidCall;
  }
  if (!IsPresentInterval(p.presentationInterval, windowed)) return kErrInvalidCall;
  if (p.enableAutoDepthStencil != 0 &&
      (surroundings.holdsDepthFormat == nullptr || !surroundings.holdsDepthFormat(p.autoDepthStencilFormat)))
    return kErrInvalidCall;
  *parameters = p;
  return kOk;
}

}  // namespace devicekit
