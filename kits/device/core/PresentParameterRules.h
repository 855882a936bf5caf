// The rules both back-ends create and reset a device by: which formats a display and a back
// buffer may have, and how present parameters are completed or refused. One set of rules, so that
// engine code that creates or resets on one device creates or resets on the other.
#pragma once

#include <cstdint>
#include <vector>

#include "kits/device/DeviceTypes.h"

namespace devicekit {

// The display and back-buffer formats the adapters offer.
bool IsDisplayFormat(Format format);
bool IsBackBufferFormat(Format format);

// What the back-end says of its surroundings: the adapter's desktop mode and its other modes,
// the size of the window the device presents into (0 x 0 without one), and whether it can make
// an automatic depth surface of a format.
struct PresentSurroundings {
  DisplayMode desktop;
  const std::vector<DisplayMode>* modes = nullptr;
  int windowWidth = 0;
  int windowHeight = 0;
  bool (*holdsDepthFormat)(Format format) = nullptr;
};

// Completes `parameters` (back-buffer count 0 means 1; format Unknown, windowed, takes the
// desktop's; a zero extent, windowed, takes the window's) or answers kErrInvalidCall: unknown swap
// effect, more than three back buffers (more than one with kCopy), multisampling, a back-buffer
// format no adapter offers, a zero extent without a window or in full screen, an extent above
// 16384, a full-screen size that is neither the desktop's nor one of the modes (any refresh rate
// when 0), a refresh rate when windowed, an unknown presentation interval (2-4 blanks: full
// screen only), or an automatic depth surface in a format the device cannot hold.
HResult ResolvePresentParameters(const PresentSurroundings& surroundings, PresentParameters* parameters);

}  // namespace devicekit
