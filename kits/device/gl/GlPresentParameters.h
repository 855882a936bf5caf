// What a GL device fills in and refuses in present parameters, by the same rules as the null
// device, so engine code that creates or resets on one creates or resets on the other.
#pragma once

#include <vector>

#include "kits/device/DeviceTypes.h"

struct SDL_Window;

namespace devicekit::gl {

// The display and back-buffer formats the adapters offer.
bool IsDisplayFormat(Format format);
bool IsBackBufferFormat(Format format);

// Completes `parameters` (back-buffer count 0 means 1; format Unknown, windowed, takes the
// desktop's; a zero extent, windowed, takes the window's) or answers kErrInvalidCall: unknown swap
// effect, more than three back buffers (more than one with kCopy), multisampling, a back-buffer
// format no adapter offers, a zero extent without a window or in full screen, a full-screen size
// that is neither the desktop's nor one of `modes` (any refresh rate when 0), a refresh rate when
// windowed, an unknown presentation interval (2-4 blanks: full screen only), or an automatic
// depth surface in a format the device cannot hold.
HResult ResolvePresentParameters(const DisplayMode& desktop, const std::vector<DisplayMode>& modes,
                                 SDL_Window* window, PresentParameters* parameters);

}  // namespace devicekit::gl
