// Which device back-end the renderer's adapter list makes its factory from: the GL back-end (in
// the window when one exists, else through EGL surfaceless), falling back to the null back-end
// when GL cannot start; or the null back-end with a script (tests). The choice is read when the
// adapter list is next created: changing it releases the adapter list (no device may exist then).
//
// Threads: main thread, while no device exists.
#pragma once

#include "kits/device/Device.h"
#include "kits/device/null/NullDevice.h"

namespace qv {

enum class DeviceBackendKind : uint8_t { kAutomatic, kGl, kNull };

// kAutomatic: GL, else null. kGl: GL only (no factory when it cannot start). False, with nothing
// changed, while a device exists (it points into the adapter list the change would release).
bool UseDeviceBackend(DeviceBackendKind kind);
// The null back-end with this script; false as above.
bool UseNullDeviceBackend(const devicekit::null::NullScript& script);
DeviceBackendKind GetDeviceBackendKind();

// A new factory (one reference) of the chosen back-end; null when none can be made. `headless`:
// no window exists (the GL back-end then runs on EGL surfaceless).
devicekit::IFactory* CreateDeviceFactory(bool headless);
// The null factory's control while the adapter list holds a null factory; null otherwise.
devicekit::null::INullControl* GetNullDeviceControl();

// True when no display is open for the device: SDL's video is not started, or it runs its
// offscreen or dummy driver. The GL back-end then renders on EGL surfaceless, without a window.
bool DeviceRunsHeadless();

}  // namespace qv
