/*
 * Gathers what the GL device knows of its surroundings (desktop mode, mode list, window size, a
 * depth format test) and hands it to the shared rules, which fill in or refuse the parameters.
 */
#include "kits/device/gl/GlPresentParameters.h"

#include <SDL2/SDL.h>

#include "kits/device/core/PresentParameterRules.h"
#include "kits/device/gl/GlFormats.h"

namespace devicekit::gl {

namespace {

bool HoldsDepthFormat(Format format) {
  // A colour format GL holds still fails, as its table entry is not a depth one.
  const GlFormat* depth = FindGlFormat(format);
  return depth != nullptr && depth->depth;
}

}  // namespace

HResult ResolvePresentParameters(const DisplayMode& desktop, const std::vector<DisplayMode>& modes,
                                 SDL_Window* window, PresentParameters* parameters) {
  PresentSurroundings surroundings;
  surroundings.desktop = desktop;
  surroundings.modes = &modes;
  surroundings.holdsDepthFormat = &HoldsDepthFormat;
  if (window != nullptr) SDL_GetWindowSize(window, &surroundings.windowWidth, &surroundings.windowHeight);
  return devicekit::ResolvePresentParameters(surroundings, parameters);
}

}  // namespace devicekit::gl
