// Present parameters: the kit's shared rules (PresentParameterRules.h) over the scripted adapter.
#include <SDL.h>

#include "kits/device/core/PixelEncoding.h"
#include "kits/device/core/PresentParameterRules.h"
#include "kits/device/null/NullAdapters.h"
#include "kits/device/null/NullDeviceObject.h"

namespace devicekit::null {

// The adapter's data and the window size are gathered into PresentSurroundings here, and the
// shared rules then decide; null parameters are tolerated and passed on to them.
HResult ResolvePresentParameters(const NullAdapter& adapter, void* focusWindow,
                                 PresentParameters* parameters) {
  PresentSurroundings surroundings;
  surroundings.desktop = adapter.desktop;
  surroundings.modes = &adapter.modes;
  surroundings.holdsDepthFormat = &IsClearableDepthFormat;
  // A device window named in the parameters wins over the focus window; with neither, the window
  // size keeps its PresentSurroundings defaults.
  void* window = parameters != nullptr && parameters->deviceWindow != nullptr ? parameters->deviceWindow : focusWindow;
  if (window != nullptr)
    SDL_GetWindowSize(static_cast<SDL_Window*>(window), &surroundings.windowWidth, &surroundings.windowHeight);
  return devicekit::ResolvePresentParameters(surroundings, parameters);
}

}  // namespace devicekit::null
