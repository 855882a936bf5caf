// What a GL device fills in and refuses in present parameters, by the same rules as the null
// device, so engine code that creates or resets on one creates or resets on the other.
#pragma once

#include <vector>

#include "kits/device/core/PresentParameterRules.h"

struct SDL_Window;

namespace devicekit::gl {

// The kit's shared rules (kits/device/core/PresentParameterRules.h) with the GL device's
// surroundings: the adapter's modes, the window's size and the depth formats GL can hold.
HResult ResolvePresentParameters(const DisplayMode& desktop, const std::vector<DisplayMode>& modes,
                                 SDL_Window* window, PresentParameters* parameters);

}  // namespace devicekit::gl
