// Puts the loaded effects into the device's reset lists (DeviceResourceLists.h): before a reset
// (and at a loss) every effect of the pool is told the device is lost; after it, that it was
// reset. The device steps call this once, before the device can be reset.
//
// Threads: main thread, while no renderer runs.
#pragma once

namespace qv {

void InstallEffectResetHandlers();

}  // namespace qv
