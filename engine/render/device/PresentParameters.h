// The present parameters the render device creates and resets its device with: an A8R8G8B8 back
// buffer of the mode's size, one of it, no multisampling, copied to the window when windowed and
// discarded on the full screen, a D24S8 depth buffer made with it and discarded at each present,
// the display's refresh rate, and one refresh per present with vsync (any non-zero byte), else at
// once.
#pragma once

#include <cstdint>

#include "kits/device/DeviceTypes.h"

namespace qv {

devicekit::PresentParameters MakePresentParameters(uint32_t width, uint32_t height, bool windowed, uint32_t vsync,
                                                   void* window);

}  // namespace qv
