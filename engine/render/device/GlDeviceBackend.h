// The GL back-end's factory as the back-end choice (DeviceBackend.h) makes it: headless on EGL
// surfaceless with a virtual adapter, else one adapter per SDL display rendering into SDL windows.
//
// Threads: main thread, while no device exists.
#pragma once

#include <string>

#include "kits/device/Device.h"

namespace qv {

// A new GL factory (one reference), or null with the reason in `error`.
devicekit::IFactory* CreateGlDeviceFactory(bool headless, std::string* error);

}  // namespace qv
