// The GL back-end: the device over OpenGL 3.3 core (llvmpipe here, any GL 3.3 driver with
// glClipControl elsewhere). Headless it runs on an EGL surfaceless context and presents only
// resolve the back buffer; with a window it renders into an SDL GL context of that window. The
// back buffer is always a texture of the device's own, blitted (flipped, gamma-mapped) into the
// window at present, so it can be read back, combined with any depth surface and copied from.
//
// Threads: as any device (Device.h). One GL context per device, held by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kits/device/Device.h"

namespace devicekit::gl {

struct GlFactoryOptions {
  // True: EGL surfaceless, one virtual adapter with the modes below. False: one adapter per SDL
  // display with SDL's modes; devices render into the SDL window given at creation (which must
  // have been made with SDL_WINDOW_OPENGL).
  bool headless = true;
  DisplayMode virtualDesktop{1280, 720, 60, Format::X8R8G8B8};
  // Default: 640x480, 800x600, 1024x768, 1280x720, 1920x1080 at 60 Hz.
  std::vector<DisplayMode> virtualModes;
};

// A new factory with one reference, or null with the reason in `error` (no EGL display, no GL 3.3
// core context, no glClipControl, no SDL video).
IFactory* CreateFactory(const GlFactoryOptions& options, std::string* error);

// The GL errors a device of this back-end has seen through GL's debug output (debug builds;
// always 0 in release builds and for other devices). Tests treat any as a failure.
uint64_t GetGlErrorCount(IDevice* device);

}  // namespace devicekit::gl
