// Puts the dynamic buffers into the device's reset lists (DeviceResourceLists.h): before a reset
// (and at a loss) the manager releases every buffer (ReleaseAll); after it the manager makes them
// again (Create). The renderer's start-up calls this once, before the device can be reset.
//
// Threads: main thread, while no renderer runs.
#pragma once

namespace qv {

void InstallDynamicBufferResetHandlers();

}  // namespace qv
